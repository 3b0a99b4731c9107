// Our IMAPISession, as MAPILogonEx makes it.
#pragma once

#include "mapi/session.h"
#include "session_state.h"

namespace vl::mapi {

// A new session (one reference, one logon); a shareable one is handed to later logons that do
// not ask for a new session, until it is logged off.
LPMAPISESSION NewSession(SessionIdentity identity, bool shareable);
// The shared session of this process's world with one more reference and logon, or null.
LPMAPISESSION AcquireSharedSession();

}  // namespace vl::mapi

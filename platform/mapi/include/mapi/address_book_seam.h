// Where a session meets the address book: the session hands it OpenAddressBook and the opening
// of address book entries (its identity among them), and tells it who the session is.
#pragma once

#include "mapi/session.h"

#include <optional>
#include <string>

namespace vl::mapi {

struct SessionIdentity {
    std::string profile;
    std::string mailboxDn;  // as the directory spells it
    std::string displayName;
    std::string account;  // the NT account that logged on, "DOMAIN\\name"
    std::string server;   // the profile's home server
};

// The identity of one of our sessions; nullopt for another object or after its logoff.
std::optional<SessionIdentity> IdentityOf(LPMAPISESSION session);

// The address book's side. Failures are thrown as MapiFailure, which the session's call records
// for its GetLastError and returns.
HRESULT OpenSessionAddressBook(LPMAPISESSION session, ULONG_PTR ulUIParam, LPCIID lpInterface,
                               ULONG ulFlags, LPADRBOOK* lppAdrBook);
HRESULT OpenAddressBookEntry(LPMAPISESSION session, ULONG cbEntryID, LPENTRYID lpEntryID,
                             LPCIID lpInterface, ULONG ulFlags, ULONG* lpulObjType,
                             LPUNKNOWN* lppUnk);

}  // namespace vl::mapi

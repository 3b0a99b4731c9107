// The choice of the authorizer in the address book, as the settings pages of setup, remote
// configuration and the administrator extension make it. Window programs only (vl_library_ui).
#pragma once

#include <mapi/session.h>
#include <win32/types.h>

#include <string>

namespace vl::library {

// One recipient asked for in the session's address book under the caption "Select
// Authorizer". TRUE when one with a display name was picked: the three outputs hold it. FALSE
// otherwise, the outputs untouched: errorText is empty when the user cancelled, else the text
// to show ("Invalid MAPI session." without a session).
bool PickAuthorizer(HWND parent, IMAPISession* session, std::string& displayName,
                    std::string& emailAddress, std::string& addressType, std::string& errorText);

}  // namespace vl::library

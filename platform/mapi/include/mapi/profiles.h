// Profiles: kept for each account in its registry under the messaging subsystem's key, each
// naming a mailbox and its home server.
#pragma once

#include "com/unknown.h"
#include "mapi/errors.h"
#include "mapi/guids.h"

#include <string_view>

class IProfAdmin : public IUnknown {
public:
    using Base = IUnknown;
    static constexpr const IID& kIid = IID_IProfAdmin;

    virtual HRESULT GetLastError(HRESULT hResult, ULONG ulFlags, LPMAPIERROR* lppMAPIError) = 0;
    // A profile in use keeps its sessions working: it waits under "Deleted Profiles" until
    // the last of them logs off.
    virtual HRESULT DeleteProfile(LPSTR lpszProfileName, ULONG ulFlags) = 0;
};
using LPPROFADMIN = IProfAdmin*;

HRESULT MAPIAdminProfiles(ULONG ulFlags, LPPROFADMIN* lppProfAdmin);

namespace vl::mapi {

// Under HKEY_CURRENT_USER.
inline constexpr const char* kProfilesKey =
    "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows Messaging Subsystem\\Profiles";
inline constexpr const char* kDeletedProfilesKey =
    "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows Messaging Subsystem\\Deleted "
    "Profiles";

// Creates a profile of the current account for the mailbox (its distinguished name) on its
// home server; MAPI_E_COLLISION when the profile exists.
HRESULT CreateMailboxProfile(std::string_view profileName, std::string_view mailboxDn,
                             std::string_view server);

}  // namespace vl::mapi

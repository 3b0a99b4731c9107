// The profile on which a service logs on to its mailbox agent's mailbox.
#pragma once

#include <win32/types.h>

namespace vl::edk {

// Creates the profile for the current account from the service's parameters in the local
// registry (HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\<service>\Parameters:
// HomeDSA, SiteDN, ObjectGUID and CommonName). MAPI_E_NOT_FOUND when a value is missing,
// MAPI_E_COLLISION when the profile exists.
HRESULT CreateAgentProfile(LPCSTR serviceName, LPCSTR profileName);

}  // namespace vl::edk

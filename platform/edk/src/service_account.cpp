// The logon account of a service of this machine, as its service manager keeps it.
#include "edk/service_account.h"

#include "kit_results.h"
#include "mapi_copy.h"

#include <win32/errors.h>
#include <win32/service.h>
#include <world/identity.h>

namespace vl::edk {

HRESULT GetServiceLogonAccount(LPCSTR serviceName, LPSTR* account) {
    if (!account)
        return MAPI_E_INVALID_PARAMETER;
    *account = nullptr;
    if (!serviceName || !*serviceName)
        return MAPI_E_INVALID_PARAMETER;
    if (HRESULT hr = CheckKitFault("GetServiceLogonAccount", serviceName); hr != S_OK)
        return hr;
    return Guarded([&] {
        auto service = win32::FindService(world::CurrentMachine(), serviceName);
        if (!service)
            return HresultFromWin32(ERROR_SERVICE_DOES_NOT_EXIST);
        return CopyTextToMapiBuffer(service->account, account);
    });
}

}  // namespace vl::edk

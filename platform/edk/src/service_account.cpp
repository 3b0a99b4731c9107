// The logon account of a service, asked of the service control manager of its machine.
#include "edk/service_account.h"

#include "kit_results.h"
#include "mapi_copy.h"

#include <win32/errors.h>
#include <win32/last_error.h>
#include <win32/service.h>
#include <world/identity.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vl::edk {
namespace {

// Looks up the account a service logs on with and returns it as text in a MAPI buffer that the
// caller frees. The machine name is normalised first, because the fault check and the connection
// to the service control manager both take it. The manager handle, the service handle and the
// configuration buffer then follow, each needing the one before. The handles close themselves on
// every return, the service before its manager, and a failed call reports the thread's last error
// as an HRESULT.
struct ServiceHandleCloser {
    void operator()(SC_HANDLE handle) const { CloseServiceHandle(handle); }
};
using ServiceHandle = std::unique_ptr<SC_HANDLE__, ServiceHandleCloser>;

// Must run directly after the failed call, since a later API call may overwrite the thread's last
// error. A last error of 0 would convert to S_OK, so it becomes MAPI_E_CALL_FAILED and a failure
// is never reported as success.
HRESULT LastFailure() {
    DWORD code = GetLastError();
    return code ? HresultFromWin32(code) : MAPI_E_CALL_FAILED;
}

}  // namespace

HRESULT GetServiceLogonAccount(LPCSTR serverName, LPCSTR serviceName, LPSTR* account) {
    if (!account)
        return MAPI_E_INVALID_PARAMETER;
    *account = nullptr;
    if (!serviceName || !*serviceName)
        return MAPI_E_INVALID_PARAMETER;
    std::string machine = serverName ? serverName : "";
    // Drops leading backslashes, so "\\EXSRV1" becomes "EXSRV1". For a name with nothing else in
    // it, find_first_not_of gives npos and the whole string is erased.
    machine.erase(0, machine.find_first_not_of('\\'));
    // A name made of backslashes alone is an error, whereas null or "" means the current machine.
    if (machine.empty() && serverName && *serverName)
        return MAPI_E_INVALID_PARAMETER;
    return Guarded([&]() -> HRESULT {
        if (machine.empty())
            machine = world::CurrentMachine();
        // Comes after the default is filled in, so that a fault rule sees the actual machine name.
        if (HRESULT hr = CheckKitFaultOn("GetServiceLogonAccount", machine, serviceName);
            hr != S_OK)
            return hr;
        ServiceHandle manager(OpenSCManager(machine.c_str(), nullptr, SC_MANAGER_CONNECT));
        if (!manager)
            return LastFailure();
        ServiceHandle service(OpenService(manager.get(), serviceName, SERVICE_QUERY_CONFIG));
        if (!service)
            return LastFailure();
        // Sized by a first call; the configuration may grow in between, so ask again then.
        std::vector<std::uint64_t> storage;
        DWORD needed = 0;
        for (int attempt = 0; attempt < 3; ++attempt) {
            auto* config = storage.empty()
                               ? nullptr
                               : reinterpret_cast<LPQUERY_SERVICE_CONFIG>(storage.data());
            DWORD size = static_cast<DWORD>(storage.size() * sizeof(std::uint64_t));
            if (QueryServiceConfig(service.get(), config, size, &needed))
                return CopyTextToMapiBuffer(
                    config->lpServiceStartName ? config->lpServiceStartName : "", account);
            // Only a buffer that is too small is worth another attempt, and only if the size asked
            // for exceeds the one just offered; otherwise the next round would fail the same way.
            if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed <= size)
                return LastFailure();
            // Rounds up to whole 8-byte elements, which also align the structure's pointers: 100
            // bytes needed gives 13 elements, or 104 bytes.
            storage.assign(needed / sizeof(std::uint64_t) + 1, 0);
        }
        // Reached when the configuration outgrew the buffer on all three attempts, the first of
        // which only asked for the size.
        return HresultFromWin32(ERROR_INSUFFICIENT_BUFFER);
    });
}

}  // namespace vl::edk

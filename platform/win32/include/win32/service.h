// The service control manager of each machine of the world: the manager side (install, start,
// control, query) and the service side (dispatcher, control handler, status reports).
#pragma once

#include "win32/files.h"  // GENERIC_READ and GENERIC_WRITE, which a manager is opened with
#include "win32/types.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct SC_HANDLE__;
using SC_HANDLE = SC_HANDLE__*;
struct SERVICE_STATUS_HANDLE__;
using SERVICE_STATUS_HANDLE = SERVICE_STATUS_HANDLE__*;

struct SERVICE_STATUS {
    DWORD dwServiceType;
    DWORD dwCurrentState;
    DWORD dwControlsAccepted;
    DWORD dwWin32ExitCode;
    DWORD dwServiceSpecificExitCode;
    DWORD dwCheckPoint;
    DWORD dwWaitHint;
};
using LPSERVICE_STATUS = SERVICE_STATUS*;

// A service's configuration; the strings point into the caller's buffer, after the structure.
struct QUERY_SERVICE_CONFIG {
    DWORD dwServiceType;
    DWORD dwStartType;
    DWORD dwErrorControl;
    LPSTR lpBinaryPathName;
    LPSTR lpLoadOrderGroup;
    DWORD dwTagId;
    LPSTR lpDependencies;  // names one after the other, ended by an empty one
    LPSTR lpServiceStartName;
    LPSTR lpDisplayName;
};
using LPQUERY_SERVICE_CONFIG = QUERY_SERVICE_CONFIG*;

using LPSERVICE_MAIN_FUNCTION = void (*)(DWORD dwNumServicesArgs, LPSTR* lpServiceArgVectors);
using LPHANDLER_FUNCTION = void (*)(DWORD dwControl);

struct SERVICE_TABLE_ENTRY {
    LPSTR lpServiceName;
    LPSERVICE_MAIN_FUNCTION lpServiceProc;
};
using LPSERVICE_TABLE_ENTRY = SERVICE_TABLE_ENTRY*;

inline constexpr const char* SERVICES_ACTIVE_DATABASE = "ServicesActive";

inline constexpr DWORD DELETE = 0x00010000;

inline constexpr DWORD SC_MANAGER_CONNECT = 0x0001;
inline constexpr DWORD SC_MANAGER_CREATE_SERVICE = 0x0002;
inline constexpr DWORD SC_MANAGER_ALL_ACCESS = 0xF003F;

inline constexpr DWORD SERVICE_QUERY_CONFIG = 0x0001;
inline constexpr DWORD SERVICE_QUERY_STATUS = 0x0004;
inline constexpr DWORD SERVICE_START = 0x0010;
inline constexpr DWORD SERVICE_STOP = 0x0020;
inline constexpr DWORD SERVICE_ALL_ACCESS = 0xF01FF;

inline constexpr DWORD SERVICE_WIN32_OWN_PROCESS = 0x10;

inline constexpr DWORD SERVICE_AUTO_START = 2;
inline constexpr DWORD SERVICE_DEMAND_START = 3;
inline constexpr DWORD SERVICE_DISABLED = 4;

inline constexpr DWORD SERVICE_ERROR_NORMAL = 1;

inline constexpr DWORD SERVICE_STOPPED = 1;
inline constexpr DWORD SERVICE_START_PENDING = 2;
inline constexpr DWORD SERVICE_STOP_PENDING = 3;
inline constexpr DWORD SERVICE_RUNNING = 4;
inline constexpr DWORD SERVICE_CONTINUE_PENDING = 5;
inline constexpr DWORD SERVICE_PAUSE_PENDING = 6;
inline constexpr DWORD SERVICE_PAUSED = 7;

inline constexpr DWORD SERVICE_CONTROL_STOP = 1;
inline constexpr DWORD SERVICE_CONTROL_PAUSE = 2;
inline constexpr DWORD SERVICE_CONTROL_CONTINUE = 3;
inline constexpr DWORD SERVICE_CONTROL_INTERROGATE = 4;
inline constexpr DWORD SERVICE_CONTROL_SHUTDOWN = 5;

inline constexpr DWORD SERVICE_ACCEPT_STOP = 0x1;
inline constexpr DWORD SERVICE_ACCEPT_PAUSE_CONTINUE = 0x2;
inline constexpr DWORD SERVICE_ACCEPT_SHUTDOWN = 0x4;

// Manager side. lpMachineName is null or empty for this machine, else "\\NAME" or "NAME".
SC_HANDLE OpenSCManager(LPCSTR lpMachineName, LPCSTR lpDatabaseName, DWORD dwDesiredAccess);
SC_HANDLE CreateService(SC_HANDLE hSCManager, LPCSTR lpServiceName, LPCSTR lpDisplayName,
                        DWORD dwDesiredAccess, DWORD dwServiceType, DWORD dwStartType,
                        DWORD dwErrorControl, LPCSTR lpBinaryPathName, LPCSTR lpLoadOrderGroup,
                        LPDWORD lpdwTagId, LPCSTR lpDependencies, LPCSTR lpServiceStartName,
                        LPCSTR lpPassword);
SC_HANDLE OpenService(SC_HANDLE hSCManager, LPCSTR lpServiceName, DWORD dwDesiredAccess);
BOOL DeleteService(SC_HANDLE hService);
BOOL StartService(SC_HANDLE hService, DWORD dwNumServiceArgs, LPCSTR* lpServiceArgVectors);
BOOL ControlService(SC_HANDLE hService, DWORD dwControl, LPSERVICE_STATUS lpServiceStatus);
BOOL QueryServiceStatus(SC_HANDLE hService, LPSERVICE_STATUS lpServiceStatus);
// A buffer smaller than the configuration fails with ERROR_INSUFFICIENT_BUFFER and the size
// needed in pcbBytesNeeded.
BOOL QueryServiceConfig(SC_HANDLE hService, LPQUERY_SERVICE_CONFIG lpServiceConfig, DWORD cbBufSize,
                        LPDWORD pcbBytesNeeded);
BOOL CloseServiceHandle(SC_HANDLE hSCObject);

// Service side: only a process the manager started may connect.
BOOL StartServiceCtrlDispatcher(const SERVICE_TABLE_ENTRY* lpServiceStartTable);
SERVICE_STATUS_HANDLE RegisterServiceCtrlHandler(LPCSTR lpServiceName,
                                                 LPHANDLER_FUNCTION lpHandlerProc);
BOOL SetServiceStatus(SERVICE_STATUS_HANDLE hServiceStatus, LPSERVICE_STATUS lpServiceStatus);

namespace vl::win32 {

// One service of a machine as the world tool and the other stand-ins see it.
struct ServiceInfo {
    std::string machine;
    std::string name;
    std::string displayName;
    std::string binaryPath;
    std::string account;  // the start name as installed ("ACME\\ExchSvc", "LocalSystem")
    std::vector<std::string> dependencies;
    DWORD startType = SERVICE_DEMAND_START;
    SERVICE_STATUS status{};
    bool deletePending = false;
    bool system = false;  // stands for a service of the system itself, without a program
    int pid = 0;          // the service's process while one runs
};

std::vector<ServiceInfo> ListServices(std::string_view machine);
std::optional<ServiceInfo> FindService(std::string_view machine, std::string_view name);

// Installs a service of the system itself (the messaging server's own services), whose state
// the world keeps without a program: started and stopped at once, accepting stop and shutdown.
// Fails with ERROR_SERVICE_EXISTS for a name in use.
DWORD AddSystemService(std::string_view machine, std::string_view name,
                       std::string_view displayName, std::string_view account, bool running);

// Each returns 0 or the Win32 code of the failure, with the same rules as the published calls.
DWORD StartServiceOn(std::string_view machine, std::string_view name,
                     const std::vector<std::string>& arguments = {});
// Sends the stop control (to a service still starting once it can take it) and waits until
// the service reports SERVICE_STOPPED; ERROR_SERVICE_REQUEST_TIMEOUT when it has not stopped
// within timeoutMs. A service already stopping is waited for.
DWORD StopServiceOn(std::string_view machine, std::string_view name, DWORD timeoutMs);
// Any control, SERVICE_CONTROL_SHUTDOWN included (the system sends it, never a program).
DWORD SendServiceControl(std::string_view machine, std::string_view name, DWORD control,
                         SERVICE_STATUS* status = nullptr);

// "STOPPED", "START_PENDING", ..., as the service tools print a state.
const char* ServiceStateName(DWORD state);
// One line: name, state, display name, and what else the status says (exit codes, pid,
// marked for deletion).
std::string DescribeService(const ServiceInfo& service);

}  // namespace vl::win32

// The manager side of the service control manager: handles with their access rights, on this
// machine or another machine of the world.
#include "win32/service.h"

#include "service_store.h"
#include "win32/errors.h"
#include "win32/last_error.h"
#include "world/faults.h"
#include "world/identity.h"
#include "world/text.h"
#include "world/world.h"

#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace {

using vl::win32::Fail;
using vl::world::Db;
namespace services = vl::win32::services;

constexpr DWORD kReadControl = 0x00020000;
constexpr DWORD kGenericExecute = 0x20000000;
constexpr DWORD kGenericAll = 0x10000000;
constexpr DWORD kMaximumAllowed = 0x02000000;

constexpr DWORD kManagerConnect = SC_MANAGER_CONNECT;
constexpr DWORD kManagerEnumerate = 0x0004;
constexpr DWORD kManagerLock = 0x0008;
constexpr DWORD kManagerQueryLock = 0x0010;
constexpr DWORD kManagerModifyBootConfig = 0x0020;

constexpr DWORD kServiceQueryConfig = SERVICE_QUERY_CONFIG;
constexpr DWORD kServiceChangeConfig = 0x0002;
constexpr DWORD kServiceEnumerateDependents = 0x0008;
constexpr DWORD kServicePauseContinue = 0x0040;
constexpr DWORD kServiceInterrogate = 0x0080;
constexpr DWORD kServiceUserDefinedControl = 0x0100;

constexpr std::size_t kMaxServiceName = 256;

struct GenericMapping {
    DWORD read, write, execute, all;
};

constexpr GenericMapping kManagerMapping = {
    kReadControl | kManagerEnumerate | kManagerQueryLock,
    kReadControl | SC_MANAGER_CREATE_SERVICE | kManagerModifyBootConfig,
    kReadControl | kManagerConnect | kManagerLock, SC_MANAGER_ALL_ACCESS};
// On a service, stop and pause come with the execute set while interrogate comes with the read
// set. None of the first three sets holds DELETE, so GENERIC_WRITE is not enough for
// DeleteService.
constexpr GenericMapping kServiceMapping = {kReadControl | kServiceQueryConfig |
                                                SERVICE_QUERY_STATUS | kServiceInterrogate |
                                                kServiceEnumerateDependents,
                                            kReadControl | kServiceChangeConfig,
                                            kReadControl | SERVICE_START | SERVICE_STOP |
                                                kServicePauseContinue | kServiceUserDefinedControl,
                                            SERVICE_ALL_ACCESS};

// Turns the rights asked for into the plain bits that later calls test. The low 24 bits are kept
// as given; the generic bits and kMaximumAllowed are dropped and replaced by their set. On a
// service, GENERIC_READ | SERVICE_START gives 0x0002008D | 0x10 = 0x0002009D. Nothing is refused
// here; a missing right shows up at the call that needs it.
DWORD MapAccess(DWORD desired, const GenericMapping& mapping) {
    DWORD granted = desired & 0x00FFFFFF;
    if (desired & GENERIC_READ)
        granted |= mapping.read;
    if (desired & GENERIC_WRITE)
        granted |= mapping.write;
    if (desired & kGenericExecute)
        granted |= mapping.execute;
    if (desired & (kGenericAll | kMaximumAllowed))
        granted |= mapping.all;
    return granted;
}

// A manager handle names a machine; a service handle a record, which stays while it is open.
struct ScObject {
    bool manager = false;
    std::string machine;
    DWORD access = 0;
    std::int64_t serviceId = 0;
    std::string serviceName;
    // The row in service_handles that tells other processes this service is held open; it stays 0
    // for a manager handle, which has no row.
    std::int64_t handleRow = 0;
};

// The mutex guards both the map and next. Objects are shared so that a call which has already
// looked one up can finish with it while another thread closes the handle.
struct ScTable {
    std::mutex mutex;
    std::unordered_map<std::uintptr_t, std::shared_ptr<ScObject>> objects;
    // Handle values run 0x5C000, 0x5C004, 0x5C008 and so on. They start above zero, as a null
    // handle means failure, and a closed value is not handed out again.
    std::uintptr_t next = 0x5C000;
};

ScTable& Table() {
    static ScTable table;
    return table;
}

SC_HANDLE AddObject(ScObject object) {
    ScTable& table = Table();
    std::lock_guard lock(table.mutex);
    std::uintptr_t value = table.next;
    table.next += 4;
    table.objects.emplace(value, std::make_shared<ScObject>(std::move(object)));
    return reinterpret_cast<SC_HANDLE>(value);
}

// The kind must match as well as the value: a service handle passed where a manager handle is
// expected gives null, just like an unknown or closed one, and callers report both as
// ERROR_INVALID_HANDLE.
std::shared_ptr<ScObject> FindObject(SC_HANDLE handle, bool manager) {
    ScTable& table = Table();
    std::lock_guard lock(table.mutex);
    auto it = table.objects.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == table.objects.end() || it->second->manager != manager)
        return nullptr;
    return it->second;
}

// Callers ask for a fault rule after their own checks on handle, access and arguments, so a rule's
// code is seen only by a call that would otherwise have gone on to the records.
std::optional<std::uint32_t> Fault(const char* operation, const std::string& machine,
                                   const std::string& subject) {
    return vl::world::CheckFault(operation, machine, subject);
}

BOOL Result(DWORD code) {
    return code == 0 ? TRUE : Fail(code);
}

// The world's lock held too long by other processes reads as the locked service database.
template <typename T, typename F>
T Guarded(T failed, F&& body) {
    try {
        // Has to come first, since the statements in body use the tables of this schema. It sits
        // inside the try, so a WorldBusy from it becomes the same error code.
        services::ServicesSchema().Ensure();
        return body();
    } catch (const vl::world::WorldBusy&) {
        SetLastError(ERROR_SERVICE_DATABASE_LOCKED);
        return failed;
    }
}

// Returns null with code set on failure and leaves reporting it to the caller. Finding the record
// and adding the handle row happen in one Write, so another process cannot remove the record
// between the two.
SC_HANDLE OpenServiceObject(const ScObject& manager, std::string_view name, DWORD access,
                            DWORD& code) {
    ScObject object;
    code = vl::world::World::Current().Write([&](Db& db) -> DWORD {
        // Clears records marked for deletion that nobody holds any more, so that such a name reads
        // as missing instead of being opened again.
        services::SweepDeleted(db, manager.machine);
        auto record = services::LoadService(db, manager.machine, name);
        if (!record)
            return ERROR_SERVICE_DOES_NOT_EXIST;
        object.machine = record->machine;
        object.serviceId = record->id;
        object.serviceName = record->name;
        object.handleRow = services::AddHandleRow(db, record->id);
        return 0;
    });
    if (code != 0)
        return nullptr;
    object.access = MapAccess(access, kServiceMapping);
    return AddObject(std::move(object));
}

std::vector<std::string> ParseDependencies(LPCSTR list) {
    std::vector<std::string> names;
    if (!list)
        return names;
    // An empty entry ends the list: "A\0B\0\0" gives A and B. The + 1 steps over an entry's null
    // to the next entry, so a list with entries must end in two nulls.
    for (const char* entry = list; *entry; entry += std::char_traits<char>::length(entry) + 1)
        names.emplace_back(entry);
    return names;
}

bool IsValidServiceName(LPCSTR name) {
    if (!name || !*name)
        return false;
    std::string_view text(name);
    // 256 characters pass and 257 do not. The line feed is barred because the store separates
    // dependency names with it.
    return text.size() <= kMaxServiceName && text.find_first_of("/\\\n") == std::string::npos;
}

// The access a control needs on the service handle.
DWORD AccessForControl(DWORD control) {
    switch (control) {
        case SERVICE_CONTROL_STOP:
            return SERVICE_STOP;
        case SERVICE_CONTROL_PAUSE:
        case SERVICE_CONTROL_CONTINUE:
            return kServicePauseContinue;
        case SERVICE_CONTROL_INTERROGATE:
            return kServiceInterrogate;
        default:
            return kServiceUserDefinedControl;
    }
}

}  // namespace

SC_HANDLE OpenSCManager(LPCSTR lpMachineName, LPCSTR lpDatabaseName, DWORD dwDesiredAccess) {
    return Guarded<SC_HANDLE>(nullptr, [&]() -> SC_HANDLE {
        // Null, an empty name and SERVICES_ACTIVE_DATABASE in any letter case are accepted;
        // another name is refused before the machine is even looked up.
        if (lpDatabaseName && *lpDatabaseName &&
            !vl::world::EqualsNoCase(lpDatabaseName, SERVICES_ACTIVE_DATABASE)) {
            Fail(ERROR_INVALID_NAME);
            return nullptr;
        }
        std::string local = vl::world::CurrentMachine();
        std::string requested = lpMachineName ? lpMachineName : "";
        std::string machine;
        DWORD code = vl::world::World::Current().Write([&](Db& db) {
            return services::ReachMachine(db, requested, local, "OpenSCManager", machine);
        });
        if (code != 0) {
            Fail(code);
            return nullptr;
        }
        ScObject object;
        object.manager = true;
        object.machine = machine;
        // Connect is added whatever was asked for, which is why OpenService makes no access check
        // on the manager handle. serviceId and handleRow stay 0, so there is nothing in the world
        // to undo on close.
        object.access = MapAccess(dwDesiredAccess, kManagerMapping) | kManagerConnect;
        return AddObject(std::move(object));
    });
}

SC_HANDLE CreateService(SC_HANDLE hSCManager, LPCSTR lpServiceName, LPCSTR lpDisplayName,
                        DWORD dwDesiredAccess, DWORD dwServiceType, DWORD dwStartType,
                        DWORD dwErrorControl, LPCSTR lpBinaryPathName, LPCSTR lpLoadOrderGroup,
                        LPDWORD lpdwTagId, LPCSTR lpDependencies, LPCSTR lpServiceStartName,
                        LPCSTR lpPassword) {
    return Guarded<SC_HANDLE>(nullptr, [&]() -> SC_HANDLE {
        auto manager = FindObject(hSCManager, true);
        DWORD code = 0;
        // The first check that fails picks the code, so a bad handle hides a bad name. After the
        // name, a binary path is required, the type must be own-process, the start type from
        // SERVICE_AUTO_START to SERVICE_DISABLED (2 to 4) and the error control 0 to 3.
        if (!manager)
            code = ERROR_INVALID_HANDLE;
        else if (!(manager->access & SC_MANAGER_CREATE_SERVICE))
            code = ERROR_ACCESS_DENIED;
        else if (!IsValidServiceName(lpServiceName))
            code = ERROR_INVALID_NAME;
        else if (!lpBinaryPathName || !*lpBinaryPathName ||
                 dwServiceType != SERVICE_WIN32_OWN_PROCESS || dwStartType < SERVICE_AUTO_START ||
                 dwStartType > SERVICE_DISABLED || dwErrorControl > 3)
            code = ERROR_INVALID_PARAMETER;
        else if (auto fault = Fault("CreateService", manager->machine, lpServiceName))
            code = *fault;
        if (code != 0) {
            Fail(code);
            return nullptr;
        }
        services::NewService service;
        service.machine = manager->machine;
        service.name = lpServiceName;
        service.displayName = lpDisplayName && *lpDisplayName ? lpDisplayName : lpServiceName;
        service.serviceType = dwServiceType;
        service.startType = dwStartType;
        service.errorControl = dwErrorControl;
        service.binaryPath = lpBinaryPathName;
        service.dependencies = ParseDependencies(lpDependencies);
        service.account = lpServiceStartName ? lpServiceStartName : "";
        if (lpPassword)
            service.password = std::string(lpPassword);
        ScObject object;
        code = vl::world::World::Current().Write([&](Db& db) -> DWORD {
            // Without this sweep, a deleted service whose last holder ended without closing its
            // handle would still block its name with ERROR_SERVICE_MARKED_FOR_DELETE.
            services::SweepDeleted(db, manager->machine);
            DWORD refused = 0;
            std::int64_t id = services::CreateRecord(db, service, refused);
            if (refused != 0)
                return refused;
            object.machine = manager->machine;
            object.serviceId = id;
            object.serviceName = service.name;
            // Added in the same Write as the record, so the new service is held open from the
            // moment other processes can see it.
            object.handleRow = services::AddHandleRow(db, id);
            return 0;
        });
        if (code != 0) {
            Fail(code);
            return nullptr;
        }
        object.access = MapAccess(dwDesiredAccess, kServiceMapping);
        return AddObject(std::move(object));
    });
}

SC_HANDLE OpenService(SC_HANDLE hSCManager, LPCSTR lpServiceName, DWORD dwDesiredAccess) {
    return Guarded<SC_HANDLE>(nullptr, [&]() -> SC_HANDLE {
        auto manager = FindObject(hSCManager, true);
        DWORD code = 0;
        if (!manager)
            code = ERROR_INVALID_HANDLE;
        else if (!lpServiceName || !*lpServiceName)
            code = ERROR_INVALID_NAME;
        else if (auto fault = Fault("OpenService", manager->machine, lpServiceName))
            code = *fault;
        SC_HANDLE handle = nullptr;
        if (code == 0)
            handle = OpenServiceObject(*manager, lpServiceName, dwDesiredAccess, code);
        if (code != 0)
            Fail(code);
        return handle;
    });
}

BOOL DeleteService(SC_HANDLE hService) {
    return Guarded<BOOL>(FALSE, [&] {
        auto service = FindObject(hService, false);
        if (!service)
            return Fail(ERROR_INVALID_HANDLE);
        if (!(service->access & DELETE))
            return Fail(ERROR_ACCESS_DENIED);
        if (auto fault = Fault("DeleteService", service->machine, service->serviceName))
            return Fail(*fault);
        // Marks the record but normally leaves it in place, since this very handle counts as a
        // holder. The row goes once the service is stopped and the last handle is closed.
        return Result(services::DeleteRecord(service->serviceId));
    });
}

BOOL StartService(SC_HANDLE hService, DWORD dwNumServiceArgs, LPCSTR* lpServiceArgVectors) {
    return Guarded<BOOL>(FALSE, [&] {
        auto service = FindObject(hService, false);
        if (!service)
            return Fail(ERROR_INVALID_HANDLE);
        if (!(service->access & SERVICE_START))
            return Fail(ERROR_ACCESS_DENIED);
        std::vector<std::string> arguments;
        // The strings are copied before anything is started. A null array is accepted with a count
        // of 0; with a higher count it is refused, as is a null entry.
        for (DWORD i = 0; i < dwNumServiceArgs; ++i) {
            if (!lpServiceArgVectors || !lpServiceArgVectors[i])
                return Fail(ERROR_INVALID_PARAMETER);
            arguments.emplace_back(lpServiceArgVectors[i]);
        }
        if (auto fault = Fault("StartService", service->machine, service->serviceName))
            return Fail(*fault);
        return Result(services::StartRecord(service->serviceId, arguments));
    });
}

BOOL ControlService(SC_HANDLE hService, DWORD dwControl, LPSERVICE_STATUS lpServiceStatus) {
    return Guarded<BOOL>(FALSE, [&] {
        auto service = FindObject(hService, false);
        if (!service)
            return Fail(ERROR_INVALID_HANDLE);
        if (!lpServiceStatus)
            return Fail(ERROR_INVALID_PARAMETER);
        if (!(service->access & AccessForControl(dwControl)))
            return Fail(ERROR_ACCESS_DENIED);
        if (auto fault = Fault("ControlService", service->machine, service->serviceName))
            return Fail(*fault);
        // Filled apart from the caller's structure, which thus stays untouched when the code is
        // none of those listed below.
        SERVICE_STATUS status{};
        DWORD code = services::ControlRecord(service->serviceId, dwControl, false, status);
        // The caller sees the current status with these refusals too.
        if (code == 0 || code == ERROR_INVALID_SERVICE_CONTROL ||
            code == ERROR_SERVICE_CANNOT_ACCEPT_CTRL || code == ERROR_SERVICE_NOT_ACTIVE ||
            code == ERROR_DEPENDENT_SERVICES_RUNNING)
            *lpServiceStatus = status;
        return Result(code);
    });
}

BOOL QueryServiceStatus(SC_HANDLE hService, LPSERVICE_STATUS lpServiceStatus) {
    return Guarded<BOOL>(FALSE, [&] {
        auto service = FindObject(hService, false);
        if (!service)
            return Fail(ERROR_INVALID_HANDLE);
        if (!lpServiceStatus)
            return Fail(ERROR_INVALID_PARAMETER);
        if (!(service->access & SERVICE_QUERY_STATUS))
            return Fail(ERROR_ACCESS_DENIED);
        if (auto fault = Fault("QueryServiceStatus", service->machine, service->serviceName))
            return Fail(*fault);
        return Result(services::QueryRecord(service->serviceId, *lpServiceStatus));
    });
}

BOOL QueryServiceConfig(SC_HANDLE hService, LPQUERY_SERVICE_CONFIG lpServiceConfig, DWORD cbBufSize,
                        LPDWORD pcbBytesNeeded) {
    return Guarded<BOOL>(FALSE, [&] {
        auto service = FindObject(hService, false);
        if (!service)
            return Fail(ERROR_INVALID_HANDLE);
        if (!pcbBytesNeeded)
            return Fail(ERROR_INVALID_PARAMETER);
        if (!(service->access & kServiceQueryConfig))
            return Fail(ERROR_ACCESS_DENIED);
        if (auto fault = Fault("QueryServiceConfig", service->machine, service->serviceName))
            return Fail(*fault);
        // A Write although it only asks, because LoadService may have to mark a service stopped
        // whose process has ended.
        auto record = vl::world::World::Current().Write(
            [&](Db& db) { return services::LoadService(db, service->serviceId); });
        if (!record)
            return Fail(ERROR_SERVICE_DOES_NOT_EXIST);
        std::string dependencies;
        // A and B become "A\0B\0\0", five characters; with no dependencies a single null is left.
        // The copy below adds one more terminator, so these five characters take six bytes.
        for (const std::string& name : record->dependencies)
            dependencies += name + '\0';
        dependencies += '\0';
        const std::string group;
        // Same order as fields further down: the copy loop pairs the two by index.
        const std::string* texts[] = {&record->binaryPath, &group, &dependencies, &record->account,
                                      &record->displayName};
        std::size_t needed = sizeof(QUERY_SERVICE_CONFIG);
        for (const std::string* text : texts)
            needed += text->size() + 1;
        *pcbBytesNeeded = static_cast<DWORD>(needed);
        // The size has been reported by now, so a first call with a null buffer fails with this
        // code yet tells the caller how much to allocate.
        if (!lpServiceConfig || cbBufSize < needed)
            return Fail(ERROR_INSUFFICIENT_BUFFER);
        // The texts are packed straight after the structure in the caller's buffer and the fields
        // point into it, so they last as long as that buffer.
        char* next = reinterpret_cast<char*>(lpServiceConfig + 1);
        LPSTR* fields[] = {&lpServiceConfig->lpBinaryPathName, &lpServiceConfig->lpLoadOrderGroup,
                           &lpServiceConfig->lpDependencies, &lpServiceConfig->lpServiceStartName,
                           &lpServiceConfig->lpDisplayName};
        for (std::size_t i = 0; i < std::size(texts); ++i) {
            *fields[i] = next;
            // Copied by size, since the dependency list has nulls inside and a string copy would
            // stop at the first.
            std::memcpy(next, texts[i]->c_str(), texts[i]->size() + 1);
            next += texts[i]->size() + 1;
        }
        lpServiceConfig->dwServiceType = record->serviceType;
        lpServiceConfig->dwStartType = record->startType;
        lpServiceConfig->dwErrorControl = record->errorControl;
        lpServiceConfig->dwTagId = 0;
        return TRUE;
    });
}

BOOL CloseServiceHandle(SC_HANDLE hSCObject) {
    std::shared_ptr<ScObject> object;
    {
        ScTable& table = Table();
        std::lock_guard lock(table.mutex);
        auto it = table.objects.find(reinterpret_cast<std::uintptr_t>(hSCObject));
        if (it == table.objects.end())
            return Fail(ERROR_INVALID_HANDLE);
        // Taken out under the mutex, so of two threads closing one handle a single one gets the
        // object and the other ERROR_INVALID_HANDLE. The mutex is released before the world is
        // touched, so waiting for the world's lock does not hold up other handle calls.
        object = std::move(it->second);
        table.objects.erase(it);
    }
    if (object->manager)
        return TRUE;
    return Guarded<BOOL>(FALSE, [&] {
        vl::world::World::Current().Write([&](Db& db) {
            // The row has to go first: while it exists this living process counts as a holder, and
            // RemoveIfUnused would keep a record marked for deletion.
            services::RemoveHandleRow(db, object->handleRow);
            services::RemoveIfUnused(db, object->serviceId);
        });
        return TRUE;
    });
}

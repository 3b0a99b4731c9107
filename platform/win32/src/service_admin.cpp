// The services of a machine by name, for the world tool and the other stand-ins: listing,
// starting, stopping, the system's own services, and the status as text.
#include "win32/service.h"

#include "service_store.h"
#include "win32/errors.h"
#include "world/doorbell.h"
#include "world/identity.h"
#include "world/world.h"

#include <chrono>

namespace vl::win32 {

using world::Db;

namespace {

// Finds services by machine and name in the world's database, to list, create, start, stop or
// control them, and puts their status into words. The database functions ensure the schema, let an
// empty machine name stand for the current machine and look that machine up inside a Write.
// Starting, stopping and sending a control first turn the names into a record id and then work by
// that id after the Write has ended, so the record may have changed in between. An id of 0 means
// that nothing was found, and the code set beside it says why.
std::string MachineOrLocal(std::string_view machine) {
    return machine.empty() ? world::CurrentMachine() : std::string(machine);
}

// The record's id, or 0 with code set.
std::int64_t FindId(std::string_view machine, std::string_view name, DWORD& code) {
    services::ServicesSchema().Ensure();
    std::string wanted = MachineOrLocal(machine);
    // A Write although it looks like a lookup, because loading a record can also settle a service
    // whose process has ended. The sweep comes before the load, so that a service it removes is no
    // longer found.
    return world::World::Current().Write([&](Db& db) -> std::int64_t {
        code = 0;
        auto found = services::MachineOfName(db, wanted);
        if (!found) {
            code = ERROR_BAD_NETPATH;
            return 0;
        }
        services::SweepDeleted(db, *found);
        auto record = services::LoadService(db, *found, name);
        if (!record) {
            code = ERROR_SERVICE_DOES_NOT_EXIST;
            return 0;
        }
        return record->id;
    });
}

}  // namespace

// An unknown machine gives an empty list, just like a machine without services.
std::vector<ServiceInfo> ListServices(std::string_view machine) {
    services::ServicesSchema().Ensure();
    std::string wanted = MachineOrLocal(machine);
    return world::World::Current().Write([&](Db& db) {
        std::vector<ServiceInfo> list;
        auto found = services::MachineOfName(db, wanted);
        if (!found)
            return list;
        services::SweepDeleted(db, *found);
        for (const auto& record : services::LoadServices(db, *found))
            list.push_back(services::ToInfo(record));
        return list;
    });
}

// Nullopt stands for an unknown machine as well as an unknown service; callers that must tell them
// apart need one of the functions that return a code.
std::optional<ServiceInfo> FindService(std::string_view machine, std::string_view name) {
    services::ServicesSchema().Ensure();
    std::string wanted = MachineOrLocal(machine);
    return world::World::Current().Write([&](Db& db) -> std::optional<ServiceInfo> {
        auto found = services::MachineOfName(db, wanted);
        if (!found)
            return std::nullopt;
        services::SweepDeleted(db, *found);
        auto record = services::LoadService(db, *found, name);
        if (!record)
            return std::nullopt;
        return services::ToInfo(*record);
    });
}

// Returns 0 or the error code. The system mark matters to ControlRecord, which stops such a
// service by changing its record instead of queueing a control for a process.
DWORD AddSystemService(std::string_view machine, std::string_view name,
                       std::string_view displayName, std::string_view account, bool running) {
    services::ServicesSchema().Ensure();
    std::string wanted = MachineOrLocal(machine);
    return world::World::Current().Write([&](Db& db) -> DWORD {
        auto found = services::MachineOfName(db, wanted);
        if (!found)
            return ERROR_BAD_NETPATH;
        services::NewService service;
        service.machine = *found;
        service.name = std::string(name);
        service.displayName = displayName.empty() ? service.name : std::string(displayName);
        service.startType = SERVICE_AUTO_START;
        service.account = std::string(account);
        service.system = true;
        DWORD code = 0;
        std::int64_t id = services::CreateRecord(db, service, code);
        // Set in the same Write as the creation. The mask leaves out pause and continue, so
        // ControlRecord refuses those two with ERROR_INVALID_SERVICE_CONTROL.
        if (code == 0 && running)
            db.Run("UPDATE services SET state = ?, controls_accepted = ? WHERE id = ?",
                   SERVICE_RUNNING, SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN, id);
        return code;
    });
}

DWORD StartServiceOn(std::string_view machine, std::string_view name,
                     const std::vector<std::string>& arguments) {
    DWORD code = 0;
    std::int64_t id = FindId(machine, name, code);
    return id ? services::StartRecord(id, arguments) : code;
}

// Works in two stages under one deadline: get the stop accepted, then wait for SERVICE_STOPPED. A
// service that is already stopped gives ERROR_SERVICE_NOT_ACTIVE, not 0. The deadline is checked
// between calls, so time that ControlRecord spends awaiting an answer comes on top.
DWORD StopServiceOn(std::string_view machine, std::string_view name, DWORD timeoutMs) {
    DWORD code = 0;
    std::int64_t id = FindId(machine, name, code);
    if (!id)
        return code;
    using Clock = std::chrono::steady_clock;
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    SERVICE_STATUS status{};
    // Status reports ring; the end of the service's process does not, hence the short waits.
    world::Doorbell bell;
    // Watched before the first control is sent, so that a status report arriving before the wait
    // still rings.
    bell.Watch(world::World::Current(), services::kRecordsTable);
    // A service still starting (or already stopping) takes the stop once it can.
    while ((code = services::ControlRecord(id, SERVICE_CONTROL_STOP, true, status)) ==
               ERROR_SERVICE_CANNOT_ACCEPT_CTRL &&
           status.dwCurrentState != SERVICE_STOP_PENDING) {
        // Here code is still ERROR_SERVICE_CANNOT_ACCEPT_CTRL. With a timeoutMs of 5000, a service
        // stuck in starting ends with that code after about five seconds, while one stuck in
        // stopping ends below with ERROR_SERVICE_REQUEST_TIMEOUT.
        if (Clock::now() > deadline)
            return code;
        bell.Wait(services::kPeerCheck);
    }
    // An error doesn't matter once the service is stopping: the stop was already under way, or the
    // handler reported it before its answer came.
    if (code != 0 && status.dwCurrentState != SERVICE_STOP_PENDING)
        return code;
    for (;;) {
        code = services::QueryRecord(id, status);
        if (code != 0 || status.dwCurrentState == SERVICE_STOPPED)
            return code;
        if (Clock::now() > deadline)
            return ERROR_SERVICE_REQUEST_TIMEOUT;
        bell.Wait(services::kPeerCheck);
    }
}

DWORD SendServiceControl(std::string_view machine, std::string_view name, DWORD control,
                         SERVICE_STATUS* status) {
    DWORD code = 0;
    std::int64_t id = FindId(machine, name, code);
    if (!id)
        return code;
    SERVICE_STATUS answer{};
    // The true lets a shutdown control through, which ControlRecord otherwise refuses. The local
    // answer allows a null status, and the caller's status is written even when the control is
    // refused, but not when the service isn't found.
    code = services::ControlRecord(id, control, true, answer);
    if (status)
        *status = answer;
    return code;
}

const char* ServiceStateName(DWORD state) {
    switch (state) {
        case SERVICE_STOPPED:
            return "STOPPED";
        case SERVICE_START_PENDING:
            return "START_PENDING";
        case SERVICE_STOP_PENDING:
            return "STOP_PENDING";
        case SERVICE_RUNNING:
            return "RUNNING";
        case SERVICE_CONTINUE_PENDING:
            return "CONTINUE_PENDING";
        case SERVICE_PAUSE_PENDING:
            return "PAUSE_PENDING";
        case SERVICE_PAUSED:
            return "PAUSED";
        // Keeps the result non-null for a value outside the seven states, as DescribeService
        // appends it to a string.
        default:
            return "UNKNOWN";
    }
}

// Gives one line whose optional parts appear only when they apply, such as: Files  START_PENDING
// "File Server"  pid 42  checkpoint 2, wait hint 3000 ms  as LocalSystem
std::string DescribeService(const ServiceInfo& service) {
    const SERVICE_STATUS& status = service.status;
    std::string text = service.name + "  " + ServiceStateName(status.dwCurrentState) + "  \"" +
                       service.displayName + "\"";
    if (service.pid > 0)
        text += "  pid " + std::to_string(service.pid);
    if (status.dwCurrentState == SERVICE_START_PENDING ||
        status.dwCurrentState == SERVICE_STOP_PENDING)
        text += "  checkpoint " + std::to_string(status.dwCheckPoint) + ", wait hint " +
                std::to_string(status.dwWaitHint) + " ms";
    if (status.dwWin32ExitCode != 0) {
        text += "  exit code " + std::to_string(status.dwWin32ExitCode);
        // This code only says that the service has a code of its own, so that one is shown in
        // place of the system's message. A code without a message stands as a bare number.
        if (status.dwWin32ExitCode == ERROR_SERVICE_SPECIFIC_ERROR)
            text += " (service code " + std::to_string(status.dwServiceSpecificExitCode) + ")";
        else if (const char* message = SystemMessageText(status.dwWin32ExitCode))
            text += std::string(" (") + message + ")";
    }
    text += "  as " + service.account;
    if (service.system)
        text += "  system";
    if (service.deletePending)
        text += "  marked for deletion";
    return text;
}

}  // namespace vl::win32

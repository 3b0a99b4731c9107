// Starting a service: the manager's checks, the logon as the service's account, the service
// process on the service's machine, and the wait until its dispatcher connects.
#include "service_store.h"

#include "win32/errors.h"
#include "world/doorbell.h"
#include "world/paths.h"
#include "world/programs.h"
#include "world/world.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <unistd.h>

namespace vl::win32::services {

using world::Db;

namespace {

// The manager's own status for a process that has not reported yet.
constexpr DWORD kStartWaitHint = 2000;

struct Launch {
    std::string name;
    world::SpawnRequest request;
    // Stays 0 when no process is to be spawned: Prepare refused, or the service is a system one. A
    // real launch has at least 1, the record's old generation plus one.
    std::int64_t generation = 0;
};

std::vector<std::string> SplitArguments(std::string_view text) {
    std::vector<std::string> arguments;
    std::string current;
    // any tells an argument that is empty but quoted from a run of blanks. The text -a "b c" ""
    // gives -a, b c and an empty argument; quotes are dropped, and an unclosed one runs to the
    // end.
    bool quoted = false, any = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == ' ' && !quoted) {
            if (any)
                arguments.push_back(current);
            current.clear();
            any = false;
        } else {
            current += c;
            any = true;
        }
    }
    if (any)
        arguments.push_back(current);
    return arguments;
}

// The image path may carry arguments: a quoted program, or the whole text when it names a
// file, or the text up to the first blank.
DWORD LocateProgram(Db& db, const ServiceRecord& record, Launch& launch) {
    std::string_view text = record.binaryPath;
    std::string program, rest;
    if (!text.empty() && text.front() == '"') {
        auto close = text.find('"', 1);
        // For "C:\a b\x.exe" -k the closing quote is at 13, so 12 characters are taken and the
        // rest is left for the arguments. With no closing quote, close is npos and the whole
        // remainder is the program.
        program = text.substr(1, close == std::string_view::npos ? close : close - 1);
        if (close != std::string_view::npos)
            rest = text.substr(close + 1);
    } else {
        // The whole text is tried as a file first, so C:\My App\x.exe works unquoted when it
        // exists; otherwise the program is C:\My and App\x.exe becomes its argument. A failure to
        // resolve the whole text is not an error yet.
        auto whole = world::ResolvePath(db, text, record.machine);
        auto blank = text.find(' ');
        if (blank == std::string_view::npos ||
            (whole && std::filesystem::is_regular_file(whole.path.host))) {
            program = text;
        } else {
            program = text.substr(0, blank);
            rest = text.substr(blank + 1);
        }
    }
    auto resolved = world::ResolvePath(db, program, record.machine);
    if (!resolved)
        return resolved.error;
    if (!std::filesystem::is_regular_file(resolved.path.host))
        return ERROR_FILE_NOT_FOUND;
    auto& request = launch.request;
    request.hostProgram = resolved.path.host;
    request.program = resolved.path.windows;
    request.arguments = SplitArguments(rest);
    request.commandLine = record.binaryPath;
    request.machine = record.machine;
    // Services start in the system folder of their machine.
    if (auto machine = world::FindMachine(db, record.machine)) {
        auto folder = world::HostPathOnMachine(db, record.machine, machine->systemDir);
        if (folder && std::filesystem::is_directory(*folder)) {
            request.hostFolder = *folder;
            request.folder = machine->systemDir;
        }
    }
    return 0;
}

// The account the service process runs as, or nullopt when the logon fails.
std::optional<std::string> Logon(Db& db, const ServiceRecord& record) {
    if (IsLocalSystem(record.account))
        return std::string("NT AUTHORITY\\SYSTEM");
    // The credential is the account's hash as it was when the service was created with the right
    // password. It is compared with the current hash, so a password changed since then makes the
    // start fail.
    auto account = FindServiceAccount(db, record.machine, record.account);
    if (!account || !record.credential || *record.credential != AccountPasswordHash(db, *account))
        return std::nullopt;
    return account->Qualified();
}

// A zero byte ends each argument, so a and bc pack into five bytes and an empty argument still
// leaves one.
world::Blob PackArguments(const std::vector<std::string>& arguments) {
    world::Blob packed;
    for (const auto& argument : arguments) {
        packed.insert(packed.end(), argument.begin(), argument.end());
        packed.push_back(0);
    }
    return packed;
}

// Checks and marks the record start-pending for a new generation; fills launch.
DWORD Prepare(Db& db, std::int64_t id, const std::vector<std::string>& arguments, Launch& launch) {
    auto record = LoadService(db, id);
    if (!record)
        return ERROR_SERVICE_DOES_NOT_EXIST;
    if (record->deletePending)
        return ERROR_SERVICE_MARKED_FOR_DELETE;
    if (record->startType == SERVICE_DISABLED)
        return ERROR_SERVICE_DISABLED;
    // LoadService has already settled the record, so a service whose process died counts as
    // stopped and can be started; one still pending is refused as running.
    if (record->status.dwCurrentState != SERVICE_STOPPED)
        return ERROR_SERVICE_ALREADY_RUNNING;
    // Dependencies are not started from here. Each must be running already; start-pending is not
    // enough.
    for (const auto& name : record->dependencies) {
        auto dependency = LoadService(db, record->machine, name);
        if (!dependency || dependency->status.dwCurrentState != SERVICE_RUNNING)
            return ERROR_SERVICE_DEPENDENCY_FAIL;
    }
    // A system service has no process: it is set running at once, and launch.generation stays 0 to
    // tell StartRecord so.
    if (record->system) {
        db.Run(
            "UPDATE services SET state = ?, controls_accepted = ?, win32_exit = 0,"
            " specific_exit = 0, checkpoint = 0, wait_hint = 0 WHERE id = ?",
            SERVICE_RUNNING, SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN, id);
        return 0;
    }
    auto account = Logon(db, *record);
    if (!account)
        return ERROR_SERVICE_LOGON_FAILED;
    // Logon and program are checked before the update, so a failure leaves the record's settings
    // and state as they were.
    if (DWORD code = LocateProgram(db, *record, launch))
        return code;
    launch.name = record->name;
    launch.request.account = *account;
    launch.generation = record->generation + 1;
    // While pid is 0 the starter's pid and ticks stand in: should this process die before the new
    // pid is stored, the record can still be settled as stopped.
    db.Run(
        "UPDATE services SET state = ?, controls_accepted = 0, win32_exit = 0,"
        " specific_exit = 0, checkpoint = 0, wait_hint = ?, generation = ?, arguments = ?,"
        " connected = 0, pid = 0, start_ticks = 0, starter_pid = ?, starter_ticks = ?"
        " WHERE id = ?",
        SERVICE_START_PENDING, kStartWaitHint, launch.generation, PackArguments(arguments),
        static_cast<int>(getpid()), ThisProcessTicks(), id);
    // Controls left from earlier runs must not reach the new process.
    db.Run("DELETE FROM service_controls WHERE service_id = ?", id);
    return 0;
}

void Abandon(std::int64_t id, std::int64_t generation, DWORD exitCode) {
    world::World::Current().Write([&](Db& db) {
        // Leaves the record alone if another start has taken over: giving up on generation 4 does
        // nothing once the record is at 5.
        auto record = LoadService(db, id);
        if (record && record->generation == generation &&
            record->status.dwCurrentState != SERVICE_STOPPED)
            MarkStopped(db, *record, exitCode);
    });
}

// The manager returns once the service process has connected, as the platform's does.
DWORD AwaitDispatcher(std::int64_t id, std::int64_t generation, const world::Spawned& spawned) {
    using Clock = std::chrono::steady_clock;
    auto deadline = Clock::now() + std::chrono::milliseconds(kServiceTimeoutMs);
    std::int64_t ticks = world::ProcessStartTicks(spawned.pid);
    world::Doorbell bell;
    bell.Watch(world::World::Current(), kRecordsTable);
    for (;;) {
        bool connected = world::World::Current().Read([&](Db& db) {
            auto row = db.Query("SELECT generation, connected FROM services WHERE id = ?", id);
            return !row.Step() || row.Int(0) != generation || row.Int(1) != 0;
        });
        if (connected)
            return 0;
        // Asked after the connected test, so a process that connected and has already ended still
        // counts as started.
        if (!world::IsProcessAlive(spawned.pid, ticks)) {
            Abandon(id, generation, ERROR_PROCESS_ABORTED);
            return ERROR_PROCESS_ABORTED;
        }
        if (Clock::now() > deadline) {
            // Killed before the record is marked stopped, so that no process runs on behind a
            // stopped record.
            kill(spawned.pid, SIGKILL);
            Abandon(id, generation, ERROR_SERVICE_REQUEST_TIMEOUT);
            return ERROR_SERVICE_REQUEST_TIMEOUT;
        }
        // A process that dies changes no record, so the loop also has to come round on its own to
        // notice it and the deadline.
        bell.Wait(kPeerCheck);
    }
}

}  // namespace

DWORD StartRecord(std::int64_t id, const std::vector<std::string>& arguments) {
    world::World& world = world::World::Current();
    Launch launch;
    DWORD code = world.Write([&](Db& db) { return Prepare(db, id, arguments, launch); });
    if (code != 0 || launch.generation == 0)
        return code;

    auto& request = launch.request;
    request.detached = true;
    request.environment = {
        {kEnvServiceName, launch.name},
        {kEnvServiceId, std::to_string(id)},
        {kEnvServiceGeneration, std::to_string(launch.generation)},
    };
    std::filesystem::path logs = world.Folder() / "logs";
    std::error_code ec;
    std::filesystem::create_directories(logs, ec);
    request.outputFile = logs / ("service-" + request.machine + "-" + launch.name + ".log");

    world::Spawned spawned;
    try {
        spawned = world::SpawnProgram(request);
    } catch (const world::WorldError&) {
        // Without this the record would stay start-pending for as long as this process lives.
        Abandon(id, launch.generation, ERROR_BAD_EXE_FORMAT);
        return ERROR_BAD_EXE_FORMAT;
    }
    // From here on ProcessGone judges by the service's own pid instead of the starter's. The
    // generation test keeps this pid off a newer start.
    world.Write([&](Db& db) {
        db.Run("UPDATE services SET pid = ?, start_ticks = ? WHERE id = ? AND generation = ?",
               spawned.pid, world::ProcessStartTicks(spawned.pid), id, launch.generation);
    });
    return AwaitDispatcher(id, launch.generation, spawned);
}

}  // namespace vl::win32::services

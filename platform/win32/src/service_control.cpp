// Controls between processes: the manager queues a control as a row of the world, the service
// process's dispatcher takes it, runs the handler and answers; status reports go the same way.
// Each side sleeps on the doorbell of the rows the other one writes.
#include "service_store.h"

#include "win32/errors.h"
#include "world/doorbell.h"
#include "world/programs.h"
#include "world/world.h"

#include <chrono>
#include <unistd.h>

namespace vl::win32::services {

using world::Db;

namespace {

// Carries a control from the sending process to the service's process and its result back, through
// rows of service_controls. ControlRecord checks the control against the service's record and
// inserts a row; the service side claims it with TakeControl and writes the result with
// FinishControl, while AwaitAnswer watches the row, reads the result and deletes it. A row goes
// from queued to taken to answered, or straight to answered when the service stops first. The
// service id and generation select a row together, so a process of another generation doesn't take
// it. Services marked as system get no row.
enum Phase { kQueued = 0, kTaken = 1, kAnswered = 2 };

// The range Win32 leaves to a service's own codes. 127 and 256 lie outside it, and ControlRecord
// refuses them.
bool IsUserControl(DWORD control) {
    return control >= 128 && control <= 255;
}

bool Accepts(DWORD accepted, DWORD control) {
    switch (control) {
        case SERVICE_CONTROL_STOP:
            return (accepted & SERVICE_ACCEPT_STOP) != 0;
        // Pause and continue share one bit, so a service accepts both or neither.
        case SERVICE_CONTROL_PAUSE:
        case SERVICE_CONTROL_CONTINUE:
            return (accepted & SERVICE_ACCEPT_PAUSE_CONTINUE) != 0;
        case SERVICE_CONTROL_SHUTDOWN:
            return (accepted & SERVICE_ACCEPT_SHUTDOWN) != 0;
        default:
            return true;  // interrogation and the service's own codes always reach it
    }
}

// Outlives the Write that queues the control and tells AwaitAnswer which row to watch and which
// process should answer. The control field is the row's id, not the control code; 0 means that
// nothing was queued.
struct Queued {
    std::int64_t control = 0;
    int pid = 0;
    // A pid can be reused after its process ends, so the start ticks are compared along with it.
    std::int64_t ticks = 0;
};

// Waits until the row is answered, gone or overdue. Those exits share one Write that deletes the
// row, so a control that timed out while still queued isn't delivered later.
DWORD AwaitAnswer(std::int64_t id, DWORD control, const Queued& queued, SERVICE_STATUS& status) {
    using Clock = std::chrono::steady_clock;
    world::World& world = world::World::Current();
    auto deadline = Clock::now() + std::chrono::milliseconds(kServiceTimeoutMs);
    // The dispatcher's answer rings; its process's end does not, hence the short waits.
    world::Doorbell bell;
    bell.Watch(world, kControlsTable);
    for (;;) {
        auto phase = world.Read([&](Db& db) {
            return db.QueryInt("SELECT phase FROM service_controls WHERE id = ?", queued.control);
        });
        bool timedOut = Clock::now() > deadline;
        if (!phase || *phase == kAnswered || timedOut) {
            return world.Write([&](Db& db) -> DWORD {
                // Read again because the row may have changed since the Read above: an answer that
                // arrives right at the deadline still counts, as the result is looked at before
                // timedOut.
                auto result =
                    db.QueryInt("SELECT result FROM service_controls WHERE id = ?", queued.control);
                db.Run("DELETE FROM service_controls WHERE id = ?", queued.control);
                auto record = LoadService(db, id);
                if (record)
                    status = record->status;
                if (!result)
                    return timedOut ? ERROR_SERVICE_REQUEST_TIMEOUT : ERROR_SERVICE_NOT_ACTIVE;
                // A service that stops while its stop control is being handled has obeyed it.
                if (*result == ERROR_SERVICE_NOT_ACTIVE && control == SERVICE_CONTROL_STOP &&
                    status.dwCurrentState == SERVICE_STOPPED)
                    return 0;
                return static_cast<DWORD>(*result);
            });
        }
        // Without this check a service that died would hold the caller until the full timeout; now
        // the next round finds the row answered.
        if (!world::IsProcessAlive(queued.pid, queued.ticks))
            world.Write([&](Db& db) { LoadService(db, id); });  // settles it, answering the row
        bell.Wait(kPeerCheck);
    }
}

}  // namespace

// Returns 0 or an error code. Once the record is found, status is filled in even if the control is
// refused, and StopServiceOn relies on that to tell starting from stopping.
DWORD ControlRecord(std::int64_t id, DWORD control, bool fromSystem, SERVICE_STATUS& status) {
    // Lets through 1 to 5 and 128 to 255, with 5, the shutdown, only from the system.
    bool known = control >= SERVICE_CONTROL_STOP && control <= SERVICE_CONTROL_SHUTDOWN;
    if (!IsUserControl(control) && (!known || (control == SERVICE_CONTROL_SHUTDOWN && !fromSystem)))
        return ERROR_INVALID_PARAMETER;
    Queued queued;
    DWORD code = world::World::Current().Write([&](Db& db) -> DWORD {
        auto record = LoadService(db, id);
        if (!record)
            return ERROR_SERVICE_DOES_NOT_EXIST;
        status = record->status;
        DWORD state = status.dwCurrentState;
        if (state == SERVICE_STOPPED)
            return ERROR_SERVICE_NOT_ACTIVE;
        // Tested before the accepted mask, so that a service that is still starting gives an error
        // worth retrying, not ERROR_INVALID_SERVICE_CONTROL.
        if (state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING)
            return ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
        if (!Accepts(status.dwControlsAccepted, control) ||
            (record->system && IsUserControl(control)))
            return ERROR_INVALID_SERVICE_CONTROL;
        // Only a stop is held back by running dependents; a shutdown goes through.
        if (control == SERVICE_CONTROL_STOP && DependentsRunning(db, *record))
            return ERROR_DEPENDENT_SERVICES_RUNNING;
        // A system service has no handler to ask, so its record is changed right here. Returning
        // before the INSERT leaves queued.control at 0, which skips the wait below.
        if (record->system) {
            if (control == SERVICE_CONTROL_STOP || control == SERVICE_CONTROL_SHUTDOWN) {
                MarkStopped(db, *record, 0);
                status = record->status;
            }
            return 0;
        }
        db.Run("INSERT INTO service_controls (service_id, generation, control) VALUES (?, ?, ?)",
               id, record->generation, control);
        // The id has to be read before any other insert on this connection replaces it.
        queued = {db.LastInsertId(), record->pid, record->startTicks};
        return 0;
    });
    if (code != 0 || queued.control == 0)
        return code;
    // Waits outside the Write, since the service's process has to write its answer to the same
    // world.
    return AwaitAnswer(id, control, queued, status);
}

// Claims a start for this process. Nullopt means that the record is gone, belongs to another
// generation, is already connected or is no longer starting, so a second process can't connect to
// the same start. The check and the UPDATE must run in one Write of the caller.
std::optional<std::vector<std::string>> ConnectDispatcher(Db& db, std::int64_t serviceId,
                                                          std::int64_t generation) {
    world::Blob packed;
    {
        // The block ends the query before the UPDATE on the same table runs.
        auto row = db.Query(
            "SELECT generation, connected, state, arguments FROM services WHERE id = ?", serviceId);
        if (!row.Step() || row.Int(0) != generation || row.Int(1) != 0 ||
            row.Int(2) != SERVICE_START_PENDING)
            return std::nullopt;
        if (!row.IsNull(3))
            packed = row.Bytes(3);
    }
    db.Run("UPDATE services SET connected = 1, pid = ?, start_ticks = ? WHERE id = ?",
           static_cast<int>(getpid()), ThisProcessTicks(), serviceId);
    std::vector<std::string> arguments;
    std::string current;
    // Each argument ends with a zero byte: the bytes of "a", 0, "b c", 0 give two arguments, and a
    // lone zero gives an empty one. Bytes after the last zero are dropped.
    for (auto byte : packed) {
        if (byte == 0) {
            arguments.push_back(std::move(current));
            current.clear();
        } else {
            current += static_cast<char>(byte);
        }
    }
    return arguments;
}

// Changes nothing, so the dispatcher can ask within a Read and needs a Write only when something
// is queued.
bool HasPendingControl(Db& db, std::int64_t serviceId, std::int64_t generation) {
    return db
        .QueryInt(
            "SELECT 1 FROM service_controls WHERE service_id = ? AND generation = ?"
            " AND phase = ? LIMIT 1",
            serviceId, generation, static_cast<int>(kQueued))
        .has_value();
}

// Takes the oldest row first and marks it as taken in the same Write, so the next call moves on to
// the following one.
std::optional<PendingControl> TakeControl(Db& db, std::int64_t serviceId, std::int64_t generation) {
    PendingControl pending;
    {
        auto row = db.Query(
            "SELECT id, control FROM service_controls WHERE service_id = ? AND generation = ?"
            " AND phase = ? ORDER BY id LIMIT 1",
            serviceId, generation, static_cast<int>(kQueued));
        if (!row.Step())
            return std::nullopt;
        pending = {row.Int(0), static_cast<DWORD>(row.Int(1))};
    }
    db.Run("UPDATE service_controls SET phase = ? WHERE id = ?", static_cast<int>(kTaken),
           pending.id);
    return pending;
}

// If the sender has already given up and deleted the row, this updates nothing.
void FinishControl(Db& db, std::int64_t controlId, DWORD result) {
    db.Run("UPDATE service_controls SET phase = ?, result = ? WHERE id = ?",
           static_cast<int>(kAnswered), result, controlId);
}

void ReportStatus(Db& db, std::int64_t serviceId, std::int64_t generation,
                  const SERVICE_STATUS& status) {
    // The generation in the condition keeps a late report of an earlier process from overwriting
    // the status of a newer start.
    db.Run(
        "UPDATE services SET state = ?, controls_accepted = ?, win32_exit = ?,"
        " specific_exit = ?, checkpoint = ?, wait_hint = ? WHERE id = ? AND generation = ?",
        status.dwCurrentState, status.dwControlsAccepted, status.dwWin32ExitCode,
        status.dwServiceSpecificExitCode, status.dwCheckPoint, status.dwWaitHint, serviceId,
        generation);
    // Only the final report goes further. A control already taken is left alone below, since its
    // handler may be sending this very report; FinishControl answers it after the handler returns.
    if (status.dwCurrentState != SERVICE_STOPPED)
        return;
    // Controls still queued will never be delivered now.
    db.Run("UPDATE service_controls SET phase = ?, result = ? WHERE service_id = ? AND phase = ?",
           static_cast<int>(kAnswered), ERROR_SERVICE_NOT_ACTIVE, serviceId,
           static_cast<int>(kQueued));
    RemoveIfUnused(db, serviceId);
}

}  // namespace vl::win32::services

// Service records in the world: the table, settling records whose process has ended, handles
// held across processes and the deletion that waits for them.
#include "service_store.h"

#include "win32/errors.h"
#include "world/programs.h"
#include "world/text.h"
#include "world/world.h"

#include <unistd.h>

namespace vl::win32::services {

using world::Blob;
using world::Db;

namespace {

// ReadRecord takes these by position, 0 for id to 24 for starter_ticks, so the order here and the
// indexes there must change together.
constexpr const char* kColumns =
    "id, machine, name, display_name, service_type, start_type, error_control, binary_path,"
    " dependencies, account, credential, system, delete_pending, state, controls_accepted,"
    " win32_exit, specific_exit, checkpoint, wait_hint, generation, connected, pid, start_ticks,"
    " starter_pid, starter_ticks";

// Names cannot hold a line feed (nor a slash), so it separates the dependency list.
std::string JoinNames(const std::vector<std::string>& names) {
    std::string joined;
    for (const auto& name : names) {
        if (!joined.empty())
            joined += '\n';
        joined += name;
    }
    return joined;
}

ServiceRecord ReadRecord(const world::Statement& row) {
    ServiceRecord record;
    record.id = row.Int(0);
    record.machine = row.Text(1);
    record.name = row.Text(2);
    record.displayName = row.Text(3);
    record.serviceType = static_cast<DWORD>(row.Int(4));
    record.startType = static_cast<DWORD>(row.Int(5));
    record.errorControl = static_cast<DWORD>(row.Int(6));
    record.binaryPath = row.Text(7);
    std::string dependencies = row.Text(8);
    // An empty column means no dependencies and is left unsplit, so that it cannot yield one
    // nameless entry.
    if (!dependencies.empty())
        record.dependencies = world::SplitString(dependencies, '\n');
    record.account = row.Text(9);
    // NULL means the password did not match when the service was created, or none was needed;
    // Logon tells LocalSystem apart before it looks at this.
    if (!row.IsNull(10))
        record.credential = row.Bytes(10);
    record.system = row.Int(11) != 0;
    record.deletePending = row.Int(12) != 0;
    record.status.dwServiceType = record.serviceType;
    record.status.dwCurrentState = static_cast<DWORD>(row.Int(13));
    record.status.dwControlsAccepted = static_cast<DWORD>(row.Int(14));
    record.status.dwWin32ExitCode = static_cast<DWORD>(row.Int(15));
    record.status.dwServiceSpecificExitCode = static_cast<DWORD>(row.Int(16));
    record.status.dwCheckPoint = static_cast<DWORD>(row.Int(17));
    record.status.dwWaitHint = static_cast<DWORD>(row.Int(18));
    record.generation = row.Int(19);
    record.connected = row.Int(20) != 0;
    record.pid = static_cast<int>(row.Int(21));
    record.startTicks = row.Int(22);
    record.starterPid = static_cast<int>(row.Int(23));
    record.starterTicks = row.Int(24);
    return record;
}

bool ProcessGone(const ServiceRecord& record) {
    // A system service has no process to lose and a stopped one has nothing left to settle.
    if (record.system || record.status.dwCurrentState == SERVICE_STOPPED)
        return false;
    // The pid alone could have been given to another process since; the start ticks tell the two
    // apart.
    if (record.pid > 0)
        return !world::IsProcessAlive(record.pid, record.startTicks);
    // Still being started: the process is not known yet, but its starter must be alive.
    return record.starterPid > 0 && !world::IsProcessAlive(record.starterPid, record.starterTicks);
}

std::vector<ServiceRecord> Settled(Db& db, world::Statement row) {
    std::vector<ServiceRecord> records;
    // The rows are all read before one is settled, because MarkStopped updates the very table the
    // query walks.
    while (row.Step())
        records.push_back(ReadRecord(row));
    // The records returned are changed along with their rows, so callers see the stopped state at
    // once. As this may write, loading a service belongs inside a World Write.
    for (auto& record : records)
        if (ProcessGone(record))
            MarkStopped(db, record, ERROR_PROCESS_ABORTED);
    return records;
}

std::optional<ServiceRecord> First(std::vector<ServiceRecord> records) {
    if (records.empty())
        return std::nullopt;
    return std::move(records.front());
}

bool HasLiveHandles(Db& db, std::int64_t serviceId) {
    // Dead rows are only collected while the query is open and are deleted after it has closed.
    std::vector<std::int64_t> dead;
    bool live = false;
    {
        auto row = db.Query("SELECT id, pid, start_ticks FROM service_handles WHERE service_id = ?",
                            serviceId);
        // Goes on after a live one is found, so that the dead rows are gathered too.
        while (row.Step()) {
            if (world::IsProcessAlive(static_cast<int>(row.Int(1)), row.Int(2)))
                live = true;
            else
                dead.push_back(row.Int(0));
        }
    }
    // A process that ended without closing its handles holds nothing any more.
    for (std::int64_t id : dead)
        db.Run("DELETE FROM service_handles WHERE id = ?", id);
    return live;
}

}  // namespace

const world::Schema& ServicesSchema() {
    // name_key holds the folded name, so the UNIQUE rule refuses Spooler and SPOOLER on one
    // machine while name keeps the spelling given. A new row starts in state 1, which is
    // SERVICE_STOPPED, with generation 0, so the first start that launches a process runs as
    // generation 1.
    static const world::Schema schema("services", {
                                                      R"sql(
            CREATE TABLE services (
                id INTEGER PRIMARY KEY,
                machine TEXT NOT NULL COLLATE NOCASE,
                name TEXT NOT NULL,
                name_key TEXT NOT NULL,
                display_name TEXT NOT NULL,
                service_type INTEGER NOT NULL,
                start_type INTEGER NOT NULL,
                error_control INTEGER NOT NULL,
                binary_path TEXT NOT NULL,
                dependencies TEXT NOT NULL DEFAULT '',
                account TEXT NOT NULL,
                credential BLOB,
                system INTEGER NOT NULL DEFAULT 0,
                delete_pending INTEGER NOT NULL DEFAULT 0,
                state INTEGER NOT NULL DEFAULT 1,
                controls_accepted INTEGER NOT NULL DEFAULT 0,
                win32_exit INTEGER NOT NULL DEFAULT 0,
                specific_exit INTEGER NOT NULL DEFAULT 0,
                checkpoint INTEGER NOT NULL DEFAULT 0,
                wait_hint INTEGER NOT NULL DEFAULT 0,
                generation INTEGER NOT NULL DEFAULT 0,
                arguments BLOB,
                connected INTEGER NOT NULL DEFAULT 0,
                pid INTEGER NOT NULL DEFAULT 0,
                start_ticks INTEGER NOT NULL DEFAULT 0,
                starter_pid INTEGER NOT NULL DEFAULT 0,
                starter_ticks INTEGER NOT NULL DEFAULT 0,
                UNIQUE (machine, name_key));
            CREATE TABLE service_handles (
                id INTEGER PRIMARY KEY,
                service_id INTEGER NOT NULL,
                pid INTEGER NOT NULL,
                start_ticks INTEGER NOT NULL);
            CREATE INDEX service_handles_by_service ON service_handles(service_id);
            CREATE TABLE service_controls (
                id INTEGER PRIMARY KEY,
                service_id INTEGER NOT NULL,
                generation INTEGER NOT NULL,
                control INTEGER NOT NULL,
                phase INTEGER NOT NULL DEFAULT 0,
                result INTEGER NOT NULL DEFAULT 0);
            CREATE INDEX service_controls_by_service ON service_controls(service_id, phase);
            )sql",
                                                  });
    return schema;
}

std::int64_t ThisProcessTicks() {
    static const std::int64_t ticks = world::ProcessStartTicks(static_cast<int>(getpid()));
    return ticks;
}

void MarkStopped(Db& db, ServiceRecord& record, DWORD exitCode) {
    // The caller's copy is changed as well as the row, so both show the service stopped
    // afterwards. The generation is left alone; the next start raises it.
    record.status.dwCurrentState = SERVICE_STOPPED;
    record.status.dwControlsAccepted = 0;
    record.status.dwWin32ExitCode = exitCode;
    record.status.dwServiceSpecificExitCode = 0;
    record.status.dwCheckPoint = 0;
    record.status.dwWaitHint = 0;
    record.pid = 0;
    record.starterPid = 0;
    db.Run(
        "UPDATE services SET state = ?, controls_accepted = 0, win32_exit = ?,"
        " specific_exit = 0, checkpoint = 0, wait_hint = 0, pid = 0, start_ticks = 0,"
        " starter_pid = 0, starter_ticks = 0 WHERE id = ?",
        SERVICE_STOPPED, exitCode, record.id);
    // Controls still open, those with a phase below 2, are ended with ERROR_SERVICE_NOT_ACTIVE, as
    // no process is left to answer them.
    db.Run("UPDATE service_controls SET phase = 2, result = ? WHERE service_id = ? AND phase < 2",
           ERROR_SERVICE_NOT_ACTIVE, record.id);
}

std::optional<ServiceRecord> LoadService(Db& db, std::int64_t id) {
    return First(Settled(
        db, db.Query(std::string("SELECT ") + kColumns + " FROM services WHERE id = ?", id)));
}

std::optional<ServiceRecord> LoadService(Db& db, std::string_view machine, std::string_view name) {
    // The name is folded and matched on name_key, so its letter case does not matter.
    return First(Settled(db, db.Query(std::string("SELECT ") + kColumns +
                                          " FROM services WHERE machine = ? AND name_key = ?",
                                      machine, world::FoldCase(name))));
}

std::vector<ServiceRecord> LoadServices(Db& db, std::string_view machine) {
    return Settled(db, db.Query(std::string("SELECT ") + kColumns +
                                    " FROM services WHERE machine = ? ORDER BY name_key",
                                machine));
}

bool IsLocalSystem(std::string_view startName) {
    // Just these two spellings count, in any letter case. An empty name does not; CreateRecord
    // handles that itself.
    return world::EqualsNoCase(startName, "LocalSystem") ||
           world::EqualsNoCase(startName, ".\\LocalSystem");
}

std::optional<world::Account> FindServiceAccount(Db& db, std::string_view machine,
                                                 std::string_view startName) {
    auto slash = startName.find('\\');
    if (slash == std::string_view::npos || slash == 0 || slash + 1 == startName.size())
        return std::nullopt;
    std::string_view domain = startName.substr(0, slash);
    std::string_view name = startName.substr(slash + 1);
    if (domain != ".")
        return world::FindAccount(db, domain, name);
    // The machine's own accounts; on the domain's servers those are the domain's.
    if (auto local = world::FindAccount(db, machine, name))
        return local;
    // Reached when the domain was given as a dot and the machine has no such account: .\bob on a
    // machine of CORP may then be bob of CORP.
    auto owner = world::FindMachine(db, machine);
    if (!owner)
        return std::nullopt;
    return world::FindAccount(db, owner->domain, name);
}

Blob AccountPasswordHash(Db& db, const world::Account& account) {
    // The domain is compared folded while the name is taken as the account spells it, so pass an
    // account that FindAccount returned. A missing row gives an empty hash.
    auto row = db.Query("SELECT password_hash FROM accounts WHERE domain = ? AND name = ?",
                        world::FoldCase(account.domain), account.name);
    return row.Step() ? row.Bytes(0) : Blob{};
}

bool DependentsRunning(Db& db, const ServiceRecord& record) {
    for (const auto& other : LoadServices(db, record.machine)) {
        // A pending dependent counts as running; only a stopped one does not.
        if (other.id == record.id || other.status.dwCurrentState == SERVICE_STOPPED)
            continue;
        // Direct dependents only: with C needing B and B needing A, a running C does not count for
        // A once B is stopped.
        for (const auto& dependency : other.dependencies)
            if (world::EqualsNoCase(dependency, record.name))
                return true;
    }
    return false;
}

std::int64_t CreateRecord(Db& db, const NewService& service, DWORD& code) {
    code = 0;
    if (auto existing = LoadService(db, service.machine, service.name)) {
        // A name marked for deletion stays taken until its record is removed, but gets a code of
        // its own.
        code = existing->deletePending ? ERROR_SERVICE_MARKED_FOR_DELETE : ERROR_SERVICE_EXISTS;
        return 0;
    }
    std::string account = service.account;
    std::optional<Blob> credential;
    // A system service keeps the account as given and gets no credential; Prepare never logs it
    // on.
    if (!service.system) {
        if (account.empty() || IsLocalSystem(account)) {
            account = "LocalSystem";
        } else {
            auto found = FindServiceAccount(db, service.machine, account);
            // An unknown account refuses the creation, while a wrong password does not: the
            // credential stays NULL and Logon fails at the first start.
            if (!found) {
                code = ERROR_INVALID_SERVICE_ACCOUNT;
                return 0;
            }
            // Only whether the password was right is kept, tied to the account's current hash.
            if (world::CheckPassword(db, found->domain, found->name, service.password.value_or("")))
                credential = AccountPasswordHash(db, *found);
        }
    }
    // The account is stored as written, so .\bob is resolved again at each start. State,
    // generation and process columns take the table's defaults.
    db.Run(
        "INSERT INTO services (machine, name, name_key, display_name, service_type,"
        " start_type, error_control, binary_path, dependencies, account, credential, system)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        service.machine, service.name, world::FoldCase(service.name), service.displayName,
        service.serviceType, service.startType, service.errorControl, service.binaryPath,
        JoinNames(service.dependencies), account, credential, service.system);
    return db.LastInsertId();
}

std::int64_t AddHandleRow(Db& db, std::int64_t serviceId) {
    // The pid with its start ticks lets other processes see later whether the holder still lives,
    // even if it never closed the handle.
    db.Run("INSERT INTO service_handles (service_id, pid, start_ticks) VALUES (?, ?, ?)", serviceId,
           static_cast<int>(getpid()), ThisProcessTicks());
    return db.LastInsertId();
}

void RemoveHandleRow(Db& db, std::int64_t handleRow) {
    db.Run("DELETE FROM service_handles WHERE id = ?", handleRow);
}

void RemoveIfUnused(Db& db, std::int64_t serviceId) {
    auto record = LoadService(db, serviceId);
    // A record goes only when it is marked for deletion, stopped and without a live handle;
    // otherwise it stays, so this may be called whenever one of these could have changed. The
    // handle test comes last, as it also deletes dead rows.
    if (!record || !record->deletePending || record->status.dwCurrentState != SERVICE_STOPPED ||
        HasLiveHandles(db, serviceId))
        return;
    db.Run("DELETE FROM services WHERE id = ?", serviceId);
    // Handle rows and controls go with the service: SQLite can give the same id to a later one,
    // which would otherwise inherit them.
    db.Run("DELETE FROM service_handles WHERE service_id = ?", serviceId);
    db.Run("DELETE FROM service_controls WHERE service_id = ?", serviceId);
}

void SweepDeleted(Db& db, std::string_view machine) {
    // Finishes deletions whose holders ended without closing their handles. The ids are gathered
    // first because RemoveIfUnused deletes from the table being read.
    std::vector<std::int64_t> ids;
    {
        auto row =
            db.Query("SELECT id FROM services WHERE machine = ? AND delete_pending = 1", machine);
        while (row.Step())
            ids.push_back(row.Int(0));
    }
    for (std::int64_t id : ids)
        RemoveIfUnused(db, id);
}

DWORD QueryRecord(std::int64_t id, SERVICE_STATUS& status) {
    // A Write, since LoadService may settle the record; status is left untouched when the record
    // is missing.
    return world::World::Current().Write([&](Db& db) -> DWORD {
        auto record = LoadService(db, id);
        if (!record)
            return ERROR_SERVICE_DOES_NOT_EXIST;
        status = record->status;
        return 0;
    });
}

DWORD DeleteRecord(std::int64_t id) {
    return world::World::Current().Write([&](Db& db) -> DWORD {
        auto record = LoadService(db, id);
        if (!record)
            return ERROR_SERVICE_DOES_NOT_EXIST;
        // A second delete is refused as long as the first has not taken effect.
        if (record->deletePending)
            return ERROR_SERVICE_MARKED_FOR_DELETE;
        db.Run("UPDATE services SET delete_pending = 1 WHERE id = ?", id);
        // The record goes at once when the service is stopped and nobody holds it; otherwise
        // closing a handle or a later SweepDeleted finishes the job.
        RemoveIfUnused(db, id);
        return 0;
    });
}

ServiceInfo ToInfo(const ServiceRecord& record) {
    // The credential is not passed on.
    ServiceInfo info;
    info.machine = record.machine;
    info.name = record.name;
    info.displayName = record.displayName;
    info.binaryPath = record.binaryPath;
    info.account = record.account;
    info.dependencies = record.dependencies;
    info.startType = record.startType;
    info.status = record.status;
    info.deletePending = record.deletePending;
    info.system = record.system;
    if (record.status.dwCurrentState != SERVICE_STOPPED)
        info.pid = record.pid;
    return info;
}

}  // namespace vl::win32::services

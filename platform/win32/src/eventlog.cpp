// Event sources and the entries they report, kept per machine in the world.
#include "win32/eventlog.h"
#include "win32/time.h"

#include "service_machine.h"
#include "win32/errors.h"
#include "win32/handles.h"
#include "win32/last_error.h"
#include "world/faults.h"
#include "world/identity.h"
#include "world/schema.h"
#include "world/world.h"

#include <ctime>

namespace {

using vl::win32::Fail;
using vl::world::Db;

// Keeps event log entries as rows of a world table, written by ReportEvent and read back by
// ReadEventLog. RegisterEventSource resolves the machine once and keeps it with the source name
// behind a handle, and reports through that handle are filed under both. An entry's strings are
// packed into one blob on the way in and split again on the way out. RegisterEventSource and
// ReportEvent turn world exceptions into last errors, while ReadEventLog lets them through to its
// caller.
constexpr const char* kApplicationLog = "Application";

// The index on machine and id fits the query in ReadEventLog, which fixes the machine, takes a
// range of ids and wants them in order.
const vl::world::Schema& EventLogSchema() {
    static const vl::world::Schema schema("eventlog", {
                                                          R"sql(
            CREATE TABLE event_log (
                id INTEGER PRIMARY KEY,
                machine TEXT NOT NULL COLLATE NOCASE,
                log TEXT NOT NULL,
                source TEXT NOT NULL,
                event_id INTEGER NOT NULL,
                type INTEGER NOT NULL,
                category INTEGER NOT NULL,
                time_generated INTEGER NOT NULL,
                strings BLOB NOT NULL,
                data BLOB NOT NULL,
                account TEXT NOT NULL);
            CREATE INDEX event_log_by_machine ON event_log(machine, id);
            )sql",
                                                      });
    return schema;
}

// Both fields are filled before the handle exists and do not change afterwards, so ReportEvent
// reads them without a lock.
struct EventSource : vl::win32::KernelObject {
    std::string machine;
    std::string source;
};

// The type is a single value and not a mask: 4 passes, but 3 and 6 do not.
bool IsEventType(WORD type) {
    // Success, error, warning, information, audit success and audit failure.
    return type == 0 || type == 1 || type == 2 || type == 4 || type == 8 || type == 16;
}

// Each string followed by its zero byte, so that any text round-trips.
vl::world::Blob PackStrings(WORD count, LPCSTR* strings) {
    // The strings "ab" and "" become the bytes 'a', 'b', 0, 0. A zero used only as a separator
    // would lose the last, empty string. The pointers must not be null, which ReportEvent checks
    // beforehand.
    vl::world::Blob packed;
    for (WORD i = 0; i < count; ++i) {
        std::string_view text(strings[i]);
        packed.insert(packed.end(), text.begin(), text.end());
        packed.push_back(0);
    }
    return packed;
}

// Reverses PackStrings: a string is added only when its zero byte is met, so 'a', 'b', 0, 0 gives
// "ab" and "" again, and an empty blob gives no strings.
std::vector<std::string> UnpackStrings(const vl::world::Blob& packed) {
    std::vector<std::string> strings;
    std::string current;
    for (auto byte : packed) {
        if (byte == 0) {
            strings.push_back(std::move(current));
            // A moved-from string has no specified content, so it is cleared before the next one
            // is gathered.
            current.clear();
        } else {
            current += static_cast<char>(byte);
        }
    }
    return strings;
}

}  // namespace

HANDLE RegisterEventSource(LPCSTR lpUNCServerName, LPCSTR lpSourceName) {
    if (!lpSourceName || !*lpSourceName) {
        Fail(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    try {
        EventLogSchema().Ensure();
        std::string local = vl::world::CurrentMachine();
        // A null server name becomes an empty one, so ReachMachine sees both in the same way.
        std::string requested = lpUNCServerName ? lpUNCServerName : "";
        auto source = std::make_shared<EventSource>();
        source->source = lpSourceName;
        // ReachMachine fills in the source's machine. The source becomes a handle only when the
        // code is 0, so a failed registration leaves none behind.
        DWORD code = vl::world::World::Current().Write([&](Db& db) {
            return vl::win32::services::ReachMachine(db, requested, local, "RegisterEventSource",
                                                     source->machine);
        });
        if (code != 0) {
            Fail(code);
            return nullptr;
        }
        return vl::win32::AddHandle(std::move(source));
    } catch (const vl::world::WorldBusy&) {
        // A busy world gets its own code, so a caller can tell it from the other world errors and
        // try again.
        Fail(ERROR_BUSY);
        return nullptr;
    } catch (const vl::world::WorldError&) {
        Fail(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
}

BOOL DeregisterEventSource(HANDLE hEventLog) {
    if (!vl::win32::FindHandleOf<EventSource>(hEventLog))
        return Fail(ERROR_INVALID_HANDLE);
    vl::win32::RemoveHandle(hEventLog);
    return TRUE;
}

BOOL ReportEvent(HANDLE hEventLog, WORD wType, WORD wCategory, DWORD dwEventID, PSID lpUserSid,
                 WORD wNumStrings, DWORD dwDataSize, LPCSTR* lpStrings, LPVOID lpRawData) {
    auto source = vl::win32::FindHandleOf<EventSource>(hEventLog);
    if (!source)
        return Fail(ERROR_INVALID_HANDLE);
    // A null array or null data is accepted only together with a count of 0.
    if (!IsEventType(wType) || (wNumStrings > 0 && !lpStrings) || (dwDataSize > 0 && !lpRawData))
        return Fail(ERROR_INVALID_PARAMETER);
    // Checked ahead of PackStrings, which makes a string_view of each pointer and may not be given
    // null.
    for (WORD i = 0; i < wNumStrings; ++i)
        if (!lpStrings[i])
            return Fail(ERROR_INVALID_PARAMETER);
    vl::world::Blob strings = PackStrings(wNumStrings, lpStrings);
    const auto* bytes = static_cast<const BYTE*>(lpRawData);
    // Null data gives the empty range from null to null; the check above has already made sure
    // that dwDataSize is 0 then.
    vl::world::Blob data(bytes, bytes + (bytes ? dwDataSize : 0));
    try {
        EventLogSchema().Ensure();
        // The account is recorded for the viewer only; a process without one still logs.
        std::string account;
        // A busy world is thrown on to the outer handler and ends as ERROR_BUSY, so no entry is
        // written with a blank account merely because the world was busy. Other world errors leave
        // the account empty and the report goes on.
        try {
            account = vl::world::CurrentAccount();
        } catch (const vl::world::WorldBusy&) {
            throw;
        } catch (const vl::world::WorldError&) {
        }
        // The fault check shares the write with the insert and comes first, so a fault returns its
        // code with no row added.
        DWORD code = vl::world::World::Current().Write([&](Db& db) -> DWORD {
            if (auto fault =
                    vl::world::CheckFault(db, "ReportEvent", source->machine, source->source))
                return *fault;
            db.Run(
                "INSERT INTO event_log (machine, log, source, event_id, type, category,"
                " time_generated, strings, data, account) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                source->machine, kApplicationLog, source->source, dwEventID, wType, wCategory,
                vl::win32::WorldClockSeconds(), strings, data, account);
            return 0;
        });
        return code == 0 ? TRUE : Fail(code);
    } catch (const vl::world::WorldBusy&) {
        return Fail(ERROR_BUSY);
    } catch (const vl::world::WorldError&) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
}

namespace vl::win32 {

std::vector<EventLogEntry> ReadEventLog(std::string_view machine, std::int64_t afterRecord) {
    EventLogSchema().Ensure();
    std::string wanted = machine.empty() ? world::CurrentMachine() : std::string(machine);
    return world::World::Current().Read([&](Db& db) {
        std::vector<EventLogEntry> entries;
        // A name that matches no machine gives an empty list and not an error.
        auto found = services::MachineOfName(db, wanted);
        if (!found)
            return entries;
        // The bound is exclusive, so a reader passes the last record it has seen: with records 1,
        // 2 and 3, an afterRecord of 2 returns only 3.
        auto row = db.Query(
            "SELECT id, machine, log, source, event_id, type, category, time_generated, strings,"
            " data, account FROM event_log WHERE machine = ? AND id > ? ORDER BY id",
            *found, afterRecord);
        while (row.Step()) {
            EventLogEntry entry;
            entry.record = row.Int(0);
            entry.machine = row.Text(1);
            entry.log = row.Text(2);
            entry.source = row.Text(3);
            // Columns are read as wider integers; the cast gives back the 32 bits that were
            // reported, also for ids with the top bit set.
            entry.eventId = static_cast<DWORD>(row.Int(4));
            entry.type = static_cast<WORD>(row.Int(5));
            entry.category = static_cast<WORD>(row.Int(6));
            entry.timeGenerated = row.Int(7);
            entry.strings = UnpackStrings(row.Bytes(8));
            entry.data = row.Bytes(9);
            entry.account = row.Text(10);
            entries.push_back(std::move(entry));
        }
        return entries;
    });
}

// Type 0 takes the default branch. So would an unknown value, but IsEventType keeps those out of
// the entries ReportEvent stores.
const char* EventTypeName(WORD type) {
    switch (type) {
        case EVENTLOG_ERROR_TYPE:
            return "Error";
        case EVENTLOG_WARNING_TYPE:
            return "Warning";
        case EVENTLOG_INFORMATION_TYPE:
            return "Information";
        case 8:
            return "Success Audit";
        case 16:
            return "Failure Audit";
        default:
            return "Success";
    }
}

}  // namespace vl::win32

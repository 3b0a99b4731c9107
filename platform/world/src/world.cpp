// Opening worlds, per-thread connections and nested transactions (savepoints inside).
#include "world/world.h"

#include "world/doorbell.h"
#include "world/faults.h"
#include "world/schema.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace vl::world {

namespace {

// Numbering starts at 1 so that the 0 in a fresh ThreadConnection matches no world.
std::atomic<std::uint64_t> g_nextGeneration{1};
std::mutex g_currentMutex;
World* g_current = nullptr;
// Worlds replaced by SetCurrent stay alive: other threads may still hold references. Never
// destroyed, for the same reason: a thread may still change a world while the process ends.
std::vector<std::unique_ptr<World>>& Worlds() {
    static auto* worlds = new std::vector<std::unique_ptr<World>>;
    return *worlds;
}

// Each thread caches one connection, and the generation records which World object opened it. Two
// World objects for the same folder have different generations, so they do not share a cached
// connection.
struct ThreadConnection {
    std::uint64_t generation = 0;
    std::unique_ptr<Db> db;
};
thread_local ThreadConnection t_connection;

std::filesystem::path DatabaseFile(const std::filesystem::path& folder) {
    return folder / "world.db";
}

}  // namespace

World::World(std::filesystem::path folder)
    : m_folder(std::move(folder)), m_generation(g_nextGeneration++) {}

std::filesystem::path World::DefaultFolder() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
        return std::filesystem::path(data) / "vellora" / "world";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local" / "share" / "vellora" / "world";
    return std::filesystem::temp_directory_path() / "vellora-world";
}

World& World::Current() {
    std::lock_guard lock(g_currentMutex);
    if (!g_current) {
        const char* named = std::getenv("VL_WORLD");
        // An empty VL_WORLD counts as unset and falls through to the default folder.
        std::filesystem::path folder = named && *named ? named : DefaultFolder();
        if (!Exists(folder))
            throw WorldError("there is no world at " + folder.string() +
                             " (create one with: vlworld init)");
        Worlds().push_back(std::make_unique<World>(folder));
        g_current = Worlds().back().get();
    }
    return *g_current;
}

void World::SetCurrent(const std::filesystem::path& folder) {
    std::lock_guard lock(g_currentMutex);
    Worlds().push_back(std::make_unique<World>(folder));
    g_current = Worlds().back().get();
}

bool World::Exists(const std::filesystem::path& folder) {
    std::error_code ec;
    return std::filesystem::is_regular_file(DatabaseFile(folder), ec);
}

void World::Create(const std::filesystem::path& folder) {
    if (Exists(folder))
        throw WorldError("a world already exists at " + folder.string());
    std::filesystem::create_directories(folder / "machines");
    { Db db(DatabaseFile(folder).string(), true); }
    World world(folder);
    CoreSchema().Ensure(world);
}

// Returns this thread's connection, reopening it when the thread last used another world. If it
// worked with generation 1 and now asks generation 2, the old Db is closed, so references to it
// must not be kept across worlds.
Db& World::Connection() {
    if (t_connection.generation != m_generation || !t_connection.db) {
        // Closing first also covers a failed open: db stays null, and the next call tries again.
        t_connection.db.reset();
        t_connection.db = std::make_unique<Db>(DatabaseFile(m_folder).string());
        t_connection.generation = m_generation;
    }
    return *t_connection.db;
}

void World::Begin(Db& db, bool write) {
    if (db.m_depth > 0) {
        // The outermost transaction fixes the mode; a nested write cannot upgrade a read.
        if (write && !db.m_writing)
            throw WorldError("a world change was started inside a read-only transaction");
        // The savepoint is named after the depth before it grows: at depth 1 it is nested1, and
        // the depth becomes 2. End lowers the depth first and so arrives at the same name.
        db.Control("SAVEPOINT nested" + std::to_string(db.m_depth));
        ++db.m_depth;
        return;
    }
    try {
        // IMMEDIATE takes the write lock now, so a competing writer is met here and not halfway
        // through the change.
        db.Control(write ? "BEGIN IMMEDIATE" : "BEGIN");
    } catch (const WorldBusy& busy) {
        std::fprintf(stderr, "vellora world: %s\n", busy.what());
        throw;
    }
    // Set only after BEGIN succeeded, so a failed start leaves the depth at 0.
    db.m_writing = write;
    db.m_depth = 1;
}

void World::End(Db& db, bool commit) {
    --db.m_depth;
    if (db.m_depth > 0) {
        std::string name = "nested" + std::to_string(db.m_depth);
        if (!commit)
            db.Control("ROLLBACK TO " + name);
        // ROLLBACK TO undoes the work but keeps the savepoint, so RELEASE is needed in both cases.
        db.Control("RELEASE " + name);
        // Rolling back a savepoint also undoes the call counts made in it, so they are counted
        // again. The entries then move to the enclosing depth, say from 2 to 1, because a later
        // rollback there would undo them once more.
        for (auto& [depth, rule] : db.m_faultCalls) {
            if (depth <= db.m_depth)
                continue;
            if (!commit)
                CountFaultCall(db, rule);
            depth = db.m_depth;
        }
        return;
    }
    db.m_writing = false;
    // Emptied before any recount, since recounting runs another transaction on this connection and
    // its End reads the same list.
    auto faultCalls = std::exchange(db.m_faultCalls, {});
    bool committed = commit;
    if (commit) {
        try {
            db.Control("COMMIT");
        } catch (...) {
            db.Exec("ROLLBACK");
            db.ForgetChangedTables();
            committed = false;
            RecountFaultCalls(db, faultCalls);
            throw;
        }
    } else {
        db.Exec("ROLLBACK");
    }
    if (!committed) {
        db.ForgetChangedTables();
        RecountFaultCalls(db, faultCalls);
        return;
    }
    // Bells ring only after the outermost commit, when a woken reader can already see the rows.
    if (!db.ChangedTables().empty()) {
        RingBells(m_folder, db.ChangedTables());
        db.ForgetChangedTables();
    }
}

// Calls that met a fault rule inside a change that was rolled back still happened.
void World::RecountFaultCalls(Db& db, const std::vector<std::pair<int, std::int64_t>>& calls) {
    // Without this, a rollback that met no fault rule would still open a write transaction.
    if (calls.empty())
        return;
    Transact(db, true, [&](Db& again) {
        for (const auto& [depth, rule] : calls)
            CountFaultCall(again, rule);
    });
}

}  // namespace vl::world

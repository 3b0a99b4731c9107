// SQLite behind the world's connection: prepared statements are cached per connection.
#include "world/database.h"

#include "world/world.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

namespace vl::world {

namespace {

// As many frames as SQLite's own automatic checkpoint lets the write-ahead log grow to.
constexpr int kCheckpointFrames = 1000;

// Copies the write-ahead log back into the database on a thread of its own, so that no
// committing thread waits for the checkpoint's disk flushes after its commit. A passive
// checkpoint never blocks writers or readers; one that finds the log busy is tried again on
// a later commit.
class Checkpointer {
public:
    static Checkpointer& Instance() {
        // Never destroyed: the thread may still run while the process ends.
        static Checkpointer* instance = new Checkpointer;
        return *instance;
    }

    void Request(const std::string& file) {
        std::lock_guard lock(m_mutex);
        if (!m_pending.insert(file).second)
            return;
        if (!m_started) {
            std::thread([this] { Run(); }).detach();
            m_started = true;
        }
        m_wake.notify_one();
    }

private:
    // Connections of its own, kept while checkpoints follow each other and closed when none is
    // asked for a while, so that no world folder stays open here.
    void Run() {
        std::map<std::string, sqlite3*> open;
        std::unique_lock lock(m_mutex);
        for (;;) {
            if (!m_wake.wait_for(lock, std::chrono::milliseconds(500),
                                 [&] { return !m_pending.empty(); })) {
                for (auto& [file, db] : open)
                    sqlite3_close(db);
                open.clear();
                m_wake.wait(lock, [&] { return !m_pending.empty(); });
            }
            std::string file = *m_pending.begin();
            m_pending.erase(m_pending.begin());
            lock.unlock();
            sqlite3*& db = open[file];
            // A connection sees the log only once it has read the database.
            if (!db &&
                (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                                 nullptr) != SQLITE_OK ||
                 sqlite3_exec(db, "PRAGMA journal_mode", nullptr, nullptr, nullptr) != SQLITE_OK)) {
                sqlite3_close(db);
                open.erase(file);
            } else {
                sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            }
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::set<std::string> m_pending;
    bool m_started = false;
};

int RequestCheckpoint(void* file, sqlite3*, const char*, int frames) {
    if (frames >= kCheckpointFrames)
        Checkpointer::Instance().Request(*static_cast<const std::string*>(file));
    return SQLITE_OK;
}

[[noreturn]] void Fail(sqlite3* db, int rc, std::string_view what) {
    std::string message = std::string(what) + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
        throw WorldBusy("the world database stayed locked: " + message, rc);
    throw WorldError("world database: " + message, rc);
}

}  // namespace

Statement::Statement(Db* owner, sqlite3_stmt* stmt, bool* inUse,
                     const std::vector<std::string>* writes)
    : m_owner(owner), m_stmt(stmt), m_inUse(inUse), m_writes(writes) {}

Statement::Statement(Statement&& other) noexcept
    : m_owner(other.m_owner),
      m_stmt(std::exchange(other.m_stmt, nullptr)),
      m_inUse(std::exchange(other.m_inUse, nullptr)),
      m_writes(std::exchange(other.m_writes, nullptr)) {}

Statement::~Statement() {
    if (!m_stmt)
        return;
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
    if (m_inUse)
        *m_inUse = false;
}

void Statement::BindAt(int index, std::int64_t value) {
    sqlite3_bind_int64(m_stmt, index, value);
}

void Statement::BindAt(int index, std::string_view value) {
    sqlite3_bind_text(m_stmt, index, value.data(), static_cast<int>(value.size()),
                      SQLITE_TRANSIENT);
}

void Statement::BindAt(int index, std::span<const std::uint8_t> value) {
    // An empty blob is still a blob, never NULL.
    static const std::uint8_t kEmpty = 0;
    sqlite3_bind_blob(m_stmt, index, value.empty() ? &kEmpty : value.data(),
                      static_cast<int>(value.size()), SQLITE_TRANSIENT);
}

void Statement::BindAt(int index, std::nullptr_t) {
    sqlite3_bind_null(m_stmt, index);
}

bool Statement::Step() {
    // Noted before it runs: a change that then fails is rolled back, and a ring too many only
    // makes a waiter look again.
    if (m_writes) {
        m_owner->NoteChanged(*m_writes);
        m_writes = nullptr;
    }
    int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    Fail(m_owner->Handle(), rc, sqlite3_sql(m_stmt));
}

void Statement::Run() {
    while (Step()) {
    }
}

bool Statement::IsNull(int column) const {
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

std::int64_t Statement::Int(int column) const {
    return sqlite3_column_int64(m_stmt, column);
}

std::string Statement::Text(int column) const {
    auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    if (!text)
        return {};
    return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column)));
}

std::optional<std::string> Statement::OptText(int column) const {
    if (IsNull(column))
        return std::nullopt;
    return Text(column);
}

Blob Statement::Bytes(int column) const {
    auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(m_stmt, column));
    int size = sqlite3_column_bytes(m_stmt, column);
    if (!data || size <= 0)
        return {};
    return Blob(data, data + size);
}

Db::Db(const std::string& file, bool create) {
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    int rc = sqlite3_open_v2(file.c_str(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        std::string message = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc);
        sqlite3_close(m_db);
        m_db = nullptr;
        throw WorldError("cannot open the world database " + file + ": " + message, rc);
    }
    sqlite3_busy_handler(m_db, &Db::WaitWhileBusy, this);
    sqlite3_set_authorizer(m_db, &Db::Authorize, this);
    Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;");
    m_file = file;
    sqlite3_wal_hook(m_db, RequestCheckpoint, &m_file);
}

Db::~Db() {
    for (auto& [sql, cached] : m_cache)
        sqlite3_finalize(cached->stmt);
    for (auto& cached : m_overflow)
        sqlite3_finalize(cached->stmt);
    sqlite3_close(m_db);
}

void Db::Exec(std::string_view sql) {
    std::string text(sql);
    char* error = nullptr;
    int rc = sqlite3_exec(m_db, text.c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        std::string message = error ? error : sqlite3_errstr(rc);
        sqlite3_free(error);
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
            throw WorldBusy("the world database stayed locked: " + message, rc);
        throw WorldError("world database: " + message + " in: " + text.substr(0, 200), rc);
    }
}

// Changes are short, so a lock held by another process is usually free again within a
// millisecond: look often at first, then less often, and give up after kBusyTimeoutMs. (SQLite's
// own timeout sleeps for up to 100 ms at a time, which a short change then waits out in full.)
int Db::WaitWhileBusy(void* self, int attempt) {
    auto* db = static_cast<Db*>(self);
    auto now = std::chrono::steady_clock::now();
    if (attempt == 0)
        db->m_busySince = now;
    if (now - db->m_busySince >= std::chrono::milliseconds(kBusyTimeoutMs))
        return 0;
    std::this_thread::sleep_for(attempt < 20    ? std::chrono::microseconds(100)
                                : attempt < 100 ? std::chrono::microseconds(500)
                                                : std::chrono::microseconds(2000));
    return 1;
}

// Statements are compiled once and cached, so the tables each one writes are noted here.
int Db::Authorize(void* self, int action, const char* table, const char*, const char* database,
                  const char*) {
    if ((action != SQLITE_INSERT && action != SQLITE_UPDATE && action != SQLITE_DELETE) || !table ||
        (database && std::string_view(database) != "main"))
        return SQLITE_OK;
    auto* db = static_cast<Db*>(self);
    std::vector<std::string>& into = db->m_compiling ? *db->m_compiling : db->m_changedTables;
    if (std::find(into.begin(), into.end(), table) == into.end())
        into.emplace_back(table);
    return SQLITE_OK;
}

void Db::NoteChanged(const std::vector<std::string>& tables) {
    for (const std::string& table : tables)
        if (std::find(m_changedTables.begin(), m_changedTables.end(), table) ==
            m_changedTables.end())
            m_changedTables.push_back(table);
}

Db::Cached Db::Compile(std::string_view sql) {
    Cached cached{std::string(sql), nullptr, false, {}};
    m_compiling = &cached.writes;
    int rc =
        sqlite3_prepare_v2(m_db, sql.data(), static_cast<int>(sql.size()), &cached.stmt, nullptr);
    m_compiling = nullptr;
    if (rc != SQLITE_OK)
        Fail(m_db, rc, sql);
    return cached;
}

Statement Db::Prepare(std::string_view sql) {
    auto& slot = m_cache[std::string(sql)];
    if (!slot)
        slot = std::make_unique<Cached>(Compile(sql));
    Cached* cached = slot.get();
    if (cached->inUse) {
        // The same statement is already stepping further up the stack: use another copy.
        cached = nullptr;
        for (auto& spare : m_overflow)
            if (!spare->inUse && spare->sql == sql)
                cached = spare.get();
        if (!cached) {
            m_overflow.push_back(std::make_unique<Cached>(Compile(sql)));
            cached = m_overflow.back().get();
        }
    }
    cached->inUse = true;
    return Statement(this, cached->stmt, &cached->inUse,
                     cached->writes.empty() ? nullptr : &cached->writes);
}

void Db::Control(std::string_view sql) {
    Prepare(sql).Run();
}

std::int64_t Db::LastInsertId() const {
    return sqlite3_last_insert_rowid(m_db);
}

int Db::Changes() const {
    return sqlite3_changes(m_db);
}

}  // namespace vl::world

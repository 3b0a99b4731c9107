// A connection to the world database, with prepared statements bound from C++ values.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace vl::world {

// A failure of the world itself (database or file tree), never a platform result code.
class WorldError : public std::runtime_error {
public:
    explicit WorldError(const std::string& what, int sqliteCode = 0)
        : std::runtime_error(what), m_sqliteCode(sqliteCode) {}
    int SqliteCode() const { return m_sqliteCode; }

private:
    int m_sqliteCode;
};

// The database stayed locked by other processes longer than the bounded wait.
class WorldBusy : public WorldError {
public:
    using WorldError::WorldError;
};

using Blob = std::vector<std::uint8_t>;

class Db;

class Statement {
public:
    // writes: the tables the statement changes, noted on the connection when it runs.
    Statement(Db* owner, sqlite3_stmt* stmt, bool* inUse,
              const std::vector<std::string>* writes = nullptr);
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&&) = delete;
    ~Statement();

    void BindAt(int index, std::int64_t value);
    void BindAt(int index, std::string_view value);
    void BindAt(int index, std::span<const std::uint8_t> value);
    void BindAt(int index, std::nullptr_t);
    void BindAt(int index, const char* value) { BindAt(index, std::string_view(value)); }
    void BindAt(int index, const std::string& value) { BindAt(index, std::string_view(value)); }
    void BindAt(int index, const Blob& value) {
        BindAt(index, std::span<const std::uint8_t>(value));
    }
    void BindAt(int index, bool value) { BindAt(index, std::int64_t{value ? 1 : 0}); }
    template <typename T>
    requires std::is_integral_v<T>
    void BindAt(int index, T value) { BindAt(index, static_cast<std::int64_t>(value)); }
    template <typename T>
    void BindAt(int index, const std::optional<T>& value) {
        if (value)
            BindAt(index, *value);
        else
            BindAt(index, nullptr);
    }

    // Advances to the next row; false when there is none.
    bool Step();
    // Runs a statement that returns no rows.
    void Run();

    bool IsNull(int column) const;
    std::int64_t Int(int column) const;
    std::string Text(int column) const;
    std::optional<std::string> OptText(int column) const;
    Blob Bytes(int column) const;

private:
    Db* m_owner;
    sqlite3_stmt* m_stmt;
    bool* m_inUse;
    const std::vector<std::string>* m_writes;
};

class Db {
public:
    explicit Db(const std::string& file, bool create = false);
    ~Db();
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    // Runs one or more statements without parameters or results.
    void Exec(std::string_view sql);
    // Runs one statement without parameters or results, prepared once (transaction control).
    void Control(std::string_view sql);

    template <typename... Args>
    Statement Query(std::string_view sql, const Args&... args) {
        Statement statement = Prepare(sql);
        int index = 1;
        (statement.BindAt(index++, args), ...);
        return statement;
    }
    template <typename... Args>
    void Run(std::string_view sql, const Args&... args) {
        Query(sql, args...).Run();
    }
    template <typename... Args>
    std::optional<std::int64_t> QueryInt(std::string_view sql, const Args&... args) {
        Statement statement = Query(sql, args...);
        if (!statement.Step() || statement.IsNull(0))
            return std::nullopt;
        return statement.Int(0);
    }

    std::int64_t LastInsertId() const;
    int Changes() const;
    sqlite3* Handle() const { return m_db; }

    // Transaction nesting on this connection; managed by World.
    int m_depth = 0;
    bool m_writing = false;
    // Fault-rule calls counted in the open transaction, with the depth that counted them: a
    // call stays counted even when the change that met the fault is rolled back.
    std::vector<std::pair<int, std::int64_t>> m_faultCalls;

    // The tables written since the last commit or rollback; World rings their bells once the
    // change is committed.
    const std::vector<std::string>& ChangedTables() const { return m_changedTables; }
    void ForgetChangedTables() { m_changedTables.clear(); }
    void NoteChanged(const std::vector<std::string>& tables);

private:
    struct Cached {
        std::string sql;
        sqlite3_stmt* stmt = nullptr;
        bool inUse = false;
        std::vector<std::string> writes;
    };
    Statement Prepare(std::string_view sql);
    Cached Compile(std::string_view sql);
    static int WaitWhileBusy(void* self, int attempt);
    static int Authorize(void* self, int action, const char* table, const char*,
                         const char* database, const char*);

    sqlite3* m_db = nullptr;
    std::chrono::steady_clock::time_point m_busySince;
    std::vector<std::string> m_changedTables;
    // Where the authorizer notes the tables a statement writes while it is compiled; the
    // changed tables themselves for statements that run at once (Exec, a recompile).
    std::vector<std::string>* m_compiling = nullptr;
    std::string m_file;
    std::unordered_map<std::string, std::unique_ptr<Cached>> m_cache;
    std::vector<std::unique_ptr<Cached>> m_overflow;
};

}  // namespace vl::world

// World operations per second next to bare SQLite writes of the same size, in one run.
#include "win32/files.h"
#include "win32/handles.h"
#include "win32/registry.h"
#include "world/builder.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

namespace {

constexpr int kOperations = 2000;
constexpr std::size_t kValueBytes = 64;
constexpr int kFullFolder = 20000;

// Passes 0 to count - 1 to operation, so that each call can form a name of its own. Only the loop
// is timed: 2000 operations in half a second give 4000. Setup belongs before the call and cleanup
// after it.
double OperationsPerSecond(int count, const std::function<void(int)>& operation) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i)
        operation(i);
    std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return count / elapsed.count();
}

// The baseline: one row of the same size per transaction, in a database of its own.
double BareSqliteWrites(const std::filesystem::path& file) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db,
                 "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                 "CREATE TABLE t (name TEXT PRIMARY KEY, value BLOB)",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO t (name, value) VALUES (?, ?)", -1, &insert,
                       nullptr);
    std::string value(kValueBytes, 'v');
    double rate = OperationsPerSecond(kOperations, [&](int i) {
        std::string name = "Value" + std::to_string(i);
        // Begin and commit belong to the timed operation. One transaction around the whole loop
        // would spread the commit over 2000 rows and make the baseline look far faster.
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        // SQLITE_TRANSIENT makes SQLite take its own copy, so the binding does not depend on name,
        // which dies with this call.
        sqlite3_bind_text(insert, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_blob(insert, 2, value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT);
        sqlite3_step(insert);
        // A statement that has been stepped must be reset before the next call can bind new values
        // to it.
        sqlite3_reset(insert);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    });
    // Finalized first, since sqlite3_close refuses to close a connection that still has a prepared
    // statement.
    sqlite3_finalize(insert);
    sqlite3_close(db);
    return rate;
}

double RegistryWrites() {
    HKEY key = nullptr;
    RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Bench", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                   &key, nullptr);
    // One byte short because the terminator is stored too: 63 characters and the null make the 64
    // bytes that the baseline writes per row.
    std::string value(kValueBytes - 1, 'v');
    double rate = OperationsPerSecond(kOperations, [&](int i) {
        std::string name = "Value" + std::to_string(i);
        RegSetValueEx(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                      static_cast<DWORD>(value.size() + 1));
    });
    RegCloseKey(key);
    return rate;
}

// New files in a folder that already holds present files, so that a cost growing with the
// folder shows. A new name means a lookup of its case variants.
double FileCreates(const char* folder, int present) {
    CreateDirectory(folder, nullptr);
    std::string content(kValueBytes, 'f');
    // The filler files are made before the clock starts, so their cost stays out of the rate.
    // Their names begin with "present" and the timed ones with "file", so the two sets never
    // collide.
    for (int i = 0; i < present; ++i) {
        std::string path = std::string(folder) + "\\present" + std::to_string(i) + ".txt";
        CloseHandle(CreateFile(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
    }
    return OperationsPerSecond(kOperations, [&](int i) {
        std::string path = std::string(folder) + "\\file" + std::to_string(i) + ".txt";
        HANDLE file = CreateFile(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written = 0;
        WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
        CloseHandle(file);
    });
}

// The ratio says how many times slower than the baseline the operation is: 20000 bare writes
// against 5000 operations per second print 4.00.
void Report(const char* what, double rate, double baseline) {
    std::printf("%-34s %10.0f ops/s   bare SQLite %10.0f ops/s   ratio %.2f\n", what, rate,
                baseline, baseline / rate);
}

}  // namespace

int main() {
    vl::world::TemporaryWorld world;
    world.Builder().Site("East").Server("EXSRV1", "East").DefaultMachine("EXSRV1");
    // Measured once, so that the three reports below are set against the same figure.
    double baseline = BareSqliteWrites(world.Folder() / "bare.db");
    std::printf("%d operations of %zu bytes each, one transaction each\n", kOperations,
                kValueBytes);
    Report("registry writes (RegSetValueEx)", RegistryWrites(), baseline);
    Report("file creates (CreateFile, WriteFile)", FileCreates("C:\\bench", 0), baseline);
    Report("file creates, folder of 20000 files", FileCreates("C:\\full", kFullFolder), baseline);
    return 0;
}

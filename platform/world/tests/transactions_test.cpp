/*
 * Exercises the world's transactions from one thread, from several threads and from several
 * processes, and judges each by the rows left in a scratch table. A change that throws, or whose
 * process is killed, must leave no row; changes that finish must all be counted. The process tests
 * start world_test_child in one of its modes, and that program writes to the same table, so the
 * table's name and columns must agree in both places.
 */
#include "world/programs.h"
#include "world_fixture.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <thread>

namespace vl::world {
namespace {

class Transactions : public testing::WorldTest {
protected:
    // The base class creates the temporary world, so it has to run before the table can be added
    // to it.
    void SetUp() override {
        WorldTest::SetUp();
        world().Write([](Db& db) {
            db.Exec("CREATE TABLE test_rows (id INTEGER PRIMARY KEY, value INTEGER)");
        });
    }
    std::int64_t RowCount() {
        // The fallback of -1 equals no count a test expects, so a query without a result fails the
        // test instead of passing for an empty table.
        return world().Read(
            [](Db& db) { return db.QueryInt("SELECT count(*) FROM test_rows").value_or(-1); });
    }
};

TEST_F(Transactions, AnExceptionRollsBackTheWholeChange) {
    EXPECT_THROW(world().Write([](Db& db) {
        db.Run("INSERT INTO test_rows (value) VALUES (1)");
        throw std::runtime_error("stop");
    }),
                 std::runtime_error);
    EXPECT_EQ(RowCount(), 0);
}

TEST_F(Transactions, AFailedNestedChangeRollsBackOnlyItself) {
    world().Write([&](Db& db) {
        db.Run("INSERT INTO test_rows (value) VALUES (1)");
        // The inner exception is caught here, inside the outer change, so the outer one still
        // commits. One row must remain: 0 would mean the inner failure undid everything, 2 that it
        // undid nothing.
        EXPECT_THROW(world().Write([](Db& inner) {
            inner.Run("INSERT INTO test_rows (value) VALUES (2)");
            throw std::runtime_error("inner");
        }),
                     std::runtime_error);
    });
    EXPECT_EQ(RowCount(), 1);
}

TEST_F(Transactions, AChangeInsideAReadIsRefused) {
    // The inner change is empty, so it is the attempt to write during a read that must throw, not
    // any statement.
    EXPECT_THROW(world().Read([&](Db&) { world().Write([](Db&) {}); }), WorldError);
}

TEST_F(Transactions, ThreadsOfOneProcessChangeTheWorldTogether) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i)
                world().Write([](Db& db) { db.Run("INSERT INTO test_rows (value) VALUES (1)"); });
        });
    for (auto& thread : threads)
        thread.join();
    // Four threads with 50 changes each: a lost or failed insert shows as a count below 200.
    EXPECT_EQ(RowCount(), 200);
}

TEST_F(Transactions, ALongRunOfChangesIsCopiedBackFromTheLog) {
    // Each change writes at least one page of its own to the write-ahead log; the database file
    // itself grows only when the log is copied back.
    constexpr int kChanges = 1500;
    constexpr std::uintmax_t kRowBytes = 4000;
    // SQLite keeps a blob as it is even in an INTEGER column, so each row really takes up 4000
    // bytes.
    Blob row(kRowBytes, 0x5A);
    for (int i = 0; i < kChanges; ++i)
        world().Write([&](Db& db) { db.Run("INSERT INTO test_rows (value) VALUES (?)", row); });
    std::filesystem::path file = world().Folder() / "world.db";
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The test never asks for the copy, so it polls the file's size for up to 30 seconds. The
    // target is 1500 * 4000 = 6,000,000 bytes, which the file cannot reach while the rows are only
    // in the log.
    while (std::filesystem::file_size(file) < kChanges * kRowBytes &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(std::filesystem::file_size(file), kChanges * kRowBytes);
    EXPECT_EQ(RowCount(), kChanges);
}

TEST_F(Transactions, SeveralProcessesChangeOneWorldAtOnce) {
    std::vector<Spawned> children;
    for (int i = 0; i < 3; ++i) {
        SpawnRequest request;
        request.hostProgram = HelperProgram("world_test_child");
        request.arguments = {"insert-many", "100"};
        request.machine = "WKS1";
        request.account = "ACME\\jdoe";
        children.push_back(SpawnProgram(request));
    }
    // These inserts run while the children may be making theirs, so the processes compete for the
    // write lock.
    for (int i = 0; i < 100; ++i)
        world().Write([](Db& db) { db.Run("INSERT INTO test_rows (value) VALUES (7)"); });
    // All children must have ended before the count, which is then 3 * 100 of theirs plus 100 from
    // here.
    for (const auto& child : children) {
        int status = 0;
        waitpid(child.pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(RowCount(), 400);
}

// The worlds a process opened stay until its very end: a thread that still changes one while
// the process ends finds it whole. The sanitizer build reports any use of a freed world on the
// program's output, and may then hang in its leak check: the wait is bounded.
TEST_F(Transactions, AProcessMayEndWhileAnotherOfItsThreadsChangesTheWorld) {
    std::filesystem::path output = world().Folder() / "child-output.txt";
    for (int run = 0; run < 10; ++run) {
        SpawnRequest request;
        request.hostProgram = HelperProgram("world_test_child");
        request.arguments = {"end-while-changing"};
        request.machine = "WKS1";
        request.account = "ACME\\jdoe";
        request.outputFile = output;
        Spawned child = SpawnProgram(request);
        int status = 0;
        pid_t ended = 0;
        // With WNOHANG, waitpid returns 0 while the child still runs and its pid once it has
        // ended, so the loop stops at the end of the child or after 60 seconds.
        for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
             (ended = waitpid(child.pid, &status, WNOHANG)) == 0 &&
             std::chrono::steady_clock::now() < deadline;)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // A hung child is killed and reaped, but ended stays 0, which makes the checks below
        // report the hang together with the child's output.
        if (ended == 0) {
            kill(child.pid, SIGKILL);
            waitpid(child.pid, &status, 0);
        }
        std::ifstream file(output);
        std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_NE(ended, 0) << run << ": it did not end\n" << text;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << run << ": " << status;
        EXPECT_EQ(text.find("Sanitizer"), std::string::npos) << run << ":\n" << text;
        // Stops at the first failure: ten hung children would otherwise take ten minutes.
        if (HasFailure())
            break;
    }
}

TEST_F(Transactions, AProcessKilledInsideAChangeLeavesTheWorldAsBefore) {
    // Set before the fork, so that the child inherits it through execl and opens this same world.
    setenv("VL_WORLD", world().Folder().c_str(), 1);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t child = fork();
    if (child == 0) {
        dup2(fds[1], 1);
        execl(HelperProgram("world_test_child").c_str(), "world_test_child", "die-in-transaction",
              nullptr);
        // Reached only if execl failed. _exit skips the exit handlers and stream buffers that the
        // fork copied from the test program.
        _exit(127);
    }
    // With the parent's copy of the write end closed, a child that dies early gives the read below
    // an end of file instead of blocking it for good.
    close(fds[1]);
    char buffer[16] = {};
    ASSERT_GT(read(fds[0], buffer, sizeof buffer - 1), 0);  // "inside": the insert is done
    close(fds[0]);
    kill(child, SIGKILL);
    // Once the child is reaped, the system has released its file locks, so the count below does
    // not race with its death.
    waitpid(child, nullptr, 0);
    EXPECT_EQ(RowCount(), 0);
    // The world is usable at once: the dead writer's lock is gone.
    world().Write([](Db& db) { db.Run("INSERT INTO test_rows (value) VALUES (3)"); });
    EXPECT_EQ(RowCount(), 1);
}

}  // namespace
}  // namespace vl::world

// The doorbell: a commit to a watched table wakes waiters in other processes at once, nothing
// else wakes them, and a bell that goes away is watched again.
#include "world/doorbell.h"
#include "world/programs.h"
#include "world_fixture.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vl::world {
namespace {

using namespace std::chrono_literals;

// A bound for a ring that is due: never reached when the bell works.
constexpr auto kPatience = 20s;
// How long a waiter is given to show that nothing wakes it.
constexpr auto kQuiet = 300ms;

// Gives each test three empty tables: one to watch, one whose changes must stay unheard, and
// test_rows, which the helper's insert-many fills from another process.
class Doorbells : public testing::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        world().Write([](Db& db) {
            db.Exec("CREATE TABLE watched_rows (id INTEGER PRIMARY KEY, value INTEGER)");
            db.Exec("CREATE TABLE other_rows (id INTEGER PRIMARY KEY, value INTEGER)");
            db.Exec("CREATE TABLE test_rows (id INTEGER PRIMARY KEY, value INTEGER)");
        });
    }

    // The table name is joined into the SQL because a statement parameter cannot stand for a table
    // name. Called inside another Write, this becomes a nested change.
    void Insert(const char* table) {
        world().Write(
            [&](Db& db) { db.Run(std::string("INSERT INTO ") + table + " (value) VALUES (1)"); });
    }

    // A child process that waits for a ring of the table; returns once it watches.
    struct Waiter {
        pid_t pid = -1;
        // Read end of the pipe on the child's standard output; Finish closes it.
        int output = -1;
    };
    Waiter StartWaiter(const char* table) {
        // Set before the fork so that the helper inherits it and opens this test's world.
        setenv("VL_WORLD", world().Folder().c_str(), 1);
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        pid_t child = fork();
        if (child == 0) {
            dup2(fds[1], 1);
            execl(HelperProgram("world_test_child").c_str(), "world_test_child", "await-ring",
                  table, nullptr);
            // Reached only if execl fails. _exit ends the copied process without running the test
            // program's exit handlers, and Finish then reports 127.
            _exit(127);
        }
        // With the parent's write end closed, read returns 0 if the child dies before writing;
        // otherwise it would block forever.
        close(fds[1]);
        char buffer[16] = {};
        // Blocks until the child reports that it is watching, so a commit made after StartWaiter
        // returns cannot come too early. At most 15 of the 16 zeroed bytes are filled, which keeps
        // the text terminated.
        EXPECT_GT(read(fds[0], buffer, sizeof buffer - 1), 0) << "the waiter said nothing";
        EXPECT_EQ(std::string(buffer), "watching\n");
        return {child, fds[0]};
    }
    // The waiter's exit code: 0 once rung.
    static int Finish(const Waiter& waiter) {
        int status = 0;
        waitpid(waiter.pid, &status, 0);
        close(waiter.output);
        // Death by a signal maps to 128 plus its number, so SIGKILL gives 137 and cannot be
        // mistaken for the 0 of a rung waiter.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // Counts processor time of the calling thread alone, so time spent asleep adds nothing.
    static std::chrono::nanoseconds ThreadProcessorTime() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
    }
};

TEST_F(Doorbells, ACommitWakesEveryWaiterInOtherProcesses) {
    std::vector<Waiter> waiters;
    // All three report watching before the commit, so one ring has to reach them all.
    for (int i = 0; i < 3; ++i)
        waiters.push_back(StartWaiter("watched_rows"));
    auto committed = std::chrono::steady_clock::now();
    Insert("watched_rows");
    for (const Waiter& waiter : waiters)
        EXPECT_EQ(Finish(waiter), 0);
    // Each waiter would sleep 60 s without the ring.
    EXPECT_LT(std::chrono::steady_clock::now() - committed, kPatience);
}

TEST_F(Doorbells, AWaiterWakesForACommitOfAnotherProcess) {
    Doorbell bell;
    // Watching starts before the child does, so its commit cannot slip past unheard.
    ASSERT_TRUE(bell.Watch(world(), "test_rows"));
    SpawnRequest request;
    request.hostProgram = HelperProgram("world_test_child");
    request.arguments = {"insert-many", "1"};
    request.machine = "WKS1";
    request.account = "ACME\\jdoe";
    Spawned child = SpawnProgram(request);
    EXPECT_TRUE(bell.Wait(kPatience));
    waitpid(child.pid, nullptr, 0);
    EXPECT_EQ(world().Read([](Db& db) { return db.QueryInt("SELECT count(*) FROM test_rows"); }),
              1);
}

TEST_F(Doorbells, OnlyACommittedChangeOfAWatchedTableRings) {
    struct Case {
        const char* what;
        std::function<void()> change;
        bool rings;
    };
    // The rolled-back case throws out of Write, and End then forgets the changed tables without
    // ringing. In the nested case the insert is only a savepoint, so the bell rings when the outer
    // change commits.
    const Case cases[] = {
        {"a commit of another table", [&] { Insert("other_rows"); }, false},
        {"a read of the table",
         [&] { world().Read([](Db& db) { db.QueryInt("SELECT count(*) FROM watched_rows"); }); },
         false},
        {"a change rolled back",
         [&] {
             EXPECT_THROW(world().Write([](Db& db) {
                 db.Run("INSERT INTO watched_rows (value) VALUES (2)");
                 throw std::runtime_error("undo");
             }),
                          std::runtime_error);
         },
         false},
        {"an update",
         [&] { world().Write([](Db& db) { db.Run("UPDATE watched_rows SET value = 3"); }); }, true},
        {"a nested change", [&] { world().Write([&](Db&) { Insert("watched_rows"); }); }, true},
        {"a deletion",
         [&] { world().Write([](Db& db) { db.Run("DELETE FROM watched_rows WHERE id > 0"); }); },
         true},
    };
    // Gives the update and the deletion a row to work on. It is committed before any bell exists,
    // so no case hears it.
    Insert("watched_rows");
    for (const Case& c : cases) {
        // A new bell for each case keeps a ring left over from one case from answering the next.
        Doorbell bell;
        ASSERT_TRUE(bell.Watch(world(), "watched_rows"));
        c.change();
        // A case that should ring returns as soon as it does, so the 20 s are only a limit. The
        // three silent cases each cost the full 300 ms.
        EXPECT_EQ(bell.Wait(c.rings ? std::chrono::milliseconds(kPatience) : kQuiet), c.rings)
            << c.what;
    }
}

TEST_F(Doorbells, AWaiterWithoutARingSleeps) {
    Doorbell bell;
    ASSERT_TRUE(bell.Watch(world(), "watched_rows"));
    auto before = ThreadProcessorTime();
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(bell.Wait(500ms));
    // Elapsed time shows that the wait lasted its full term, and the processor time below shows
    // that it slept instead of polling.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 500ms);
    // A busy wait would take the whole half second.
    EXPECT_LT(ThreadProcessorTime() - before, 50ms);
}

TEST_F(Doorbells, RingsBeforeTheWaitAndInterruptionsEndItAtOnce) {
    Doorbell bell;
    ASSERT_TRUE(bell.Watch(world(), "watched_rows"));
    Insert("watched_rows");
    // Two commits before any wait: the first Wait returns at once and takes both rings, so the
    // second runs out its 300 ms and returns false.
    Insert("watched_rows");
    EXPECT_TRUE(bell.Wait(kPatience)) << "rung while nobody waited";
    EXPECT_FALSE(bell.Wait(kQuiet)) << "both rings were taken by one wait";
    // The join completes before the wait begins, so an interruption must be remembered like a
    // ring. Wait returns true for both and does not tell them apart.
    std::thread([&] { bell.Interrupt(); }).join();
    EXPECT_TRUE(bell.Wait(kPatience));
}

TEST_F(Doorbells, ABellThatWentAwayIsWatchedAgain) {
    Doorbell bell;
    ASSERT_TRUE(bell.Watch(world(), "watched_rows"));
    // Removes the watched file along with its folder. Wait returns true although nothing was
    // committed, and by then the bell exists again, so the insert further down can ring it.
    std::filesystem::remove_all(world().Folder() / "bells");
    EXPECT_TRUE(bell.Wait(kPatience)) << "the removal wakes the waiter, who must look again";
    EXPECT_TRUE(std::filesystem::exists(world().Folder() / "bells" / "watched_rows"));
    Insert("watched_rows");
    EXPECT_TRUE(bell.Wait(kPatience));
}

TEST_F(Doorbells, ADoorbellLeavesNoDescriptorBehind) {
    // The listing holds a descriptor of its own while it counts, but it does so in both counts, so
    // the comparison still holds.
    auto openDescriptors = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                             std::filesystem::directory_iterator());
    };
    auto before = openDescriptors();
    // Repeating the round makes a leak plain: one descriptor lost per bell would raise the count
    // by 20.
    for (int i = 0; i < 20; ++i) {
        Doorbell bell;
        ASSERT_TRUE(bell.Watch(world(), "watched_rows"));
        ASSERT_TRUE(bell.Watch(world(), "other_rows"));
        bell.Interrupt();
        EXPECT_TRUE(bell.Wait(kPatience));
    }
    EXPECT_EQ(openDescriptors(), before);
}

TEST_F(Doorbells, ANameThatWouldLeaveTheBellsFolderIsRefused) {
    Doorbell bell;
    // A refusal is a false return and not an exception. The list covers the empty name, both dot
    // names and names containing a separator.
    for (const char* name : {"", ".", "..", "../world.db", "a/b"})
        EXPECT_FALSE(bell.Watch(world(), name)) << name;
    EXPECT_FALSE(std::filesystem::exists(world().Folder() / "a"));
}

}  // namespace
}  // namespace vl::world

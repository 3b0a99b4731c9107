/*
 * Starts real helper processes and checks what they are given and what the world records about
 * them. A record can be found by id or by the file it holds while the program runs, so the tests
 * kill a program and look again. An ordinary child is reaped with waitpid first; a detached one is
 * not the test's child, so its end has to be polled for. The last test covers how account
 * passwords are stored and checked.
 */
#include "world/machines.h"
#include "world/programs.h"
#include "world_fixture.h"

#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace vl::world {
namespace {

class Programs : public testing::WorldTest {
protected:
    SpawnRequest Request(std::vector<std::string> arguments) {
        SpawnRequest request;
        // This is the file that really runs; program below is the Windows name the child sees as
        // VL_PROGRAM.
        request.hostProgram = HelperProgram("world_test_child");
        request.program = "C:\\TOOLS\\CHILD.EXE";
        request.arguments = std::move(arguments);
        request.machine = "EXSRV1";
        request.account = "ACME\\ExchSvc";
        return request;
    }
};

TEST_F(Programs, AProgramRunsWithItsMachineAndAccountInTheEnvironment) {
    auto request = Request({"env"});
    request.outputFile = m_world->Folder() / "child.out";
    Spawned child = SpawnProgram(request);
    // The output file is complete only once the child has ended.
    waitpid(child.pid, nullptr, 0);
    std::ifstream output(*request.outputFile);
    std::string text((std::istreambuf_iterator<char>(output)), std::istreambuf_iterator<char>());
    // The line break is part of the search, so a longer name such as EXSRV10 would not pass.
    EXPECT_NE(text.find("VL_MACHINE=EXSRV1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("VL_USER=ACME\\ExchSvc\n"), std::string::npos) << text;
    EXPECT_NE(text.find("VL_PROGRAM=C:\\TOOLS\\CHILD.EXE\n"), std::string::npos) << text;
    EXPECT_NE(text.find("VL_WORLD=" + world().Folder().string()), std::string::npos) << text;
}

TEST_F(Programs, ARunningProgramHoldsItsFileUntilItEnds) {
    Spawned child = SpawnProgram(Request({"sleep", "30"}));
    auto holder = world().Read(
        [&](Db& db) { return ProgramHoldingFile(db, HelperProgram("world_test_child")); });
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->pid, child.pid);
    EXPECT_EQ(holder->machine, "EXSRV1");
    // SIGKILL leaves the child no chance to tidy up after itself, so the lookup must work without
    // its help.
    kill(child.pid, SIGKILL);
    // Until it is reaped, a killed child keeps its process id as a zombie.
    waitpid(child.pid, nullptr, 0);
    EXPECT_FALSE(world().Read(
        [&](Db& db) { return ProgramHoldingFile(db, HelperProgram("world_test_child")); }));
}

TEST_F(Programs, ADetachedProgramIsNoChildAndOutlivesItsStarter) {
    auto request = Request({"sleep", "30"});
    request.detached = true;
    Spawned child = SpawnProgram(request);
    EXPECT_EQ(waitpid(child.pid, nullptr, WNOHANG), -1);  // not our child
    auto record = world().Read([&](Db& db) { return FindProgram(db, child.id); });
    ASSERT_TRUE(record);
    kill(child.pid, SIGKILL);
    // Allows up to 100 pauses of 20 ms, about two seconds, for the process to disappear.
    for (int i = 0; i < 100 && world().Read([&](Db& db) { return FindProgram(db, child.id); }); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(world().Read([&](Db& db) { return FindProgram(db, child.id); }));
}

TEST_F(Programs, AMissingProgramFailsToStartAndLeavesNoRecord) {
    auto request = Request({});
    request.hostProgram = m_world->Folder() / "no-such-program";
    EXPECT_THROW(SpawnProgram(request), WorldError);
    EXPECT_TRUE(world().Read([](Db& db) { return RunningPrograms(db); }).empty());
}

TEST_F(Programs, PasswordsAreKeptOnlyAsSaltedHashes) {
    // Gives a second account the password that jdoe already has, so equal hashes would show a
    // missing salt.
    world().Write([](Db& db) { AddAccount(db, {"ACME", "other", ""}, "secret"); });
    auto [first, second] = world().Read([](Db& db) {
        auto hashOf = [&](const char* name) {
            auto row = db.Query("SELECT password_hash FROM accounts WHERE name = ?", name);
            row.Step();
            return row.Bytes(0);
        };
        return std::make_pair(hashOf("jdoe"), hashOf("other"));
    });
    EXPECT_NE(first, second);  // the same password, salted differently
    std::string stored(first.begin(), first.end());
    EXPECT_EQ(stored.find("secret"), std::string::npos);
    world().Read([](Db& db) {
        // Domain and account names ignore case, but the password does not. An unknown account is a
        // plain false, not an error.
        EXPECT_TRUE(CheckPassword(db, "acme", "JDOE", "secret"));
        EXPECT_FALSE(CheckPassword(db, "ACME", "jdoe", "Secret"));
        EXPECT_FALSE(CheckPassword(db, "ACME", "nobody", "secret"));
    });
}

}  // namespace
}  // namespace vl::world

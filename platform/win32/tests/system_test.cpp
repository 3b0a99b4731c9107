/*
 * Checks the computer name, user name and version queries as a process on a simulated machine sees
 * them. The fixture builds a fresh world for each test, with an NT server as the default machine
 * and a Windows 95 workstation beside it. Tests ask as the server or put a ScopedIdentity in place
 * to ask from elsewhere, then check the result together with the size, record or last error left
 * behind.
 */
#include "win32/system.h"

#include "win32/errors.h"
#include "win32/last_error.h"

#include <world/builder.h>
#include <world/faults.h>
#include <world/identity.h>
#include <world/world.h>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

namespace {

class SystemInformation : public ::testing::Test {
protected:
    void SetUp() override {
        m_world.emplace();
        m_world->Builder()
            .Site("East")
            .Server("EXSRV1", "East")
            .Workstation("WKS95", vl::world::Platform::Win95)
            .DefaultMachine("EXSRV1");
    }
    void TearDown() override { m_world.reset(); }

    std::optional<vl::world::TemporaryWorld> m_world;
};

TEST_F(SystemInformation, TheComputerNameIsTheCurrentMachinesAndNeedsRoomForItsTerminator) {
    // The size comes back without the terminator on success and with it on failure. EXSRV1 has 6
    // characters, so 7 is the smallest size that works and returns 6, while 6 fails and returns
    // the 7 needed.
    struct Case {
        DWORD size;
        BOOL result;
        DWORD sizeAfter;
    } cases[] = {{256, TRUE, 6}, {7, TRUE, 6}, {6, FALSE, 7}, {0, FALSE, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        char name[256];
        // Filled with non-zero bytes, so the comparison below holds only if the call writes the
        // terminator itself.
        std::memset(name, 'x', sizeof name);
        DWORD size = c.size;
        SetLastError(0);
        EXPECT_EQ(GetComputerName(name, &size), c.result);
        EXPECT_EQ(size, c.sizeAfter);
        if (c.result)
            EXPECT_STREQ(name, "EXSRV1");
        else
            EXPECT_EQ(GetLastError(), ERROR_BUFFER_OVERFLOW);
    }
    vl::world::ScopedIdentity elsewhere("WKS95", "ACME\\jdoe");
    char name[256];
    DWORD size = sizeof name;
    ASSERT_TRUE(GetComputerName(name, &size));
    EXPECT_STREQ(name, "WKS95");
}

TEST_F(SystemInformation, TheUserNameIsTheAccountWithoutItsDomainAndCountsItsTerminator) {
    vl::world::ScopedIdentity asJohn("EXSRV1", "ACME\\jdoe");
    // Here the size counts the terminator in both outcomes: jdoe has 4 characters, so 5 is
    // reported on success and on failure.
    struct Case {
        DWORD size;
        BOOL result;
        DWORD sizeAfter;
    } cases[] = {{256, TRUE, 5}, {5, TRUE, 5}, {4, FALSE, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        char name[256] = {};
        DWORD size = c.size;
        EXPECT_EQ(GetUserName(name, &size), c.result);
        EXPECT_EQ(size, c.sizeAfter);
        if (c.result)
            EXPECT_STREQ(name, "jdoe");
        else
            EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    }
}

TEST_F(SystemInformation, TheVersionIsThatOfTheMachinesPlatform) {
    // The Windows 95 build number repeats the version in its high word: 0x0400 is 4.0, and the low
    // word 0x03B6 is 950.
    struct Case {
        const char* machine;
        DWORD platform;
        DWORD build;
    } cases[] = {{"EXSRV1", VER_PLATFORM_WIN32_NT, 1381},
                 {"WKS95", VER_PLATFORM_WIN32_WINDOWS, 0x040003B6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.machine);
        vl::world::ScopedIdentity on(c.machine, "ACME\\jdoe");
        OSVERSIONINFO info{};
        info.dwOSVersionInfoSize = sizeof info;
        ASSERT_TRUE(GetVersionEx(&info));
        EXPECT_EQ(info.dwPlatformId, c.platform);
        EXPECT_EQ(info.dwMajorVersion, 4u);
        EXPECT_EQ(info.dwMinorVersion, 0u);
        EXPECT_EQ(info.dwBuildNumber, c.build);
    }
}

TEST_F(SystemInformation, AVersionRecordThatIsTooSmallIsRefused) {
    OSVERSIONINFO info{};
    // One byte short is enough to be refused. The record starts zeroed, so a platform of 0
    // afterwards shows that it was not filled in.
    info.dwOSVersionInfoSize = sizeof info - 1;
    SetLastError(0);
    EXPECT_FALSE(GetVersionEx(&info));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(info.dwPlatformId, 0u);
}

TEST_F(SystemInformation, FaultRulesMakeTheQueriesFail) {
    vl::world::World::Current().Write([](vl::world::Db& db) {
        for (const char* operation : {"GetComputerName", "GetVersionEx"}) {
            vl::world::FaultRule rule;
            rule.operation = operation;
            rule.machine = "EXSRV1";
            rule.code = ERROR_NOT_ENOUGH_MEMORY;
            vl::world::AddFaultRule(db, rule);
        }
    });
    char name[256];
    DWORD size = sizeof name;
    SetLastError(0);
    EXPECT_FALSE(GetComputerName(name, &size));
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    OSVERSIONINFO info{};
    info.dwOSVersionInfoSize = sizeof info;
    SetLastError(0);
    EXPECT_FALSE(GetVersionEx(&info));
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    vl::world::ScopedIdentity elsewhere("WKS95", "ACME\\jdoe");
    EXPECT_TRUE(GetVersionEx(&info));  // the rules name the other machine
}

}  // namespace

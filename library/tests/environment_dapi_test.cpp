// The service's directory session in its messaging environment.
#include "library/environment.h"

#include "environment_world.h"

#include <dapi/dapi.h>
#include <dapi/dapi_allocations.h>
#include <world/identity.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace vl::library {
namespace {

// The container that sessions start in when a test names one; relative object names are then taken
// under it.
constexpr const char* kEast = "/o=Acme/ou=East";

// Adds a mailbox, wlee, that lives in the West site alone, so a relative name tells which site's
// container a session started in. It also checks that each test gives back the directory memory it
// took.
class DirectorySession : public testing::EnvironmentWorld {
protected:
    void SetUp() override {
        EnvironmentWorld::SetUp();
        m_organization->Site("West").Server("EXSRV3", "West");
        m_organization->Mailbox(
            {.site = "West", .alias = "wlee", .displayName = "Wei Lee", .server = "EXSRV3"});
        // Counted after the world is built, so the check in TearDown compares against what existed
        // before the test body and not against zero.
        m_allocations = dapi::LiveAllocations();
    }
    void TearDown() override {
        // The environments are locals of the test bodies and have ended by now, so an event or
        // entry they failed to free shows up as a higher count.
        EXPECT_EQ(dapi::LiveAllocations(), m_allocations);
        EnvironmentWorld::TearDown();
    }

    // The code of reading the object through the session, 0 when it could be read.
    static std::uint32_t ReadCode(DAPI_HANDLE session, const char* name) {
        // All three pointers start as null because the frees below run whatever the outcome: a
        // successful read gives no event.
        PDAPI_ENTRY values = nullptr;
        PDAPI_ENTRY names = nullptr;
        PDAPI_EVENT event = DAPIRead(session, 0, name, nullptr, &values, &names);
        // The code is copied out before the event that holds it is freed.
        std::uint32_t code = event ? event->dwDAPIError : 0;
        DAPIFreeMemory(event);
        DAPIFreeMemory(values);
        DAPIFreeMemory(names);
        return code;
    }

    std::size_t m_allocations = 0;
};

TEST_F(DirectorySession, StartsOnTheNamedServerAndContainerAndEndsWithTheObject) {
    DAPI_HANDLE session = nullptr;
    {
        CEnvironment environment;
        ASSERT_TRUE(environment.InitializeDapi("EXSRV2", kEast)) << environment.GetErrorText();
        session = environment.GetDapiSession();
        ASSERT_NE(session, nullptr);
        EXPECT_EQ(ReadCode(session, "/o=Acme/ou=West/cn=Recipients/cn=wlee"), 0u);
        EXPECT_EQ(environment.GetErrorText(), "");
    }
    // Only the handle's value outlives the block. The same read that gave 0 inside it now gives an
    // error code, which shows that the destructor ended the session.
    EXPECT_EQ(ReadCode(session, "/o=Acme/ou=West/cn=Recipients/cn=wlee"), 0xC00000A4u);
}

TEST_F(DirectorySession, WithoutNamesTheLocalServerAndItsSiteAreTaken) {
    const char* relative = "/cn=Recipients/cn=wlee";
    {
        // With both names empty the machine decides. On EXSRV3 the session starts in West, so the
        // relative name leads to wlee.
        world::ScopedIdentity onWest("EXSRV3", "ACME\\jdoe");
        CEnvironment environment;
        ASSERT_TRUE(environment.InitializeDapi("", "")) << environment.GetErrorText();
        EXPECT_EQ(ReadCode(environment.GetDapiSession(), relative), 0u);
    }
    CEnvironment onEast;
    ASSERT_TRUE(onEast.InitializeDapi("", ""));
    // The default identity leads to East, where the same relative name matches nothing.
    EXPECT_EQ(ReadCode(onEast.GetDapiSession(), relative), 0xC000009Fu);
}

TEST_F(DirectorySession, AStartFailureGivesTheMapiTextOfTheEventCode) {
    struct Case {
        const char* what;
        const char* server;
        const char* container;
        bool fault;
        // The event code as it appears in the text: lowercase hexadecimal without a prefix, the
        // form MapiErrorText gives.
        const char* code;
    } cases[] = {
        {"unknown server", "EXSRV9", kEast, false, "c00000a1"},
        {"unknown container", "EXSRV1", "/o=Acme/ou=North", false, "c00000a0"},
        {"fault rule", "EXSRV1", kEast, true, "c0000001"},
    };
    for (const Case& c : cases) {
        // The fault is added only when its own case comes up, so the two cases before it fail
        // because of their names and not because of the rule.
        if (c.fault)
            AddFault({.operation = "DAPIStart", .code = 0xC0000001});
        CEnvironment environment;
        EXPECT_FALSE(environment.InitializeDapi(c.server, c.container)) << c.what;
        EXPECT_EQ(environment.GetErrorText(), std::string("Could not initialize DAPI.\n") +
                                                  "An unknown problem occurred. (" + c.code + ")")
            << c.what;
        EXPECT_EQ(environment.GetDapiSession(), nullptr);
    }
}

TEST_F(DirectorySession, ASecondStartKeepsTheSessionAlreadyHeld) {
    CEnvironment environment;
    ASSERT_TRUE(environment.InitializeDapi("EXSRV1", kEast));
    DAPI_HANDLE session = environment.GetDapiSession();
    // Another DAPIStart would now fail, so the success below means that none was made and that the
    // new server and container names had no effect.
    AddFault({.operation = "DAPIStart", .code = 0xC0000001});
    EXPECT_TRUE(environment.InitializeDapi("EXSRV2", ""));
    EXPECT_EQ(environment.GetDapiSession(), session);
    // An equal handle alone would not show that the session is still open; a read through it does.
    EXPECT_EQ(ReadCode(session, "/cn=Recipients"), 0u);
}

}  // namespace
}  // namespace vl::library

/*
 * Checks how sessions are started, used and ended, how a server is found when none is named, and
 * how results are freed. No session is open when a test begins; a test starts one through the
 * fixture or calls DAPIStart itself. The machine the caller runs on matters here: ScopedIdentity
 * switches it for a scope, and SetLocalServer records which server a workstation uses. Failures
 * come back as events whose first substitution usually names what was not found.
 */
#include "dapi_fixture.h"

#include <world/identity.h>
#include <world/machines.h>

namespace vl::dapi::testing {
namespace {

using namespace vl::directory;

class Sessions : public DapiTest {};

TEST_F(Sessions, StartWithAServerAndContainerGivesASessionThatEndClears) {
    // The container is spelled in another case than the stored /o=Acme/ou=East and is still found.
    EventPtr event = Start("EXSRV1", "/O=acme/OU=east");
    EXPECT_FALSE(event) << CodeOf(event);
    ASSERT_NE(m_session, nullptr);
    // DAPIEnd takes the address of the handle so that it can null it; TearDown then has nothing
    // left to end.
    DAPIEnd(&m_session);
    EXPECT_EQ(m_session, nullptr);
}

TEST_F(Sessions, StartRefusesWhatDoesNotExist) {
    struct Case {
        const char* server;
        const char* container;
        std::uint32_t code;
        const char* subst;
    };
    // The expected substitution is the name that could not be found: the container in the first
    // row, the server in the other two.
    const Case cases[] = {
        {"EXSRV1", "/o=Acme/ou=North", kContainerNotFound, "/o=Acme/ou=North"},
        {"EXSRV9", "/o=Acme/ou=East", kServerNotFound, "EXSRV9"},
        // A workstation is no directory server.
        {"ADMIN1", nullptr, kServerNotFound, "ADMIN1"},
    };
    for (const Case& c : cases) {
        EventPtr event = Start(c.server, c.container);
        EXPECT_EQ(CodeOf(event), c.code) << c.server;
        EXPECT_EQ(SubstOf(event, 0), c.subst);
        EXPECT_EQ(event ? event->uiEventType : 0u, 1u);
        // A refused start leaves the handle null, so the next case can use m_session again.
        EXPECT_EQ(m_session, nullptr);
    }
}

TEST_F(Sessions, StartChecksItsParameterBlock) {
    DAPI_PARMS parms{};
    parms.dwDAPISignature = 0x12345678;
    EventPtr event(DAPIStart(&m_session, &parms));
    EXPECT_EQ(CodeOf(event), kInvalidParameter);
    // A bad parameter block is reported with the name of the call, as there is no object to name.
    EXPECT_EQ(SubstOf(event, 0), "DAPIStart");
    EXPECT_EQ(m_session, nullptr);
}

TEST_F(Sessions, StartFailsWithTheCodeOfAFaultRule) {
    AddFault("DAPIStart", 0xC0000001);
    EventPtr event = Start();
    EXPECT_EQ(CodeOf(event), 0xC0000001u);
    // An injected fault brings just its code, without the substitutions that real refusals have.
    EXPECT_EQ(event->unSubst, 0u);
    EXPECT_EQ(m_session, nullptr);
}

TEST_F(Sessions, AnUnreachableServerCannotBeStartedOrUsed) {
    // Has to come before the fault rule, which would make this start fail as well.
    ASSERT_FALSE(Start());
    AddFault("Reach", 53, "EXSRV1");
    EntryPtr values;
    EntryPtr names;
    // The rule's own code 53 isn't passed on; an unreachable server is reported as
    // kServerUnreachable.
    EXPECT_EQ(CodeOf(Read(kJdoe, values, names)), kServerUnreachable);
    // A separate handle keeps m_session intact, so that TearDown can still end the first session.
    DAPI_HANDLE second = nullptr;
    DAPI_PARMS parms{DAPI_SIGNATURE, 0, "EXSRV1", nullptr, nullptr, nullptr, nullptr, nullptr};
    EventPtr event(DAPIStart(&second, &parms));
    EXPECT_EQ(CodeOf(event), kServerUnreachable);
    EXPECT_EQ(SubstOf(event, 0), "EXSRV1");
}

TEST_F(Sessions, WithoutNamesTheSessionIsOnTheLocalServerAndItsSite) {
    // Until the end of the test the calls run on EXSRV2, itself a directory server, so with no
    // names given the session lands there and in its site West.
    vl::world::ScopedIdentity onWest("EXSRV2", "ACME\\ExchSvc");
    DAPI_PARMS parms{DAPI_SIGNATURE, 0x00800020, nullptr, nullptr,
                     nullptr,        nullptr,    nullptr, nullptr};
    ASSERT_FALSE(EventPtr(DAPIStart(&m_session, &parms)));
    // Relative names are below the session's container, the server's site.
    EntryPtr values;
    EntryPtr names;
    // Resolves to /o=Acme/ou=West/cn=Configuration/cn=Servers/cn=EXSRV2; below East there would be
    // no such server.
    EXPECT_FALSE(Read("/cn=Configuration/cn=Servers/cn=EXSRV2", values, names));
}

TEST_F(Sessions, CallsOnAnEndedSessionFail) {
    ASSERT_FALSE(Start());
    // Copied first, because DAPIEnd nulls m_session and the stale value is what the test needs.
    DAPI_HANDLE ended = m_session;
    DAPIEnd(&m_session);
    PDAPI_ENTRY values = nullptr;
    PDAPI_ENTRY names = nullptr;
    EventPtr event(DAPIRead(ended, 0, kJdoe, nullptr, &values, &names));
    EXPECT_EQ(CodeOf(event), kInvalidSession);
    EXPECT_EQ(values, nullptr);
    EXPECT_EQ(names, nullptr);
    DAPIEnd(&ended);  // ending twice does nothing
    EXPECT_EQ(ended, nullptr);
}

TEST_F(Sessions, SiteInformationNamesServerSiteAndOrganization) {
    struct Case {
        const char* asked;
        const char* machine;
        const char* server;
        const char* site;
    };
    // A named server is matched without regard to case and may carry two leading backslashes. Null
    // and the empty string both mean the local server: the machine itself if it is a server,
    // otherwise the one set for the workstation.
    const Case cases[] = {
        {"exsrv2", "ADMIN1", "EXSRV2", "West"},
        {"\\\\EXSRV1", "ADMIN1", "EXSRV1", "East"},
        {nullptr, "EXSRV2", "EXSRV2", "West"},
        // A workstation asks the server it was set up with, not the directory's first one.
        {"", "ADMIN1", "EXSRV2", "West"},
        {nullptr, "ADMIN1", "EXSRV2", "West"},
    };
    // Set in lower case, yet the results below give the stored spelling EXSRV2.
    World().Write([](vl::world::Db& db) { directory::SetLocalServer(db, "ADMIN1", "exsrv2"); });
    for (const Case& c : cases) {
        vl::world::ScopedIdentity on(c.machine, "ACME\\Administrator");
        PDAPI_SITE_INFO raw = nullptr;
        EventPtr event(DAPIGetSiteInfo(0, c.asked, &raw));
        // Takes ownership before the fatal checks, so an early return still frees the result.
        SiteInfoPtr info(raw);
        ASSERT_FALSE(event) << CodeOf(event);
        ASSERT_TRUE(info);
        EXPECT_STREQ(info->pszDSA, c.server);
        EXPECT_STREQ(info->pszSiteName, c.site);
        EXPECT_EQ(std::string(info->pszSiteDN), std::string("/o=Acme/ou=") + c.site);
        EXPECT_STREQ(info->pszOrganization, "Acme");
    }
}

TEST_F(Sessions, AWorkstationWithoutItsOwnServerFindsNoneAndAStaleOneIsNamed) {
    World().Write([](vl::world::Db& db) {
        // WKS2 gets no local server at all, while ADMIN1 is pointed at one that doesn't exist; the
        // two cases have different codes.
        vl::world::AddMachine(db, {.name = "WKS2", .messaging = true});
        directory::SetLocalServer(db, "ADMIN1", "GONE");
    });
    struct Case {
        const char* machine;
        std::uint32_t code;
        const char* named;
    };
    for (const Case& c : {Case{"WKS2", kNoServer, ""}, Case{"ADMIN1", kServerNotFound, "GONE"}}) {
        vl::world::ScopedIdentity on(c.machine, "ACME\\Administrator");
        PDAPI_SITE_INFO raw = nullptr;
        EventPtr event(DAPIGetSiteInfo(0, nullptr, &raw));
        SiteInfoPtr info(raw);
        EXPECT_EQ(CodeOf(event), c.code) << c.machine;
        EXPECT_EQ(SubstOf(event, 0), c.named) << c.machine;
        EXPECT_FALSE(info);
        // DAPIStart without names fails with the same code as DAPIGetSiteInfo for either machine.
        EXPECT_EQ(CodeOf(Start(nullptr, nullptr)), c.code) << c.machine;
    }
}

TEST_F(Sessions, SiteInformationOfAnUnknownServerIsAnEvent) {
    // A non-null start value, never dereferenced, shows that the call clears the output even when
    // it fails.
    PDAPI_SITE_INFO raw = reinterpret_cast<PDAPI_SITE_INFO>(1);
    EventPtr event(DAPIGetSiteInfo(0, "NOSUCH", &raw));
    EXPECT_EQ(CodeOf(event), kServerNotFound);
    EXPECT_EQ(SubstOf(event, 0), "NOSUCH");
    EXPECT_EQ(raw, nullptr);
}

TEST_F(Sessions, FreeMemoryReleasesEachResultOnceAndIgnoresTheRest) {
    std::size_t before = LiveAllocations();
    PDAPI_SITE_INFO info = nullptr;
    // Kept as raw pointers because the test frees them by hand and then frees one again.
    PDAPI_EVENT failed = DAPIGetSiteInfo(0, "NOSUCH", &info);
    ASSERT_NE(failed, nullptr);
    ASSERT_FALSE(DAPIGetSiteInfo(0, "EXSRV1", &info));
    // The event and the site information count as one allocation each, with the strings inside
    // them not counted separately.
    EXPECT_EQ(LiveAllocations(), before + 2);
    DAPIFreeMemory(failed);
    DAPIFreeMemory(info);
    EXPECT_EQ(LiveAllocations(), before);
    // A second free, a null pointer and memory the API never handed out are left alone.
    DAPIFreeMemory(failed);
    DAPIFreeMemory(nullptr);
    int unrelated = 0;
    DAPIFreeMemory(&unrelated);
    EXPECT_EQ(LiveAllocations(), before);
}

}  // namespace
}  // namespace vl::dapi::testing

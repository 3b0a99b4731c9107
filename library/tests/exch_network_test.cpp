// The organization's sites, the servers of a site and the sites with an installation.
#include "library/exch_network.h"

#include "admin_world.h"
#include "library/error_text.h"
#include "library/server_flags.h"

#include <directory/directory_error.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vl::library {
namespace {

// Gives the network the names that a site listing requires. The sites and servers come from the
// directory of the test world, in which South has no server.
class Organization : public testing::AdminWorld {
protected:
    void SetUp() override {
        AdminWorld::SetUp();
        m_network.SetOrganizationName("Acme");
        m_network.SetHomeServerName("EXSRV3");
        // Set before any listing, because sites and servers receive a user data object of this
        // class when they are created; the casts to CUDServerFlags in the tests rely on it.
        m_network.SetUserDataClass(RUNTIME_CLASS(CUDServerFlags));
    }

    std::vector<std::string> SiteNames() const {
        std::vector<std::string> names;
        // Names are collected in the network's own order, and the tests compare that order as
        // well.
        for (int i = 0; i < m_network.GetSize(); ++i)
            names.push_back(m_network.GetSite(i)->GetSiteName());
        return names;
    }
    static std::vector<std::string> ServerNames(const CExchSite& site) {
        std::vector<std::string> names;
        // The site hands out its elements under a general type, so MFC's runtime cast is needed to
        // reach the machine name.
        for (int i = 0; i < site.GetSize(); ++i)
            names.push_back(DYNAMIC_DOWNCAST(CExchServer, site.GetAt(i))->GetMachineName());
        return names;
    }

    CExchNetwork m_network;
};

TEST_F(Organization, SitesAreListedOnceAndKeepTheirObjectsAndUserData) {
    ASSERT_TRUE(m_network.EnumerateSites()) << m_network.GetErrorText();
    EXPECT_TRUE(m_network.GetSitesEnumerated());
    EXPECT_EQ(SiteNames(), (std::vector<std::string>{"East", "West", "North", "South"}));
    CExchSite* east = m_network.FindSite("East");
    ASSERT_NE(east, nullptr);
    EXPECT_EQ(east->GetOrganizationName(), "Acme");
    EXPECT_EQ(east->GetHomeServerName(), "EXSRV3");
    auto* flags = DYNAMIC_DOWNCAST(CUDServerFlags, east->GetSiteData().GetUserData());
    ASSERT_NE(flags, nullptr);
    // Set by hand as a marker: a site that was created anew by the second listing would have lost
    // it.
    flags->SetInstall(true);

    CExchSite* known = m_network.AddSite("Old");  // no longer in the directory
    ASSERT_TRUE(m_network.EnumerateSites());
    // A site the directory does not list stays, but moves behind those that were found.
    EXPECT_EQ(SiteNames(), (std::vector<std::string>{"East", "West", "North", "South", "Old"}));
    EXPECT_EQ(m_network.FindSite("East"), east);
    EXPECT_TRUE(flags->GetInstall());
    // The marks tell the two kinds apart after a listing: sites the directory returned are marked,
    // while one that was merely kept is not.
    EXPECT_TRUE(east->GetSiteData().IsMarked());
    EXPECT_FALSE(known->GetSiteData().IsMarked());
    // Site names are matched with regard to case.
    EXPECT_EQ(m_network.FindSite("east"), nullptr);
    // Five sites take the indexes 0 to 4, so 5 is the first one past the end and gives null.
    EXPECT_EQ(m_network.GetSite(5), nullptr);
}

TEST_F(Organization, ListingSitesNeedsTheNamesAndReportsTheKitsFailure) {
    struct Case {
        const char* organization;
        const char* server;
        const char* missing;
    };
    // Each case leaves one name empty and fills the other, so the message must name exactly the
    // one that is missing.
    for (const Case& c :
         {Case{"", "EXSRV3", "organization name."}, Case{"Acme", "", "home server name."}}) {
        CExchNetwork network;
        network.SetOrganizationName(c.organization);
        network.SetHomeServerName(c.server);
        EXPECT_FALSE(network.EnumerateSites());
        EXPECT_EQ(network.GetErrorText(),
                  std::string("An attempt was made to enumerate Exchange sites without a valid ") +
                      c.missing + "\n\n" + SupportContactText());
    }
    // Both names are set on this network, so the failure now comes from the directory call and its
    // code is appended as a MAPI text.
    AddFault({.operation = "ListDistinguishedNames", .code = 0x80004005});
    EXPECT_FALSE(m_network.EnumerateSites());
    EXPECT_FALSE(m_network.GetSitesEnumerated());
    EXPECT_EQ(m_network.GetErrorText(),
              "Could not enumerate the Exchange sites.\n" + MapiErrorText(0x80004005));
}

TEST_F(Organization, ASitesServersAreRefreshedFromTheDirectory) {
    ASSERT_TRUE(m_network.EnumerateSites());
    CExchSite* east = m_network.FindSite("East");
    // EXSRV9 is not in the directory. Unlike an unlisted site, which is kept, an unlisted server
    // is dropped by the refresh.
    CExchServer* gone = east->AddServer("EXSRV9");
    ASSERT_TRUE(east->EnumerateServers("EXSRV3")) << east->GetErrorText();
    EXPECT_EQ(ServerNames(*east), (std::vector<std::string>{"EXSRV1", "EXSRV2"}));
    EXPECT_TRUE(east->GetServersListed());
    CExchServer* first = east->FindServer("EXSRV1");
    EXPECT_NE(first, gone);
    EXPECT_EQ(first->GetSiteName(), "East");
    EXPECT_EQ(first->GetOrganizationName(), "Acme");
    ASSERT_NE(DYNAMIC_DOWNCAST(CUDServerFlags, first->GetUserData()), nullptr);
    // The same kind of marker as for the sites: it survives only if the second listing keeps the
    // server object.
    DYNAMIC_DOWNCAST(CUDServerFlags, first->GetUserData())->SetInstall(true);

    // Asking another server gives the same listing, so the known objects and their user data must
    // be found again by name.
    ASSERT_TRUE(east->EnumerateServers("EXSRV1"));
    EXPECT_EQ(east->FindServer("EXSRV1"), first);
    EXPECT_TRUE(DYNAMIC_DOWNCAST(CUDServerFlags, first->GetUserData())->GetInstall());

    CExchSite* south = m_network.FindSite("South");
    // A site without servers is no failure: the call and the export succeed, and only
    // GetServersListed stays false. A caller has to look at both flags to tell an empty site from
    // a failed export.
    EXPECT_TRUE(south->EnumerateServers("EXSRV3"));
    EXPECT_EQ(south->GetSize(), 0);
    EXPECT_TRUE(south->GetExportSucceeded());
    EXPECT_FALSE(south->GetServersListed());
    CExchSite* west = m_network.FindSite("West");
    ASSERT_TRUE(west->EnumerateServers("EXSRV3"));
    EXPECT_EQ(ServerNames(*west), std::vector<std::string>{"EXSRV3"});
}

TEST_F(Organization, AnExportErrorStopsTheListingAndNamesTheSite) {
    ASSERT_TRUE(m_network.EnumerateSites());
    CExchSite* east = m_network.FindSite("East");
    // A successful listing comes first, so the failure below has to reset flags that were true and
    // deal with servers already in the site.
    ASSERT_TRUE(east->EnumerateServers("EXSRV3"));
    AddFault({.operation = "BatchExport", .code = 0xC00000D0});
    EXPECT_FALSE(east->EnumerateServers("EXSRV3"));
    EXPECT_FALSE(east->GetExportSucceeded());
    EXPECT_FALSE(east->GetServersListed());
    // The expected sentence is built from an event with the same code as the fault and no
    // substitutions.
    DAPI_EVENT event{};
    event.dwDAPIError = 0xC00000D0;
    EXPECT_EQ(east->GetErrorText(),
              "An error occurred enumerating the Exchange Servers from Site: East.\n" +
                  DapiErrorText(event));
    // Nothing was listed again, so nothing stayed marked.
    EXPECT_EQ(east->GetSize(), 0);
}

TEST_F(Organization, InstallationsAreTheSitesWhereTheAgentExists) {
    // Supplies the directory session for the search. The site information is loaded first, then
    // the session is started, and FindInstallations reads through it.
    CExchServer server;
    ASSERT_TRUE(server.LoadSiteInfo());
    ASSERT_TRUE(server.StartDapi());
    std::vector<std::string> sites, servers;
    // The network has not listed its sites yet; the search does so itself, as the flag checked
    // below shows.
    ASSERT_TRUE(m_network.FindInstallations("KSVELLORA", server, sites, servers))
        << m_network.GetErrorText();
    EXPECT_TRUE(m_network.GetSitesEnumerated());
    // The two lists run in parallel: East goes with EXSRV2 and West with EXSRV3. North and South
    // have no agent and appear in neither.
    EXPECT_EQ(sites, (std::vector<std::string>{"East", "West"}));
    EXPECT_EQ(servers, (std::vector<std::string>{"EXSRV2", "EXSRV3"}));

    // An agent whose store names no server is reported without its server.
    CAttributeSet change;
    change.SetString("Obj-Class", "Mailbox-Agent");
    change.SetString("Directory Name", "/o=Acme/ou=East/cn=Recipients/cn=KSVELLORA");
    // This store name stops at the site, so no server can be taken from it.
    change.SetString("Home-MDB", "/o=Acme/ou=East");
    ASSERT_TRUE(server.WriteObject(change)) << server.GetErrorText();
    // Emptied so that the result below holds the entries of the second search alone.
    sites.clear();
    servers.clear();
    ASSERT_TRUE(m_network.FindInstallations("KSVELLORA", server, sites, servers));
    // The placeholder keeps the lists in step: without an entry for East, EXSRV3 would move to the
    // index of the wrong site.
    EXPECT_EQ(servers, (std::vector<std::string>{"*UNKNOWN*", "EXSRV3"}));

    // The server is ready, but this network has neither an organization nor a home server name, so
    // its sites cannot be listed.
    CExchNetwork unnamed;
    EXPECT_FALSE(unnamed.FindInstallations("KSVELLORA", server, sites, servers));
}

}  // namespace
}  // namespace vl::library

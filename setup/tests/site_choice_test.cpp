// The decision on an earlier installation of a site, asked of setup's directory server EXSRV3.
#include "setup_world.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vl::setup {
namespace {

class SiteChoice : public testing::SetupWorld {
protected:
    void SetUp() override {
        SetupWorld::SetUp();
        Initialize();
        m_ui.messages.clear();
        m_app->m_installedSites = {"East", "North"};
        m_app->m_installedServers = {"EXSRV2", "*UNKNOWN*"};
        // East's administrator extension object.
        library::CExchServer east;
        east.SetMachineName("EXSRV2");
        east.SetSiteName("East");
        east.SetOrganizationName("Acme");
        ASSERT_TRUE(east.InstallAdminExtension("VLADMIN", "Vellora", 3, 0, "VLADMIN.DLL"))
            << east.GetErrorText();
    }
    // The administrator extension library on a server's share.
    void LibraryOn(const std::string& server, const char* builtFile) {
        library::CExchServer share;
        share.SetMachineName(server);
        ASSERT_TRUE(share.CreateShareFolders("VLADMIN", false));
        std::ifstream in(BuiltFile(builtFile), std::ios::binary);
        std::string bytes(std::istreambuf_iterator<char>(in), {});
        ASSERT_FALSE(bytes.empty()) << builtFile;
        WriteText("\\\\" + server + "\\ADD-INS\\VLADMIN\\i386\\VLADMIN.DLL", bytes);
    }
    // The installation's own share: the one of the server it was found on.
    void LibraryOnInstalledServer(const char* builtFile) { LibraryOn("EXSRV2", builtFile); }
    bool Check(const std::string& site) {
        m_remove = true;
        m_server.clear();
        return m_app->CheckEarlierInstallation(site, m_remove, m_server);
    }

    bool m_remove = false;
    std::string m_server;
};

TEST_F(SiteChoice, ASiteWithoutAnEarlierInstallationIsFree) {
    EXPECT_TRUE(Check("West"));
    EXPECT_FALSE(m_remove);
    EXPECT_EQ(m_server, "*UNKNOWN*");
    // Site names compare exactly.
    EXPECT_TRUE(Check("east"));
    EXPECT_TRUE(m_ui.messages.empty() && m_ui.questions.empty());
}

TEST_F(SiteChoice, ARecentInstallationIsRemovedFirstWhenTheUserAgrees) {
    LibraryOnInstalledServer("VLVersion0.dll");  // "3, 0, 0, 1"
    m_ui.yesNo = {true, false};
    EXPECT_TRUE(Check("East"));
    EXPECT_TRUE(m_remove);
    EXPECT_EQ(m_server, "EXSRV2");
    ASSERT_EQ(m_ui.questions.size(), 1u);
    EXPECT_EQ(m_ui.questions[0],
              "Vellora has been found on:\nSite: East\nServer: EXSRV2\n\nDo you "
              "want to remove this software before reinstalling?");
    EXPECT_FALSE(Check("East"));
    EXPECT_FALSE(m_remove);
}

// The directory server EXSRV3 of West holds a recent library of its own; East's installation
// on EXSRV2 has none, so East's is not known to be recent.
TEST_F(SiteChoice, TheVersionIsReadOnTheShareOfTheInstallationsServer) {
    LibraryOn("EXSRV3", "VLVersion0.dll");
    EXPECT_FALSE(Check("East"));
    ASSERT_EQ(m_ui.messages.size(), 1u);
    EXPECT_NE(m_ui.messages[0].text.find("An older version"), std::string::npos);
    EXPECT_TRUE(m_ui.questions.empty());
}

TEST_F(SiteChoice, AnOlderOrUnidentifiedInstallationMustBeUninstalledFirst) {
    struct Case {
        const char* site;
        const char* library;  // nullptr: none on the share yet
        const char* server;
    } cases[] = {
        {"East", nullptr, "EXSRV2"},
        // A usable version does not help a server the directory did not name.
        {"North", "VLVersion0.dll", "*UNKNOWN*"},
        {"East", "VLVersion4.dll", "EXSRV2"},  // "Beta": no major version
    };
    for (const Case& c : cases) {
        if (c.library)
            LibraryOnInstalledServer(c.library);
        m_ui.messages.clear();
        EXPECT_FALSE(Check(c.site)) << c.site;
        ASSERT_EQ(m_ui.messages.size(), 1u);
        EXPECT_EQ(m_ui.messages[0].text, std::string("An older version of Vellora has been found "
                                                     "on:\nSite: ") +
                                             c.site + "\nServer: " + c.server +
                                             "\n\nYou must uninstall Vellora before "
                                             "reinstalling.");
        EXPECT_EQ(m_ui.messages[0].icon, MessageIcon::Stop);
    }
    EXPECT_TRUE(m_ui.questions.empty());
}

TEST_F(SiteChoice, ClearingTheMarksLeavesNoServerToProcess) {
    Mark("East", "EXSRV1", true, false);
    Mark("East", "EXSRV2", false, true);
    Mark("North", "EXSRV4", true, true);
    EXPECT_EQ(m_app->MarkedServers(true).size(), 2u);
    EXPECT_EQ(m_app->MarkedServers(false).size(), 2u);
    m_app->ClearMarks();
    EXPECT_TRUE(m_app->MarkedServers(true).empty());
    EXPECT_TRUE(m_app->MarkedServers(false).empty());
}

}  // namespace
}  // namespace vl::setup

namespace vl::setup {
namespace {

TEST_F(SiteChoice, ASecondSingleSiteChoiceReplacesTheFirst) {
    m_app->MarkSingleServer("Acme", "East", "EXSRV1", "EXSRV2");
    std::vector<library::CExchServer*> install = m_app->MarkedServers(true);
    std::vector<library::CExchServer*> remove = m_app->MarkedServers(false);
    ASSERT_EQ(install.size(), 1u);
    ASSERT_EQ(remove.size(), 1u);
    EXPECT_EQ(install[0]->GetMachineName(), "EXSRV1");
    EXPECT_EQ(install[0]->GetSiteName(), "East");
    EXPECT_EQ(remove[0]->GetMachineName(), "EXSRV2");

    // Back, another server, Next: only the second one is marked.
    m_app->MarkSingleServer("Acme", "North", "EXSRV4", "");
    install = m_app->MarkedServers(true);
    ASSERT_EQ(install.size(), 1u);
    EXPECT_EQ(install[0]->GetMachineName(), "EXSRV4");
    EXPECT_TRUE(m_app->MarkedServers(false).empty());

    // The same server to clean and to install carries both marks.
    m_app->MarkSingleServer("Acme", "East", "EXSRV2", "EXSRV2");
    ASSERT_EQ(m_app->MarkedServers(true).size(), 1u);
    EXPECT_EQ(m_app->MarkedServers(true)[0], m_app->MarkedServers(false).at(0));
}

}  // namespace
}  // namespace vl::setup

namespace vl::setup {
namespace {

TEST_F(SiteChoice, TheSiteListTakesTheSitesAndOneServerPerSite) {
    ASSERT_TRUE(m_app->ListSites()) << m_app->m_directoryServer.GetErrorText();
    std::vector<std::string> sites;
    for (int i = 0; i < m_app->m_network.GetSize(); ++i)
        sites.push_back(m_app->m_network.GetSite(i)->GetSiteName());
    std::sort(sites.begin(), sites.end());
    EXPECT_EQ(sites, (std::vector<std::string>{"East", "North", "South", "West"}));
    // A second listing keeps the sites it has.
    ASSERT_TRUE(m_app->ListSites());
    EXPECT_EQ(m_app->m_network.GetSize(), 4);

    library::CExchSite* east = m_app->m_network.FindSite("East");
    ASSERT_TRUE(east->EnumerateServers("EXSRV3")) << east->GetErrorText();
    m_app->ChooseSiteServer("East", "EXSRV1");
    m_app->ChooseSiteServer("East", "EXSRV2");
    std::vector<library::CExchServer*> install = m_app->MarkedServers(true);
    ASSERT_EQ(install.size(), 1u);
    EXPECT_EQ(install[0]->GetMachineName(), "EXSRV2");

    Mark("East", "EXSRV1", false, true);
    m_app->ClearSiteMarks("East");
    EXPECT_TRUE(m_app->MarkedServers(true).empty());
    EXPECT_TRUE(m_app->MarkedServers(false).empty());
}

TEST_F(SiteChoice, AListThatCannotBeReadKeepsTheServersText) {
    AddFault({.operation = "ListDistinguishedNames", .code = 0x80004005});
    EXPECT_FALSE(m_app->ListSites());
    EXPECT_FALSE(m_app->m_directoryServer.GetErrorText().empty());
}

}  // namespace
}  // namespace vl::setup

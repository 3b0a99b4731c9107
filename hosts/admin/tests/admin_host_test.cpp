// The administrator program in a world, driven by scripts, with the test extension installed
// for the mailbox agents of the sites: the extension found through the agent and its add-in,
// its pages shown in the program's sheet, its sections written, and the ways a library fails.
#include "directory_access.h"

#include <edk/directory_import.h>
#include <edk/packed_section.h>
#include <mapi/memory.h>
#include <mapi/profiles.h>
#include <organization/organization_test.h>
#include <organization/scripted_program.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace vl::admin {

namespace {

// Runs the built administrator program under text scripts and checks the result from outside.
// Install puts an extension library on a server's share and registers it and a mailbox agent in
// the directory; Run starts the program and returns the script's complaints, so an empty list
// means every step went as written. What happened inside is then read from two places: the log
// kept by the test extension and the agent's sections in the directory. The helpers above the
// fixture build script blocks, one per dialog or message box.
constexpr const char* kExtension = "VLTEST";
constexpr const char* kAgentPath = "/cn=Recipients/cn=TESTAGENT";
constexpr const char* kCaption = "Directory Administrator";
constexpr int kTestPageTab = 5;  // General and four more: two standard pages are hidden

using organization::testing::ScriptQuoted;

// The main window's steps that open the site's agent.
std::string Open(const std::string& site) {
    // The choice is the full line made by TreeLine, so the organization's name leads it. Control
    // 1002 here is the main window's button; the same number on the extension's page is its edit
    // field.
    return "  choose 1001 \"Acme/" + site + "/Recipients/TESTAGENT\"\n  click 1002\n";
}

// The main window opens what its steps open, then closes; the sheets follow their own blocks.
std::string Main(const std::string& steps) {
    return "dialog " + ScriptQuoted(kCaption) + "\n" + steps + "  click 2\n";
}

// The block ends with the extension's tab selected, so the steps a test appends act on that page.
// The caption is the agent's display name, as set by Install, plus " Properties".
std::string Sheet(const std::string& site) {
    return "dialog \"Test Agent (" + site + ") Properties\"\n  tab 0x3020 " +
           std::to_string(kTestPageTab) + "\n";
}

std::string LoadFailure(const std::string& server, const std::string& library,
                        const std::string& reason) {
    // The whole text is compared, path included: for EXSRV1 and VLTEST.DLL it starts "The
    // administrator extension \\EXSRV1\ADD-INS\VLTEST\I386\VLTEST.DLL". The block also answers the
    // box with OK.
    return "messagebox " +
           ScriptQuoted("The administrator extension \\\\" + server + "\\ADD-INS\\VLTEST\\I386\\" +
                        library + " " + reason) +
           " " + ScriptQuoted(kCaption) + " MB_OK MB_ICONEXCLAMATION IDOK\n";
}

class AdminHostTest : public organization::testing::OrganizationTest {
protected:
    void SetUp() override {
        OrganizationTest::SetUp();
        // Two sites with a server each let a test tell whether an agent is handled on its own home
        // server. Only East has the workstation's server and the administrator's mailbox.
        m_organization->Site("East").Site("West");
        m_organization->Server("EXSRV1", "East").Server("EXSRV2", "West");
        m_organization->AdminWorkstation("ADMIN1", "EXSRV1");
        m_organization->Account({"Administrator", "x", "Administrator"});
        m_organization->Mailbox({.site = "East",
                                 .alias = "Administrator",
                                 .displayName = "Administrator",
                                 .server = "EXSRV1",
                                 .ntAccount = "ACME\\Administrator"});
        RunAs("ADMIN1", "ACME\\Administrator");
        ActAs("ADMIN1", "ACME\\Administrator");
        // The profile's name is the default argument of Run; a test that passes its own arguments
        // must name it again.
        ASSERT_TRUE(SUCCEEDED(mapi::CreateMailboxProfile(
            "Admin", m_organization->RecipientDn("East", "Administrator"), "EXSRV1")));
    }

    // The agent of the site with the extension, whose library file is a built one (or none).
    void Install(const std::string& site, const std::string& server,
                 const std::string& library = "VLTEST.DLL", bool withFile = true) {
        std::string siteDn = "/o=Acme/ou=" + site;
        std::string folder = "\\\\" + server + "\\ADD-INS\\VLTEST\\I386";
        // Without the file the extension is still registered below, which produces a library that
        // the directory names but that cannot be loaded.
        if (withFile) {
            CreateFolders(folder);
            std::ifstream in(BuiltFile(library), std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            // Catches a library that was not built, which would otherwise show up later as a
            // puzzling load error. A failed ASSERT leaves only this helper, not the calling test.
            ASSERT_FALSE(bytes.str().empty()) << library;
            PutFile(folder + "\\" + library, bytes.str());
        }
        // The extension is registered before the agent that refers to it by name; the failure test
        // removes them in the reverse order.
        ASSERT_EQ(edk::CreateAdminExtension(server.c_str(), siteDn.c_str(), kExtension, "i386",
                                            "Test extension", library.c_str(), 0x10000, 0),
                  S_OK);
        std::string display = "Test Agent (" + site + ")";
        ASSERT_EQ(edk::CreateMailboxAgent(server.c_str(), siteDn.c_str(), kAgentPath,
                                          display.c_str(), kExtension, "", nullptr, 0),
                  S_OK);
    }

    // Runs the program under the script; the automation's complaints.
    std::vector<std::string> Run(const std::string& script, const std::string& environment = {},
                                 const std::string& arguments = "Admin") {
        // The counter gives each run of a test its own script file. The extension's log has one
        // fixed path, so a test that runs the program repeatedly must remove it between runs.
        organization::testing::ScriptedOutcome run = organization::testing::RunScripted(
            {.program = BuiltFile("dsadmin"),
             .scriptFile = m_folder / ("script" + std::to_string(++m_runs) + ".txt"),
             .script = script,
             .world = m_folder / "world",
             .environment = "VL_MACHINE=ADMIN1 VL_USER='ACME\\Administrator' "
                            "VL_TEST_EXTENSION_LOG='" +
                            LogFile().string() + "' " + environment,
             .arguments = arguments});
        // EXPECT rather than ASSERT, so the complaints are still returned and can explain a bad
        // exit.
        EXPECT_TRUE(run.exited && run.exitCode == 0) << run.exitCode;
        return run.Complaints();
    }

    std::filesystem::path LogFile() const { return m_folder / "extension.log"; }
    std::vector<std::string> Log() const {
        std::vector<std::string> lines;
        std::ifstream in(LogFile());
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // Compares whole lines, so "apply first 0" does not match a line that merely begins that way.
    bool Logged(const std::string& line) const {
        auto lines = Log();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    // The values of the agent's "TESTDATA" sections, in order.
    static std::vector<std::string> Sections(const std::string& site) {
        // The test reads the directory itself instead of asking the program, so this shows what
        // was really stored.
        DirectoryObject agent;
        std::string error;
        EXPECT_TRUE(ReadDirectoryObject("", "/o=Acme/ou=" + site + kAgentPath, agent, error))
            << error;
        std::vector<std::string> values;
        for (const Bytes& section : agent.extensionData) {
            if (SectionNameOf(section) != u"TESTDATA")
                continue;
            ULONG count = 0;
            LPSPropValue props = nullptr;
            EXPECT_EQ(edk::UnpackSection(section.data(), static_cast<ULONG>(section.size()), &count,
                                         &props),
                      S_OK);
            // A section without properties still adds an empty string, so the length of the result
            // equals the number of TESTDATA sections and a duplicate would show.
            values.push_back(count ? props[0].Value.lpszA : "");
            MAPIFreeBuffer(props);
        }
        return values;
    }

    int m_runs = 0;
};

// Follows one section through its life: absent at first, written as "first" by Apply, reloaded on
// returning to the tab, then read by a second sheet and replaced with "second" by OK. The Apply
// button, 0x3021, is checked before the edit, after it and after applying, which exercises
// HostChanged.
TEST_F(AdminHostTest, TheExtensionPageReadsAndWritesItsSectionThroughTheHost) {
    Install("East", "EXSRV1");
    // Both objects are opened in the main window's single block, and the two sheet blocks are then
    // used in the order in which the sheets appear.
    std::string script = Main(Open("East") + Open("East")) + Sheet("East") +
                         "  expect-text 1001 \"Test Agent (East)\"\n"
                         "  expect-text 1003 \"missing, activations 1\"\n"
                         "  expect-enabled 0x3021 0\n"
                         "  set 1002 \"first\"\n"
                         "  expect-enabled 0x3021 1\n"
                         "  apply\n"
                         "  expect-enabled 0x3021 0\n"
                         "  tab 0x3020 0\n"
                         "  tab 0x3020 5\n"
                         "  expect-text 1003 \"loaded, activations 2\"\n"
                         "  click 9\n"
                         "  expect-text 1004 \"help shown\"\n"
                         "  click 1005\n"
                         "  click 1\n" +
                         Sheet("East") +
                         "  expect-text 1002 \"first\"\n"
                         "  set 1002 \"second\"\n"
                         "  click 1\n"
                         // The messaging dialogs are the program's, on its own session.
                         "dialog \"Pick a Recipient\"\n"
                         "  choose 1101 \"Administrator\"\n"
                         "  click 1\n";
    EXPECT_EQ(Run(script), std::vector<std::string>{});
    // Proves that the recipient chosen in the messaging dialog came back to the extension, over
    // the session handed out by SetConnection.
    EXPECT_TRUE(Logged("picked Administrator"));
    // Replaced in place, never a second section of the name.
    EXPECT_EQ(Sections("East"), std::vector<std::string>{"second"});
    EXPECT_TRUE(Logged("initialize session yes"));
    EXPECT_TRUE(
        Logged("pages /o=Acme/ou=East/cn=Recipients/cn=TESTAGENT server EXSRV1 "
               "language 1033"));
    EXPECT_TRUE(Logged("init 77"));
    // The trailing number is the code the extension got for its write: 0 here, 29 in the test with
    // a failing write.
    EXPECT_TRUE(Logged("apply first 0"));
    EXPECT_TRUE(Logged("apply second 0"));
    EXPECT_TRUE(Logged("help"));
    auto lines = Log();
    // The library is initialized once and kept for both sheets, whereas the pages are loaded and
    // freed with each sheet, hence two "free" lines.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "initialize session yes"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "free"), 2);
    // Nothing is logged after the last free, so no page is still calling into the extension once
    // its pages are gone.
    EXPECT_EQ(lines.back(), "free");
}

TEST_F(AdminHostTest, ALibraryThatFailsIsReportedOnceAndTheStandardPagesStillOpen) {
    // One way for a library to fail: which file is registered, whether it is put on the share,
    // what the program's environment adds, and the end of the message expected.
    struct Case {
        const char* name;
        const char* library;
        bool withFile;
        const char* environment;
        const char* reason;
    };
    // Error 126 is Windows' code for a module that was not found. The version case uses the good
    // library and has it claim an older version through the environment.
    const Case cases[] = {
        {"missing library", "VLTEST.DLL", false, "", "could not be loaded (error 126)."},
        {"missing entry", "VLNOENTRY.DLL", true, "", "has no entry ADMIN_Initialize."},
        {"older version", "VLTEST.DLL", true, "VL_TEST_EXTENSION_VERSION=12",
         "is of version 12; version 13 is needed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Install("East", "EXSRV1", c.library, c.withFile);
        // All seven standard pages: the Advanced page is the seventh tab.
        std::string sheet =
            "dialog \"Test Agent (East) Properties\"\n  tab 0x3020 6\n"
            "  expect-enabled 4110 1\n  tab 0x3020 0\n"
            "  expect-text 4104 \"/o=Acme/ou=East/cn=Recipients/cn=TESTAGENT\"\n"
            "  click 2\n";
        // One message box stands before two sheets: the failure is reported at the first opening
        // only, and the second opens without a word. Tabs count from 0, so tab 6 is the seventh
        // page.
        std::string script = LoadFailure("EXSRV1", c.library, c.reason) +
                             Main(Open("East") + Open("East")) + sheet + sheet;
        EXPECT_EQ(Run(script, c.environment), std::vector<std::string>{});
        // None of these libraries gets as far as making pages, so there must be no call to free
        // them either.
        EXPECT_FALSE(Logged("free"));
        // The next case would otherwise find this one's lines in the log. The agent and the
        // extension go too, because Install creates them again under the same names.
        std::filesystem::remove(LogFile());
        ASSERT_EQ(edk::RemoveMailboxAgent("EXSRV1", "/o=Acme/ou=East", kAgentPath), S_OK);
        ASSERT_EQ(edk::RemoveAdminExtension("EXSRV1", "/o=Acme/ou=East", kExtension, "i386"), S_OK);
    }
}

TEST_F(AdminHostTest, APageWithoutItsTemplateIsLeftOutAndTheSheetStillOpens) {
    Install("East", "EXSRV1");
    // The message box comes before the sheet because the templates are checked while the pages are
    // collected, ahead of DoModal. The environment variable makes the extension hand out template
    // 999, which it does not have.
    std::string script =
        "messagebox " +
        ScriptQuoted(
            "The administrator extension \\\\EXSRV1\\ADD-INS\\VLTEST\\I386\\VLTEST.DLL has "
            "no dialog template 999 for its page.") +
        " " + ScriptQuoted(kCaption) + " MB_OK MB_ICONEXCLAMATION IDOK\n" + Main(Open("East")) +
        "dialog \"Test Agent (East) Properties\"\n"
        "  tab 0x3020 0\n"
        "  expect-text 4104 \"/o=Acme/ou=East/cn=Recipients/cn=TESTAGENT\"\n"
        "  click 2\n";
    EXPECT_EQ(Run(script, "VL_TEST_EXTENSION_DIALOG=999"), std::vector<std::string>{});
    // The pages were handed out, so they are freed.
    EXPECT_TRUE(Logged("free"));
}

TEST_F(AdminHostTest, APageThatRefusesKeepsTheSheetOnItUntilItAgrees) {
    Install("East", "EXSRV1");
    // OK is clicked from the General tab while the extension's page holds "refuse". The next step
    // finds field 1002, so the sheet must have stayed open and gone back to the page that refused;
    // the second OK then closes it.
    std::string script = Main(Open("East")) + Sheet("East") +
                         "  set 1002 \"refuse\"\n"
                         "  tab 0x3020 0\n"
                         "  click 1\n"
                         "  expect-text 1002 \"refuse\"\n"
                         "  set 1002 \"agreed\"\n"
                         "  click 1\n";
    EXPECT_EQ(Run(script), std::vector<std::string>{});
    EXPECT_TRUE(Logged("confirm refused"));
    // The refused value never reached the directory, since pfnApply is not called without a
    // confirmation.
    EXPECT_EQ(Sections("East"), std::vector<std::string>{"agreed"});
}

TEST_F(AdminHostTest, AFailedWriteIsReportedToThePageAndTheSheetStays) {
    Install("East", "EXSRV1");
    // The fault is added after Install, whose own directory writes have to succeed.
    AddFault({.operation = "DAPIWrite", .code = 0xC0000005});
    // After the failed OK the field still holds "lost", so the sheet is open with the user's text
    // intact, and only Cancel closes it.
    std::string script = Main(Open("East")) + Sheet("East") +
                         "  set 1002 \"lost\"\n"
                         "  click 1\n"
                         "  expect-text 1002 \"lost\"\n"
                         "  click 2\n";
    EXPECT_EQ(Run(script), std::vector<std::string>{});
    // 29 is kWriteFailed, which shows that the host's own code travels from WriteSection through
    // the extension into its log.
    EXPECT_TRUE(Logged("apply lost 29"));
    EXPECT_EQ(Sections("East"), std::vector<std::string>{});
}

TEST_F(AdminHostTest, AFailedReadIsAFailureNotAMissingSection) {
    Install("East", "EXSRV1");
    // The sheet's own read passes; the page's first section read fails.
    AddFault({.operation = "DAPIRead",
              .code = 0xC0000005,
              .match = "*TESTAGENT",
              .when = world::FaultWhen::Nth,
              .n = 2});
    std::string script = Main(Open("East")) + Sheet("East") + "  click 2\n";
    EXPECT_EQ(Run(script), std::vector<std::string>{});
    // 30 is kReadFailed. Had the failure been passed off as size 0, the page would have reported
    // its section as missing and started from defaults.
    EXPECT_TRUE(Logged("load failed 30"));
}

TEST_F(AdminHostTest, TwoSitesAgentsAreEditedOneAfterTheOtherOnTheirOwnServers) {
    Install("East", "EXSRV1");
    Install("West", "EXSRV2");
    // The West page shows "missing, activations 1" although East has just been saved, so neither
    // the data nor the count of the first sheet carries over into the second.
    std::string script = Main(Open("East") + Open("West")) + Sheet("East") +
                         "  set 1002 \"east\"\n  click 1\n" + Sheet("West") +
                         "  expect-text 1001 \"Test Agent (West)\"\n"
                         "  expect-text 1003 \"missing, activations 1\"\n"
                         "  set 1002 \"west\"\n  click 1\n"
                         "";
    // The language switch is passed before the profile's name, and the 1031 must turn up in both
    // "pages" lines, where the first test sees 1033 without the switch.
    EXPECT_EQ(Run(script, "", "/lang=1031 Admin"), std::vector<std::string>{});
    EXPECT_EQ(Sections("East"), std::vector<std::string>{"east"});
    EXPECT_EQ(Sections("West"), std::vector<std::string>{"west"});
    EXPECT_TRUE(
        Logged("pages /o=Acme/ou=East/cn=Recipients/cn=TESTAGENT server EXSRV1 "
               "language 1031"));
    // The server is taken from the agent's own Home-Server attribute, so the West agent is
    // reported with EXSRV2 although the workstation belongs to EXSRV1.
    EXPECT_TRUE(
        Logged("pages /o=Acme/ou=West/cn=Recipients/cn=TESTAGENT server EXSRV2 "
               "language 1031"));
}

}  // namespace

}  // namespace vl::admin

// Setup's initialisation on ADMIN1, whose directory server is EXSRV3 of West; ADMIN1 runs no
// Exchange service of its own.
#include "setup_world.h"

#include <library/error_text.h>
#include <mapi/errors.h>
#include <win32/errors.h>
#include <win32/registry.h>
#include <win32/service.h>
#include <world/faults.h>
#include <world/world.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace vl::setup {
namespace {

using testing::ShownMessage;

// Runs only the initialization stage and checks what it leaves in the application: file list,
// network, directory server, service account, earlier installations and the recorded local copy.
// Recorded writes registry values and AddFault plants failures, both before the run. Run uses the
// fixture's application, while the table tests make a new one for each case and reset the shared
// progress and, where they are checked, the messages. A fatal problem sets m_abort and shows a
// stop message; an unreadable service account only gives a warning.
class Initialization : public testing::SetupWorld {
protected:
    // What an earlier local installation left on ADMIN1; a null text leaves the value out.
    static void Recorded(const char* appDir, const char* server) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Kestrane\\Vellora", 0, nullptr, 0,
                                 KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  0);
        // A null text skips the value, which is not the same as writing an empty one: the table
        // below has a case for each. The size passed on counts the terminating null, as REG_SZ
        // data should.
        for (auto [name, text] : {std::pair{"AppDir", appDir}, std::pair{"Server", server}})
            if (text)
                ASSERT_EQ(RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                                        static_cast<DWORD>(std::string(text).size() + 1)),
                          0);
        RegCloseKey(key);
    }
    void Run() {
        m_ui.RunWorker(SetupStage::Initializing,
                       [this](SetupProgress& p) { m_app->Initialize(p); });
    }
    testing::RecordingProgress& Progress() { return m_ui.Progress(SetupStage::Initializing); }
    // Warnings do not count here, only messages with the stop icon.
    bool AnyStopMessage() const {
        return std::any_of(m_ui.messages.begin(), m_ui.messages.end(),
                           [](const ShownMessage& m) { return m.icon == MessageIcon::Stop; });
    }
};

TEST_F(Initialization, FindsTheDirectoryServerTheFilesAndTheEarlierInstallations) {
    // ADMIN1 runs no directory service: the account is the one of the directory server's.
    ASSERT_FALSE(win32::FindService("ADMIN1", "MSExchangeDS"));
    Run();
    ASSERT_FALSE(m_app->m_abort);
    EXPECT_FALSE(AnyStopMessage());
    EXPECT_TRUE(Progress().ready);
    EXPECT_EQ(Progress().statuses, std::vector<std::string>{"Initializing, please wait..."});
    EXPECT_EQ(Progress().range, 6);
    // Position and range are equal, so the bar ends full.
    EXPECT_EQ(Progress().position, 6);

    EXPECT_EQ(m_app->m_fileUtility.GetCurrentFolderName(), "C:\\VLSETUP\\");
    // Only the two files named in Files.dat have a source. The target list goes on to 12 entries,
    // the other 10 being names without a source.
    EXPECT_EQ(m_app->m_files.sources, (std::vector<std::string>{"VELLORA.EXE", "ENGLISH.INI"}));
    ASSERT_EQ(m_app->m_files.targets.size(), 12u);
    EXPECT_EQ(m_app->m_files.targets[1], "English.ini");
    // Index 2 is the first entry after the two copied files, and index 11 the last.
    EXPECT_EQ(m_app->m_files.targets[2], "VLUFORM.GID");
    EXPECT_EQ(m_app->m_files.targets[11], "USERLISTS.INI");

    EXPECT_EQ(m_app->m_network.GetOrganizationName(), "Acme");
    EXPECT_EQ(m_app->m_network.GetHomeServerName(), "EXSRV3");
    EXPECT_EQ(m_app->m_network.GetSiteName(), "West");
    EXPECT_EQ(m_app->m_directoryServer.GetMachineName(), "EXSRV3");
    EXPECT_EQ(m_app->m_directoryServer.GetSiteName(), "West");
    EXPECT_NE(m_app->m_directoryServer.GetDapiSession(), nullptr) << "kept for the wizard";
    EXPECT_EQ(m_app->m_serviceAccount, "ACME\\ExchSvc");
    // No message of any kind is expected; a stray one fails the test and shows its text.
    for (const ShownMessage& m : m_ui.messages)
        ADD_FAILURE() << m.text;
    // Sorted in a copy, so the check does not depend on the order in which the sites were found.
    std::vector<std::string> sites = m_app->m_installedSites;
    std::sort(sites.begin(), sites.end());
    EXPECT_EQ(sites, (std::vector<std::string>{"East", "West"}));
    // CheckEarlierInstallation uses a site's index to find its server, so the two lists must have
    // the same length.
    EXPECT_EQ(m_app->m_installedServers.size(), m_app->m_installedSites.size());
    // Nothing recorded on this machine.
    EXPECT_TRUE(m_app->m_appDir.empty() && m_app->m_server.empty());
}

TEST_F(Initialization, TheRecordedLocalCopyIsTakenOnlyAsAFolderBelowARoot) {
    struct Case {
        const char* appDir;
        const char* server;
        std::string expectedDir;
        std::string expectedServer;
    } cases[] = {
        {"C:\\Vellora", "EXSRV1", "C:\\Vellora\\", "EXSRV1"},
        {"C:\\", "EXSRV1", "", "EXSRV1"},
        {"Vellora\\", "EXSRV1", "", "EXSRV1"},
        {"", "EXSRV1", "", "EXSRV1"},
        // Without AppDir the server is not read.
        {nullptr, "EXSRV1", "", ""},
        {"C:\\Vellora\\", nullptr, "C:\\Vellora\\", ""},
    };
    // The folder and the server are judged separately: "C:\" is refused as a folder, but the
    // server recorded with it is still taken.
    for (const Case& c : cases) {
        HKEY root = nullptr;
        ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Kestrane", 0, nullptr, 0,
                                 KEY_ALL_ACCESS, nullptr, &root, nullptr),
                  0);
        // Removes what the previous case wrote. Otherwise the case without AppDir would find the
        // old value and read the server after all. The result is not checked, as there may be no
        // key to delete.
        RegDeleteKey(root, "Vellora");
        RegCloseKey(root);
        Recorded(c.appDir, c.server);
        CVLSetupApp app(m_ui);
        m_ui.RunWorker(SetupStage::Initializing, [&](SetupProgress& p) { app.Initialize(p); });
        // The cases share one interface, so the recorded progress starts afresh for the next one.
        m_ui.progresses[0] = testing::RecordingProgress();
        EXPECT_FALSE(app.m_abort);
        EXPECT_EQ(app.m_appDir, c.expectedDir) << (c.appDir ? c.appDir : "(none)");
        EXPECT_EQ(app.m_server, c.expectedServer) << (c.appDir ? c.appDir : "(none)");
    }
}

TEST_F(Initialization, AFileListThatCannotBeReadIsFatal) {
    ASSERT_TRUE(DeleteFile("C:\\VLSETUP\\Files.dat"));
    Run();
    EXPECT_TRUE(m_app->m_abort);
    EXPECT_EQ(m_app->m_outcome, SetupOutcome::InitializationFailed);
    // One message only: the closing text comes from InitInstance, which this test does not call.
    ASSERT_EQ(m_ui.messages.size(), 1u);
    EXPECT_EQ(m_ui.messages[0].text, "Could not read the file: C:\\VLSETUP\\Files.dat\n" +
                                         library::Win32ErrorText(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(m_ui.messages[0].icon, MessageIcon::Stop);
    // The failure comes before the first step, yet the progress must still be ended, and exactly
    // once.
    EXPECT_TRUE(Progress().steps.empty());
    EXPECT_EQ(Progress().ends, 1);
}

TEST_F(Initialization, ACancelIsNoticedAtTheFirstTickWithoutAMessage) {
    // Asks for the cancel at the first opportunity, before any step is recorded.
    Progress().cancelAtCall = 1;
    Run();
    EXPECT_TRUE(m_app->m_abort);
    EXPECT_EQ(m_app->m_outcome, SetupOutcome::Cancelled);
    // A cancel is the user's own choice, so it sets the outcome but shows no error.
    EXPECT_TRUE(m_ui.messages.empty());
    EXPECT_TRUE(Progress().steps.empty());
    // The directory server was not looked for.
    EXPECT_TRUE(m_app->m_directoryServer.GetMachineName().empty());
}

TEST_F(Initialization, TheServiceAccountIsTheDirectoryServersNotThisMachines) {
    // A directory service of ADMIN1 itself, under another account, is not the one asked.
    ASSERT_EQ(win32::AddSystemService("ADMIN1", "MSExchangeDS", "Microsoft Exchange Directory",
                                      "ACME\\Local", true),
              0u);
    Run();
    ASSERT_FALSE(m_app->m_abort);
    // The local service runs under ACME\Local, so this name can only have come from the directory
    // server.
    EXPECT_EQ(m_app->m_serviceAccount, "ACME\\ExchSvc");
    EXPECT_TRUE(m_ui.messages.empty());
}

TEST_F(Initialization, AServiceAccountUnreadableOnTheDirectoryServerIsAWarningAndGoesOn) {
    const std::string warning =
        "Could not retrieve the name of the Microsoft Exchange Server service account.\n";
    struct Case {
        const char* operation;
        const char* machine;
        HRESULT code;  // the result the lookup fails with; S_OK: it does not fail
    } cases[] = {
        {"GetServiceLogonAccount", "EXSRV3", MAPI_E_NOT_FOUND},
        {"QueryServiceConfig", "EXSRV3", HRESULT(0x80070005)},
        {"OpenService", "EXSRV3", HRESULT(0x80070424)},
        // Other machines' failures are not the directory server's.
        {"GetServiceLogonAccount", "ADMIN1", S_OK},
        {"QueryServiceConfig", "EXSRV1", S_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.operation) + " on " + c.machine);
        // Rules stay in force until cleared, and one left from the previous case would make this
        // lookup fail as well.
        world::World::Current().Write([](world::Db& db) { world::ClearFaultRules(db); });
        // Win32 codes for the service manager's calls, the kit's result code for its own.
        DWORD rule = std::string(c.operation) == "GetServiceLogonAccount"
                         ? DWORD(c.code == S_OK ? MAPI_E_NOT_FOUND : c.code)
                         : DWORD(c.code == S_OK ? ERROR_ACCESS_DENIED : c.code & 0xFFFF);
        // The low 16 bits of such a result are the Win32 code: 0x80070005 gives 5, access denied,
        // and 0x80070424 gives 1060, no such service. For the S_OK rows a failure is still
        // planted, but on another machine.
        AddFault({.operation = c.operation, .code = rule, .machine = c.machine});
        CVLSetupApp app(m_ui);
        // An old value that must not survive: the lookup either replaces it or leaves the account
        // empty.
        app.m_serviceAccount = "stale";
        m_ui.messages.clear();
        m_ui.progresses[0] = testing::RecordingProgress();
        m_ui.RunWorker(SetupStage::Initializing, [&](SetupProgress& p) { app.Initialize(p); });
        EXPECT_FALSE(app.m_abort);
        // All six steps are reached in the failing cases too, so the warning does not cut the run
        // short.
        EXPECT_EQ(m_ui.Progress(SetupStage::Initializing).position, 6);
        // In these rows the fault is on a machine that is not the directory server, so the account
        // is found and nothing is shown.
        if (c.code == S_OK) {
            EXPECT_EQ(app.m_serviceAccount, "ACME\\ExchSvc");
            EXPECT_TRUE(m_ui.messages.empty());
            continue;
        }
        EXPECT_TRUE(app.m_serviceAccount.empty());
        ASSERT_EQ(m_ui.messages.size(), 1u);
        // The text is built from the full result code, so a Win32 error of the service manager
        // must have been turned into its HRESULT form: 5 becomes 0x80070005.
        EXPECT_EQ(m_ui.messages[0].text, warning + library::MapiErrorText(c.code));
        EXPECT_EQ(m_ui.messages[0].icon, MessageIcon::Exclamation);
    }
}

TEST_F(Initialization, AMachineWhoseVersionCannotBeReadStopsSetup) {
    // The rule names no machine, unlike the service faults above.
    AddFault({.operation = "GetVersionEx", .code = ERROR_ACCESS_DENIED});
    Run();
    EXPECT_TRUE(m_app->m_abort);
    ASSERT_EQ(m_ui.messages.size(), 1u);
    EXPECT_EQ(m_ui.messages[0].icon, MessageIcon::Stop);
    // The wording is left open; the user just has to be told something.
    EXPECT_FALSE(m_ui.messages[0].text.empty());
}

}  // namespace
}  // namespace vl::setup

// The installation and removal runs from ADMIN1, with the failed-step answers scripted.
#include "setup_world.h"

#include <library/attribute_set.h>
#include <library/error_text.h>
#include <win32/errors.h>
#include <win32/profile.h>
#include <win32/registry.h>
#include <win32/service.h>

#include <gtest/gtest.h>

namespace vl::setup {
namespace {

using library::CAttributeSet;
using library::CExchServer;
using testing::RecordingProgress;
using world::FaultWhen;

// The trailing backslash is part of the value, because the tests append file names straight to it.
constexpr const char* kProduct4 = "\\\\EXSRV4\\ADD-INS\\VLADMIN\\i386\\";

// Runs Install() and Remove() in the test's own process, with no wizard: a test marks servers,
// queues faults and the answers to failed steps, then compares what the recorded dialogs saw with
// what is left on the servers. Faults and answers must be set before the run. A removal test that
// runs again on the same fixture has to reset the recorder and the questions itself wherever it
// checks them afresh.
class Runs : public testing::SetupWorld {
protected:
    // The account is written into m_app after Initialize(), in place of what the wizard's account
    // page would have collected.
    void SetUp() override {
        SetupWorld::SetUp();
        Initialize();
        m_app->m_serviceAccount = "ACME\\ExchSvc";
        m_app->m_password = "service";
        m_app->m_password = "service";
    }

    // Each stage has its own recorder, so an installation followed by a removal in one test keeps
    // two separate sets of ticks and statuses.
    RecordingProgress& Installing() { return m_ui.Progress(SetupStage::Installing); }
    RecordingProgress& Removing() { return m_ui.Progress(SetupStage::Removing); }

    // An attribute of a directory object, read through a session of EXSRV1.
    static std::string Attribute(const std::string& dn, const std::string& name) {
        // A new session is opened for each read, so the value comes from the directory and not
        // from anything the run still holds in m_app.
        CExchServer reader;
        reader.SetMachineName("EXSRV1");
        reader.SetSiteName("East");
        reader.SetOrganizationName("Acme");
        EXPECT_TRUE(reader.StartDapi()) << reader.GetErrorText();
        CAttributeSet attributes;
        std::string text;
        // The marker text stands for an object that could not be read. ObjectExists() compares
        // with it, so the two strings must stay the same.
        if (!reader.ReadObject(dn, attributes))
            return "(no object)";
        attributes.GetString(name, text);
        return text;
    }
    static bool ObjectExists(const std::string& dn) {
        // Any failure to read the object counts as absence here, not only a missing object.
        return Attribute(dn, "Obj-Class") != "(no object)";
    }
    static std::string Profile(const std::string& file, const char* section, const char* key) {
        char buffer[256] = {};
        // The default "(none)" tells a missing key or file from a key with an empty value. Values
        // longer than 255 characters would be cut to fit the buffer.
        GetPrivateProfileString(section, key, "(none)", buffer, sizeof buffer, file.c_str());
        return buffer;
    }

    static constexpr const char* kEastAgent = "/o=Acme/ou=East/cn=Recipients/cn=KSVELLORA";
    static constexpr const char* kEastExtension =
        "/o=Acme/ou=East/cn=Configuration/cn=Add-Ins/cn=VLADMIN:i386";
};

// The full run without faults, which fixes the numbers the other tests rely on: one server is
// worth 12 ticks, and a clean run ends with position equal to range.
TEST_F(Runs, AnInstallationPutsTheWholeProductOnTheServer) {
    // Only the first permission is changed, so that its place in the settings text shows: the
    // check at the end expects "2" followed by 29 times "1", 30 characters in all.
    m_app->m_changePermissions[0] = 2;
    m_app->m_reminderDays = 30;
    // The two flags choose the run: true, false marks the server for installation, and false, true
    // marks it for removal.
    CExchServer* server = Mark("East", "EXSRV1", true, false);
    Install();
    EXPECT_TRUE(m_ui.questions.empty());
    EXPECT_FALSE(m_app->m_abort);
    EXPECT_EQ(Installing().statuses, std::vector<std::string>{"Installing on EXSRV1"});
    EXPECT_EQ(Installing().range, 12);
    EXPECT_EQ(Installing().position, 12);
    EXPECT_EQ(m_app->FinalText(), "Vellora setup complete.");
    EXPECT_EQ(server->GetDapiSession(), nullptr) << "ended after the last tick";

    const std::string folder = kProduct1;
    EXPECT_EQ(ReadText(folder + "VELLORA.EXE"), "service program");
    EXPECT_EQ(ReadText(folder + "Vellora.dat"), "/o=Acme/ou=East");
    EXPECT_TRUE(Exists(folder + "doc"));
    // The built language file keeps its texts and gets the names and the rules.
    EXPECT_EQ(Profile(folder + "English.ini", "FORM", "Title"), "Request");
    // The expected name is taken from what setup read from the directory server, so the test does
    // not depend on the names the test world uses.
    EXPECT_EQ(Profile(folder + "English.ini", "FORM", "CustomAttribute1"),
              m_app->m_directoryServer.GetCustomAttributeNames()[0]);
    EXPECT_EQ(Profile(folder + "English.ini", "Address", "Type"), "0");
    EXPECT_TRUE(Exists(folder + "UserLists.INI"));

    auto service = win32::FindService("EXSRV1", "KSVELLORA");
    ASSERT_TRUE(service);
    EXPECT_EQ(service->binaryPath, folder + "VELLORA.EXE");
    EXPECT_EQ(service->account, "ACME\\ExchSvc");
    // The agent of the earlier installation in East was replaced by this server's.
    EXPECT_EQ(Attribute(kEastAgent, "Home-Server"),
              "/o=Acme/ou=East/cn=Configuration/cn=Servers/cn=EXSRV1");
    EXPECT_EQ(Attribute(kEastAgent, "Computer-Name"), "EXSRV1");
    EXPECT_EQ(Attribute(kEastAgent, "Display Name"), "KS Vellora (East)");
    EXPECT_EQ(Attribute(kEastExtension, "Admin-Extension-Dll"), "VLADMIN.DLL");

    // The settings record as the members were.
    library::ServiceSettings settings = m_app->BuildSettings();
    EXPECT_EQ(settings.changePermissions, "2" + std::string(29, '1'));
    EXPECT_EQ(settings.reminderDays, 30);
    EXPECT_TRUE(settings.changeMarker);
}

TEST_F(Runs, IgnoreSkipsTheRestOfTheServerAndTheNextOneFollows) {
    // The fault is tied to EXSRV1, so the same step succeeds on EXSRV4 and the run can show that
    // it carries on.
    AddFault({.operation = "CreateDirectory", .code = ERROR_ACCESS_DENIED, .machine = "EXSRV1"});
    Mark("East", "EXSRV1", true, false);
    Mark("North", "EXSRV4", true, false);
    m_ui.answers = {RetryChoice::Ignore};
    Install();
    // Two marked servers at 12 ticks each.
    EXPECT_EQ(Installing().range, 24);
    ASSERT_EQ(m_ui.questions.size(), 1u);
    // rfind with start position 0 can match only at the beginning, so this checks a prefix and
    // leaves the rest of the path and the error text open.
    EXPECT_EQ(m_ui.questions[0].rfind("Could not create the directory: \\\\EXSRV1\\ADD-INS", 0), 0u)
        << m_ui.questions[0];
    // Four steps done, then the eight ticks that were left for the first server.
    ASSERT_GE(Installing().steps.size(), 5u);
    // 4 + 8 = 12: the skipped server still uses up its whole share of the bar. Without the step of
    // 8 the run would end at 16 of 24.
    EXPECT_EQ(std::vector<int>(Installing().steps.begin(), Installing().steps.begin() + 5),
              (std::vector<int>{1, 1, 1, 1, 8}));
    EXPECT_EQ(Installing().position, 24);
    EXPECT_EQ(Installing().statuses,
              (std::vector<std::string>{"Installing on EXSRV1", "Installing on EXSRV4"}));
    EXPECT_FALSE(m_app->m_abort);
    EXPECT_TRUE(Exists(std::string(kProduct4) + "VELLORA.EXE"));
    EXPECT_FALSE(win32::FindService("EXSRV1", "KSVELLORA"));
    EXPECT_EQ(m_app->m_skippedServers, std::vector<std::string>{"EXSRV1"});
    EXPECT_NE(m_app->FinalText().find("skipped"), std::string::npos);
    EXPECT_NE(m_app->FinalText(), "Vellora setup complete.");
    EXPECT_EQ(m_app->FinalIcon(), MessageIcon::Exclamation);
}

TEST_F(Runs, ARetriedSettingsRecordIsWrittenAgainOnTheSameSession) {
    // The fault fires once, so the first write fails and the retried one goes through.
    AddFault({.operation = "DAPIWrite", .code = 0xC0000001, .when = FaultWhen::Count, .n = 1});
    Mark("East", "EXSRV1", true, false);
    m_ui.answers = {RetryChoice::Retry};
    Install();
    ASSERT_EQ(m_ui.questions.size(), 1u);
    // Still 12 and not 13: the failed attempt adds no tick of its own.
    EXPECT_EQ(Installing().position, 12);
    EXPECT_FALSE(m_app->m_abort);
    EXPECT_EQ(Attribute(kEastAgent, "Computer-Name"), "EXSRV1");
    EXPECT_EQ(m_app->FinalText(), "Vellora setup complete.");
}

TEST_F(Runs, AFailedWriteOfTheLanguageFileIsAskedAboutAndNeverPassesAsDone) {
    // The pattern limits the fault to the language file, so the steps before it succeed. It also
    // outlasts the Retry, which is why a second question comes and takes the Abort.
    AddFault({.operation = "CreateFile", .code = ERROR_ACCESS_DENIED, .match = "*English.ini"});
    Mark("East", "EXSRV1", true, false);
    Mark("North", "EXSRV4", true, false);
    m_ui.answers = {RetryChoice::Retry, RetryChoice::Abort};
    Install();
    ASSERT_EQ(m_ui.questions.size(), 2u);
    EXPECT_EQ(m_ui.questions[1].rfind(std::string("Could not write the custom attribute names to "
                                                  "the file ") +
                                          kProduct1 + "English.ini.\n",
                                      0),
              0u)
        << m_ui.questions[1];
    EXPECT_TRUE(m_app->m_abort);
    EXPECT_EQ(m_app->m_outcome, SetupOutcome::InstallationStopped);
    EXPECT_EQ(m_app->FinalText(),
              "Vellora setup was stopped while installing Vellora on EXSRV1. "
              "That server may be incomplete; servers after it were not "
              "touched.");
    // Nothing after the failed step, and nothing on the next server.
    EXPECT_FALSE(win32::FindService("EXSRV1", "KSVELLORA"));
    EXPECT_FALSE(Exists(std::string(kProduct4) + "VELLORA.EXE"));
    // Six ticks were done before the language file's step. Unlike Ignore, Abort does not add the
    // server's remaining ticks, so the bar stays where the run stopped.
    EXPECT_EQ(Installing().position, 6);
}

// Even when the failure is in the last step, Ignore lists the server as skipped, so the final
// message cannot report a complete setup.
TEST_F(Runs, AFailedWriteOfTheUserListsIsAskedAboutLast) {
    // The user lists are written to a copy that then replaces the file.
    AddFault({.operation = "CopyFile", .code = ERROR_ACCESS_DENIED, .match = "*UserLists.INI"});
    Mark("East", "EXSRV1", true, false);
    m_ui.answers = {RetryChoice::Ignore};
    Install();
    ASSERT_EQ(m_ui.questions.size(), 1u);
    EXPECT_EQ(m_ui.questions[0], std::string("Could not write the user lists to the file ") +
                                     kProduct1 + "UserLists.INI.");
    EXPECT_EQ(Installing().position, 12);
    EXPECT_EQ(m_app->m_skippedServers, std::vector<std::string>{"EXSRV1"});
}

TEST_F(Runs, ACancelStopsTheRunAtTheNextTick) {
    Mark("East", "EXSRV1", true, false);
    Mark("North", "EXSRV4", true, false);
    // The third tick is the one that reports the cancel and it is not counted, so the position
    // below is 2.
    Installing().cancelAtCall = 3;
    Install();
    EXPECT_TRUE(m_app->m_abort);
    EXPECT_EQ(Installing().position, 2);
    EXPECT_EQ(Installing().statuses, std::vector<std::string>{"Installing on EXSRV1"});
    EXPECT_EQ(m_app->FinalText().rfind("Vellora setup was cancelled while installing Vellora on "
                                       "EXSRV1.",
                                       0),
              0u);
    EXPECT_FALSE(Exists("\\\\EXSRV4\\ADD-INS\\VLADMIN"));
}

TEST_F(Runs, ARemovalTakesAwayWhatTheInstallationMadeButTheEntriesOfTheRegistry) {
    Mark("East", "EXSRV1", true, false);
    Install();
    ASSERT_EQ(Installing().position, 12);
    // This file is not one that the installation copied, yet the removal must take it too, as
    // checked below.
    WriteText(std::string(kProduct1) + "FORM.CFG", "left by the service");
    WriteText(std::string(kProduct1) + "doc\\VLADMIN.HLP", "help");

    // Marking the same server again with the flags swapped turns it from installation to removal.
    Mark("East", "EXSRV1", false, true);
    // The doc folder still holds a file the list does not name, so the folders stay, and the
    // user is told.
    m_ui.answers = {RetryChoice::Ignore};
    Remove();
    ASSERT_EQ(m_ui.questions.size(), 1u);
    EXPECT_NE(m_ui.questions[0].find("doc"), std::string::npos) << m_ui.questions[0];
    EXPECT_EQ(m_app->m_skippedServers, std::vector<std::string>{"EXSRV1"});
    // A removal is worth 5 ticks for each server. The ignored folder step still brings the
    // position to 5.
    EXPECT_EQ(Removing().range, 5);
    EXPECT_EQ(Removing().position, 5);
    EXPECT_EQ(Removing().statuses, std::vector<std::string>{"Removing from EXSRV1"});
    EXPECT_FALSE(win32::FindService("EXSRV1", "KSVELLORA"));
    EXPECT_FALSE(ObjectExists(kEastAgent));
    EXPECT_FALSE(ObjectExists(kEastExtension));
    EXPECT_FALSE(Exists(std::string(kProduct1) + "VELLORA.EXE"));
    EXPECT_FALSE(Exists(std::string(kProduct1) + "FORM.CFG"));
    EXPECT_TRUE(Exists(std::string(kProduct1) + "doc\\VLADMIN.HLP"));

    // With the last foreign file gone, the second removal can delete the folders. It also shows
    // that a removal can be repeated when the service and directory objects are already gone.
    ASSERT_TRUE(DeleteFile((std::string(kProduct1) + "doc\\VLADMIN.HLP").c_str()));
    // Index 1 is the recorder behind Removing(). It is replaced so that the second run's position
    // is not mixed with the first's.
    m_ui.progresses[1] = RecordingProgress();
    m_ui.questions.clear();
    Remove();
    EXPECT_TRUE(m_ui.questions.empty());
    EXPECT_EQ(Removing().position, 5);
    EXPECT_FALSE(Exists("\\\\EXSRV1\\ADD-INS\\VLADMIN"));
    // Only the product's own folder goes; the share's ADD-INS folder above it stays.
    EXPECT_TRUE(Exists("\\\\EXSRV1\\ADD-INS"));
    HKEY root = nullptr, key = nullptr;
    // The key is opened in EXSRV1's registry over the network, as the test itself runs as another
    // machine. Its presence shows that the uninstall entry outlives the removal.
    ASSERT_EQ(RegConnectRegistry("EXSRV1", HKEY_LOCAL_MACHINE, &root), 0);
    EXPECT_EQ(
        RegOpenKeyEx(root, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KS Vellora", 0,
                     KEY_READ, &key),
        0);
    RegCloseKey(key);
    RegCloseKey(root);
}

// The local copy is deleted only if m_server names the server being removed and m_appDir is not
// empty. The three runs break one condition at a time and then meet both.
TEST_F(Runs, TheLocalCopyGoesOnlyWithItsServerAndARecordedFolder) {
    ASSERT_TRUE(CreateDirectory("C:\\Vellora", nullptr));
    WriteText("C:\\Vellora\\VELLORA.EXE", "local copy");
    m_app->m_server = "EXSRV1";
    Mark("East", "EXSRV1", false, true);

    // No folder recorded: left alone.
    m_app->m_appDir.clear();
    Remove();
    EXPECT_TRUE(Exists("C:\\Vellora\\VELLORA.EXE"));
    // The step that leaves the local copy alone is still ticked, so the bar reaches its end.
    EXPECT_EQ(Removing().position, 5);

    // Another server: left alone.
    m_app->m_appDir = "C:\\Vellora\\";
    m_app->m_server = "EXSRV2";
    m_ui.progresses[1] = RecordingProgress();
    Remove();
    EXPECT_TRUE(Exists("C:\\Vellora\\VELLORA.EXE"));

    m_app->m_server = "EXSRV1";
    m_ui.progresses[1] = RecordingProgress();
    Remove();
    // The questions are not cleared between the runs, so this covers all three: finding nothing to
    // remove on EXSRV1 is not a failed step.
    EXPECT_TRUE(m_ui.questions.empty());
    EXPECT_FALSE(Exists("C:\\Vellora"));
    EXPECT_TRUE(Exists("C:\\VLSETUP\\Files.dat"));
    EXPECT_EQ(Removing().position, 5);
}

TEST_F(Runs, ALocalFolderThatIsARootIsNeverEmptied) {
    // A file with a product file's name at the root would be lost if setup cleaned that folder by
    // name.
    WriteText("C:\\VELLORA.EXE", "not ours to delete");
    m_app->m_server = "EXSRV1";
    m_app->m_appDir = "C:\\";
    Mark("East", "EXSRV1", false, true);
    m_ui.answers = {RetryChoice::Abort};
    Remove();
    ASSERT_EQ(m_ui.questions.size(), 1u);
    // The refusal arrives as an ordinary failed step, so it is answered like any other, here with
    // Abort.
    EXPECT_NE(m_ui.questions[0].find("not a folder that setup may remove"), std::string::npos);
    EXPECT_TRUE(Exists("C:\\VELLORA.EXE"));
    EXPECT_EQ(m_app->m_outcome, SetupOutcome::RemovalStopped);
    EXPECT_EQ(m_app->FinalText(),
              "Vellora setup was stopped while removing Vellora from EXSRV1. "
              "Nothing was installed; servers after it were not touched.");
}

TEST_F(Runs, AbortInARemovalStepStopsTheRun) {
    AddFault({.operation = "OpenService", .code = ERROR_ACCESS_DENIED, .machine = "EXSRV1"});
    Mark("East", "EXSRV1", false, true);
    Mark("North", "EXSRV4", false, true);
    // Each failed attempt asks again, so one Retry and one Abort make two questions.
    m_ui.answers = {RetryChoice::Retry, RetryChoice::Abort};
    Remove();
    EXPECT_EQ(m_ui.questions.size(), 2u);
    EXPECT_TRUE(m_app->m_abort);
    // The service step comes before the first tick, so nothing is counted. The single status below
    // shows that EXSRV4 was never started.
    EXPECT_EQ(Removing().position, 0);
    EXPECT_EQ(Removing().statuses, std::vector<std::string>{"Removing from EXSRV1"});
}

}  // namespace
}  // namespace vl::setup

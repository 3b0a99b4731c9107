// VLSetup.exe as delivered, in its own process in the administration world on ADMIN1, every
// window driven by a script file as a person would, with a screenshot of each.
#include "setup_world.h"

#include <library/attribute_set.h>
#include <library/error_text.h>
#include <organization/scripted_program.h>
#include <win32/errors.h>
#include <win32/service.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace vl::setup::testing {
namespace {

class SetupProgramTest : public SetupWorld {
protected:
    void SetUp() override {
        SetupWorld::SetUp();
        ASSERT_NO_FATAL_FAILURE(AddAdministrator());
    }
    static std::filesystem::path Screenshot(const std::string& name) {
        std::filesystem::path folder = VL_SCREENSHOT_DIR;
        std::filesystem::create_directories(folder);
        return folder / (name + ".png");
    }
    // Runs the program under the script; its exit code, its stderr in m_errors.
    int RunProgram(const std::string& script, const std::string& name = "VLSetup.exe") {
        std::filesystem::path program = organization::testing::Delivered(name);
        EXPECT_TRUE(std::filesystem::exists(program)) << program;
        organization::testing::ScriptedOutcome run = organization::testing::RunScripted(
            {.program = program,
             .scriptFile = m_folder / "setup.vlui",
             .script = script,
             .world = m_folder / "world",
             .environment = "VL_MACHINE=ADMIN1 VL_FOLDER='C:\\VLSETUP'",
             .startFolder = m_folder});
        m_errors = run.errors;
        EXPECT_TRUE(run.exited);
        return run.exitCode;
    }
    bool ScriptFailed() const { return m_errors.find("vl-ui:") != std::string::npos; }
    static std::string Shot(const std::string& name) {
        return "  screenshot \"" + Screenshot(name).string() + "\"\n";
    }

    // The script's start: the initialisation, and the wizard opened on the several-sites choice.
    static std::string SeveralSites() {
        return "dialog 992\n  wait\n"
               "dialog \"Vellora Setup v3.0\"\n"
               "  check 1073 1\n"
               "  next\n";
    }
    // From the site list on: the account that setup proposes, the password, Finish on the
    // settings page, its address book logon.
    static std::string AccountAndFinish() {
        return "  next\n"
               "  expect-text 1017 \"ACME\\\\ExchSvc\"\n"
               "  set 1068 \"service\"\n"
               "  set 1002 \"service\"\n"
               "  next\n"
               "  finish\n"
               "dialog \"Choose Profile\"\n"
               "  click 1\n";
    }
    static std::string ProgressDialogs(int count) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += "dialog 992\n  wait\n";
        return text;
    }
    static std::string Box(const std::string& text, const char* buttons, const char* icon,
                           const char* answer) {
        return "messagebox " + organization::testing::ScriptQuoted(text) +
               " \"Vellora Setup v3.0\" " + buttons + " " + icon + " " + answer + "\n";
    }
    static std::string Done(const std::string& text = "Vellora setup complete.",
                            const char* icon = "MB_ICONINFORMATION") {
        return Box(text, "MB_OK", icon, "IDOK");
    }
    static std::string Older(const std::string& site, const std::string& server) {
        return Box("An older version of Vellora has been found on:\nSite: " + site + "\nServer: " +
                       server + "\n\nYou must uninstall Vellora before reinstalling.",
                   "MB_OK", "MB_ICONSTOP", "IDOK");
    }
    // The question on a failed step; the texts are the server steps' own, checked there.
    static std::string FailedStep(const char* answer) {
        return std::string("messagebox * \"Vellora Setup v3.0\" MB_ABORTRETRYIGNORE MB_ICONSTOP ") +
               answer + "\n";
    }
    static std::string ConfirmSkip() {
        return Box("Are you sure you want to skip this server and continue with the next one?",
                   "MB_YESNO", "MB_ICONEXCLAMATION", "IDYES");
    }

    // A site without its earlier installation.
    static void RemoveAgent(const char* server, const char* site) {
        library::CExchServer agentServer;
        agentServer.SetMachineName(server);
        agentServer.SetSiteName(site);
        agentServer.SetOrganizationName("Acme");
        ASSERT_TRUE(agentServer.RemoveMailboxAgent("KSVELLORA", "KS Vellora"))
            << agentServer.GetErrorText();
    }
    // An earlier installation's administrator extension: its directory object in the site and
    // its library, a built file of that version, on the share of the server it is on.
    void EarlierExtension(const char* server, const char* site, const char* builtFile) {
        library::CExchServer installed;
        installed.SetMachineName(server);
        installed.SetSiteName(site);
        installed.SetOrganizationName("Acme");
        ASSERT_TRUE(installed.InstallAdminExtension("VLADMIN", "Vellora", 3, 0, "VLADMIN.DLL"))
            << installed.GetErrorText();
        ASSERT_TRUE(installed.CreateShareFolders("VLADMIN", true));
        WriteText(installed.ProductFolderPath("VLADMIN") + "VLADMIN.DLL", BuiltBytes(builtFile));
    }
    static std::string BuiltBytes(const char* builtFile) {
        std::ifstream in(BuiltFile(builtFile), std::ios::binary);
        std::string bytes(std::istreambuf_iterator<char>(in), {});
        EXPECT_FALSE(bytes.empty()) << builtFile;
        return bytes;
    }
    static bool HasService(const char* server) {
        return win32::FindService(server, "KSVELLORA").has_value();
    }

    std::string m_errors;
};

TEST_F(SetupProgramTest, CancelInTheWizardTouchesNothingAndEndsWithTheCancelMessage) {
    const std::string script = std::string("dialog 992\n") + Shot("initializing") + "  wait\n" +
                               "dialog \"Vellora Setup v3.0\"\n" + Shot("site_mode") +
                               "  click 2\n"
                               "messagebox \"Vellora setup was cancelled. Nothing was installed or "
                               "removed.\" \"Vellora Setup v3.0\" MB_OK MB_ICONEXCLAMATION IDOK\n";
    EXPECT_EQ(RunProgram(script), 0);
    EXPECT_FALSE(ScriptFailed()) << m_errors;
    EXPECT_FALSE(win32::FindService("EXSRV4", "KSVELLORA"));
}

// The directory server that cannot say its service account: a warning, and the account page
// opens empty.
TEST_F(SetupProgramTest, AnAccountTheDirectoryServerCannotGiveIsAWarning) {
    AddFault({.operation = "QueryServiceConfig", .code = ERROR_ACCESS_DENIED, .machine = "EXSRV3"});
    const std::string script =
        Box("Could not retrieve the name of the Microsoft Exchange Server service account.\n" +
                library::MapiErrorText(HRESULT(0x80070005)),
            "MB_OK", "MB_ICONEXCLAMATION", "IDOK") +
        "dialog 992\n  wait\n"
        "dialog \"Vellora Setup v3.0\"\n"
        "  next\n"
        "  set 1014 \"North\"\n"
        "  set 1013 \"EXSRV4\"\n"
        "  next\n"
        "  expect-text 1017 \"\"\n"
        "  click 2\n" +
        Box("Vellora setup was cancelled. Nothing was installed or removed.", "MB_OK",
            "MB_ICONEXCLAMATION", "IDOK");
    EXPECT_EQ(RunProgram(script), 0);
    EXPECT_FALSE(ScriptFailed()) << m_errors;
}

// The whole road on one site: the single-site page corrects the site's letter case, the account
// page refuses a confirmation that differs in case, the settings page takes the choices, and the
// installation puts the service on the server with those settings.
TEST_F(SetupProgramTest, AWholeInstallationOnOneSite) {
    const std::string script =
        std::string("dialog 992\n  wait\n") + "dialog \"Vellora Setup v3.0\"\n" +
        Shot("page_site_mode") +
        "  next\n"
        "  expect-text 1014 \"West\"\n"
        "  expect-text 1013 \"EXSRV3\"\n"
        "  set 1014 \"north\"\n"
        "  set 1013 \"EXSRV4\"\n"
        "  next\n"
        "  expect-text 1014 \"North\"\n" +
        Shot("page_site_server") +
        "  next\n"
        "  expect-text 1017 \"ACME\\\\ExchSvc\"\n"
        "  set 1068 \"service\"\n"
        "  set 1002 \"Service\"\n"
        "  next\n"
        "  set 1002 \"service\"\n" +
        Shot("page_service_account") +
        "  next\n"
        "  expect-check 1028 1\n"
        "  click 1027\n"
        "  expect-check 1027 0\n"
        "  check 1076 1\n"
        "  set 1100 \"\"\n"
        "  expect-text 1100 \"0\"\n"
        "  set 1100 \"366\"\n"
        "  finish\n"
        "  set 1100 \"14\"\n" +
        Shot("page_settings") +
        "  finish\n"
        "messagebox \"The Exchange Server 'EXSRV4' belongs to the Exchange Site 'North', not "
        "'north'\" \"Vellora Setup v3.0\" MB_OK MB_ICONSTOP IDOK\n"
        "messagebox \"The 'Password' entry does not match the 'Confirm Password' entry.  Please "
        "re-enter the password.\" * MB_OK MB_ICONSTOP IDOK\n"
        "dialog \"Choose Profile\"\n"
        "  click 1\n"
        "messagebox \"Reminder interval must be between 0 and 365.\" * MB_OK MB_NOICON IDOK\n"
        "dialog 992\n" +
        Shot("installing") +
        "  wait\n"
        "messagebox \"Vellora setup complete.\" \"Vellora Setup v3.0\" MB_OK "
        "MB_ICONINFORMATION IDOK\n";
    EXPECT_EQ(RunProgram(script), 0);
    EXPECT_FALSE(ScriptFailed()) << m_errors;
    auto service = win32::FindService("EXSRV4", "KSVELLORA");
    ASSERT_TRUE(service);
    EXPECT_EQ(service->account, "ACME\\ExchSvc");
    EXPECT_EQ(service->binaryPath, "\\\\EXSRV4\\ADD-INS\\VLADMIN\\i386\\VELLORA.EXE");
}

// East's earlier installation on EXSRV2 is recent and removed first when the user agrees;
// West's cannot tell its version and is refused; North is free. The removal runs before the
// installation, which puts the product on the first server of East and on North's.
TEST_F(SetupProgramTest, AReinstallOverSeveralSitesRemovesTheRecentInstallationFirst) {
    EarlierExtension("EXSRV2", "East", "VLVersion0.dll");  // 3.0
    EarlierExtension("EXSRV3", "West", "VLVersion4.dll");  // "Beta": no major version
    // This distribution has the extension too, and names it.
    PutFile("VLADMIN.DLL", BuiltBytes("VLVersion0.dll"));
    PutFile("Files.dat", Line("VELLORA.EXE", "VELLORA.EXE") + "\r\n" +
                             Line("ENGLISH.INI", "English.ini") + "\r\n" +
                             Line("VLADMIN.DLL", "VLADMIN.DLL") + "\r\n");
    // The language manager wrote a German file into the earlier installation.
    WriteText("\\\\EXSRV2\\ADD-INS\\VLADMIN\\i386\\GERMAN.INI", "[FORM]\r\n");
    const std::string script =
        SeveralSites() +
        "  check 1069 1\n"
        "  expect-text 1092 \"EXSRV1\"\n"
        "  click 1070\n"
        "  expect-check 1070 0\n"
        "  check 1071 1\n"
        "  expect-text 1094 \"EXSRV4\"\n" +
        Shot("site_list_reinstall") + AccountAndFinish() + ProgressDialogs(2) +
        Box("Vellora has been found on:\nSite: East\nServer: EXSRV2\n\nDo you want to remove "
            "this software before reinstalling?",
            "MB_YESNO", "MB_ICONEXCLAMATION", "IDYES") +
        Older("West", "EXSRV3") + Done();
    EXPECT_EQ(RunProgram(script), 0);
    EXPECT_FALSE(ScriptFailed()) << m_errors;
    // The earlier installation is gone with its folder, the library included.
    EXPECT_FALSE(Exists("\\\\EXSRV2\\ADD-INS\\VLADMIN"));
    EXPECT_TRUE(HasService("EXSRV1"));
    EXPECT_TRUE(HasService("EXSRV4"));
    EXPECT_FALSE(HasService("EXSRV3"));
    EXPECT_EQ(ReadText(std::string(kProduct1) + "Vellora.dat"), "/o=Acme/ou=East");
    EXPECT_EQ(ReadText("\\\\EXSRV4\\ADD-INS\\VLADMIN\\i386\\Vellora.dat"), "/o=Acme/ou=North");
    // West's installation is left as it was.
    EXPECT_TRUE(Exists("\\\\EXSRV3\\ADD-INS\\VLADMIN\\i386\\VLADMIN.DLL"));
}

// A share that fails twice with 53 goes on with the second Retry; Ignore on a copy that keeps
// failing skips the rest of that server, and the last message names it.
TEST_F(SetupProgramTest, RetryGetsPastAShareThatFailsTwiceAndIgnoreSkipsAFailedCopy) {
    RemoveAgent("EXSRV2", "East");
    AddFault({.operation = "CreateDirectory",
              .code = ERROR_BAD_NETPATH,
              .machine = "EXSRV1",
              .when = world::FaultWhen::Count,
              .n = 2});
    AddFault({.operation = "CopyFile", .code = ERROR_ACCESS_DENIED, .machine = "EXSRV4"});
    const std::string script = SeveralSites() + "  check 1069 1\n  check 1071 1\n" +
                               AccountAndFinish() + ProgressDialogs(1) + FailedStep("IDRETRY") +
                               FailedStep("IDRETRY") + FailedStep("IDIGNORE") + ConfirmSkip() +
                               Done(
                                   "Vellora setup finished, but these servers were skipped and "
                                   "may be incomplete: EXSRV4.",
                                   "MB_ICONEXCLAMATION");
    EXPECT_EQ(RunProgram(script), 0);
    EXPECT_FALSE(ScriptFailed()) << m_errors;
    EXPECT_TRUE(HasService("EXSRV1"));
    EXPECT_TRUE(Exists(std::string(kProduct1) + "VELLORA.EXE"));
    // Skipped after its folders: no file, no service.
    EXPECT_TRUE(Exists("\\\\EXSRV4\\ADD-INS\\VLADMIN\\i386"));
    EXPECT_FALSE(Exists("\\\\EXSRV4\\ADD-INS\\VLADMIN\\i386\\VELLORA.EXE"));
    EXPECT_FALSE(HasService("EXSRV4"));
}

// An unreachable first server fails its first step; Abort stops the run there and the last
// message says which server may be incomplete and that the next one was not touched. (It is
// the administrator's home server too, so the settings page works without an address book.)
TEST_F(SetupProgramTest, AbortOnAnUnreachableServerLeavesTheNextOneUntouchedAndSaysSo) {
    RemoveAgent("EXSRV2", "East");
    AddFault({.operation = "Reach", .code = ERROR_BAD_NETPATH, .machine = "EXSRV1"});
    const std::string script =
        SeveralSites() + "  check 1069 1\n  check 1071 1\n" + AccountAndFinish() +
        ProgressDialogs(1) +
        Box("Could not logon to a MAPI session.\nA network problem occurred. (80040115)", "MB_OK",
            "MB_ICONSTOP", "IDOK") +
        FailedStep("IDABORT") +
        Done(
            "Vellora setup was stopped while installing Vellora on EXSRV1. That server may be "
            "incomplete; servers after it were not touched.",
            "MB_ICONEXCLAMATION");
    EXPECT_EQ(RunProgram(script), 0);
    EXPECT_FALSE(ScriptFailed()) << m_errors;
    EXPECT_FALSE(HasService("EXSRV4"));
    EXPECT_FALSE(Exists("\\\\EXSRV4\\ADD-INS\\VLADMIN"));
}

// North's agent names no server: the single-site page refuses it under "*UNKNOWN*". Back from
// the account page and another server: only that one is installed on.
TEST_F(SetupProgramTest, AnUnknownServerIsRefusedAndBackFromTheAccountPageChoosesAgain) {
    {
        library::CExchServer directory;
        directory.SetMachineName("EXSRV3");
        directory.SetSiteName("West");
        directory.SetOrganizationName("Acme");
        AddAgent("EXSRV4", "North");
        ASSERT_TRUE(directory.StartDapi()) << directory.GetErrorText();
        library::CAttributeSet change;
        change.SetString("Obj-Class", "Mailbox-Agent");
        change.SetString("Directory Name", "/o=Acme/ou=North/cn=Recipients/cn=KSVELLORA");
        change.SetString("Home-MDB", "/o=Acme/ou=North");
        ASSERT_TRUE(directory.WriteObject(change)) << directory.GetErrorText();
        directory.EndDapi();
    }
    RemoveAgent("EXSRV2", "East");
    const std::string script = std::string(
                                   "dialog 992\n  wait\n"
                                   "dialog \"Vellora Setup v3.0\"\n"
                                   "  next\n"
                                   "  set 1014 \"North\"\n"
                                   "  set 1013 \"EXSRV4\"\n"
                                   "  next\n"
                                   "  expect-text 1013 \"EXSRV4\"\n"
                                   "  set 1014 \"East\"\n"
                                   "  set 1013 \"EXSRV2\"\n"
                                   "  next\n"
                                   "  back\n"
                                   "  expect-text 1013 \"EXSRV2\"\n"
                                   "  set 1013 \"EXSRV1\"\n") +
                               AccountAndFinish() + ProgressDialogs(1) +
                               Older("North", "*UNKNOWN*") + Done();
    EXPECT_EQ(RunProgram(script), 0);
    EXPECT_FALSE(ScriptFailed()) << m_errors;
    EXPECT_TRUE(HasService("EXSRV1"));
    EXPECT_FALSE(HasService("EXSRV2"));
    EXPECT_FALSE(HasService("EXSRV4"));
}

// Files.dat missing, or with a line that names a path out of the product folder: setup stops
// before its wizard, says why and that nothing was installed.
TEST_F(SetupProgramTest, AMissingOrBrokenFileListStopsSetupBeforeTheWizard) {
    struct Case {
        const char* list;  // nullptr: no Files.dat
        std::string text;
    } cases[] = {
        {nullptr,
         "Could not read the file: C:\\VLSETUP\\Files.dat\nThe system cannot find the "
         "file specified. (2)"},
        {"VELLORA.EXE          ..\\..\\VELLORA.EXE\r\n",
         "The file C:\\VLSETUP\\Files.dat is not a valid list of files: line 1 (\"VELLORA.EXE   "
         "       ..\\..\\VELLORA.EXE\") does not name a file in setup's folder and a file in the "
         "product folder."},
    };
    for (const Case& c : cases) {
        if (c.list)
            PutFile("Files.dat", c.list);
        else
            ASSERT_TRUE(DeleteFile("C:\\VLSETUP\\Files.dat"));
        const std::string script = std::string("dialog 992\n  wait\n") +
                                   Box(c.text, "MB_OK", "MB_ICONSTOP", "IDOK") +
                                   Done(
                                       "Vellora setup could not start. Nothing was installed or "
                                       "removed.",
                                       "MB_ICONSTOP");
        EXPECT_EQ(RunProgram(script), 0);
        EXPECT_FALSE(ScriptFailed()) << m_errors;
    }
    EXPECT_FALSE(HasService("EXSRV3"));
}

// Cancel in the installation's progress dialog: the dialog says so at once, the worker stops at
// its next tick, and the second server is never finished.
TEST_F(SetupProgramTest, CancelDuringTheInstallationStopsItAtTheNextStep) {
    RemoveAgent("EXSRV2", "East");
    const std::string script =
        SeveralSites() + "  check 1069 1\n  check 1071 1\n" + AccountAndFinish() +
        "dialog 992\n"
        "  click 2\n"
        "  expect-text 1010 \"Processing cancel message, please wait...\"\n"
        "  expect-enabled 2 0\n" +
        Shot("installation_cancelled") + "  wait\n" +
        Done(
            "Vellora setup was cancelled while installing Vellora on EXSRV1. That server may be "
            "incomplete; servers after it were not touched.",
            "MB_ICONEXCLAMATION");
    EXPECT_EQ(RunProgram(script), 0);
    EXPECT_FALSE(ScriptFailed()) << m_errors;
    EXPECT_FALSE(HasService("EXSRV4"));
}

// The program that the uninstall entry names changes nothing and says how Vellora is removed.
TEST_F(SetupProgramTest, TheUninstallProgramSaysThatSetupRemovesTheProduct) {
    const std::string script =
        "messagebox \"Vellora is removed from this server by Vellora Setup on the administration "
        "workstation: run VLSetup.exe from its distribution folder, choose this server's site "
        "and answer Yes when setup offers to remove the installation it found.\\n\\nNothing was "
        "changed.\" \"KS Vellora\" MB_OK MB_ICONINFORMATION IDOK\n";
    EXPECT_EQ(RunProgram(script, "Uninst.exe"), 0);
    EXPECT_FALSE(ScriptFailed()) << m_errors;
}

}  // namespace
}  // namespace vl::setup::testing

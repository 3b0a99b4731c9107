// VLSetup.exe as delivered, in its own process in the administration world on ADMIN1, every
// window driven by a script file as a person would, with a screenshot of each.
#include "setup_world.h"

#include <mapi/profiles.h>
#include <win32/service.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace vl::setup::testing {
namespace {

constexpr const char* kAccountWarning =
    "messagebox \"Could not retrieve the name of the Microsoft Exchange Server service account."
    "\\nAn unknown problem occurred. (80070424)\" \"Vellora Setup v3.0\" MB_OK "
    "MB_ICONEXCLAMATION IDOK\n";

class SetupProgramTest : public SetupWorld {
protected:
    void SetUp() override {
        SetupWorld::SetUp();
        // The administrator's mailbox and profile on ADMIN1, for the settings page's address book.
        m_organization->Mailbox({.site = "East",
                                 .alias = "admin",
                                 .displayName = "Administrator",
                                 .server = "EXSRV1",
                                 .ntAccount = "ACME\\Administrator"});
        ASSERT_EQ(mapi::CreateMailboxProfile("Administrator",
                                             "/o=Acme/ou=East/cn=Recipients/cn=admin", "EXSRV1"),
                  S_OK);
    }
    static std::filesystem::path Screenshot(const std::string& name) {
        std::filesystem::path folder = VL_SCREENSHOT_DIR;
        std::filesystem::create_directories(folder);
        return folder / (name + ".png");
    }
    // Runs the program under the script; its exit code, its stderr in m_errors.
    int RunProgram(const std::string& script) {
        const char* dist = std::getenv("VL_DIST_DIR");
        EXPECT_NE(dist, nullptr);
        std::filesystem::path program = std::filesystem::path(dist ? dist : "") / "VLSetup.exe";
        EXPECT_TRUE(std::filesystem::exists(program)) << program;
        std::filesystem::path scriptFile = m_folder / "setup.vlui";
        std::ofstream(scriptFile) << script;
        std::filesystem::path errors = m_folder / "errors.txt";
        std::string command =
            "cd '" + m_folder.string() + "' && VL_WORLD='" + (m_folder / "world").string() +
            "' VL_MACHINE=ADMIN1 VL_FOLDER='C:\\VLSETUP' VL_UI_SCRIPT='" + scriptFile.string() +
            "' QT_QPA_PLATFORM=offscreen '" + program.string() + "' 2>'" + errors.string() + "'";
        int status = std::system(command.c_str());
        std::ifstream log(errors);
        std::stringstream text;
        text << log.rdbuf();
        m_errors = text.str();
        EXPECT_TRUE(WIFEXITED(status));
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    bool ScriptFailed() const { return m_errors.find("vl-ui:") != std::string::npos; }
    static std::string Shot(const std::string& name) {
        return "  screenshot \"" + Screenshot(name).string() + "\"\n";
    }

    std::string m_errors;
};

TEST_F(SetupProgramTest, CancelInTheWizardTouchesNothingAndEndsWithTheCancelMessage) {
    const std::string script = std::string(kAccountWarning) + "dialog 992\n" +
                               Shot("initializing") + "  wait\n" +
                               "dialog \"Vellora Setup v3.0\"\n" + Shot("site_mode") +
                               "  click 2\n"
                               "messagebox \"Vellora setup was cancelled. Nothing was installed or "
                               "removed.\" \"Vellora Setup v3.0\" MB_OK MB_ICONEXCLAMATION IDOK\n";
    EXPECT_EQ(RunProgram(script), 0);
    EXPECT_FALSE(ScriptFailed()) << m_errors;
    EXPECT_FALSE(win32::FindService("EXSRV4", "KSVELLORA"));
}

// The whole road on one site: the single-site page corrects the site's letter case, the account
// page refuses a confirmation that differs in case, the settings page takes the choices, and the
// installation puts the service on the server with those settings.
TEST_F(SetupProgramTest, AWholeInstallationOnOneSite) {
    const std::string script =
        std::string(kAccountWarning) + "dialog 992\n  wait\n" + "dialog \"Vellora Setup v3.0\"\n" +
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
        "  set 1017 \"ACME\\\\ExchSvc\"\n"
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

}  // namespace
}  // namespace vl::setup::testing

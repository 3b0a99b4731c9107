/*
 * Checks the application object: its profile functions, its place as the current application and
 * the start sequence in AfxWinMain. The profile tests run in a fresh world with C:\Data and a
 * server share, and they steer the functions through m_pszProfileName. The start tests use
 * CountingApp, whose return values show which path AfxWinMain took.
 */
#include "mfc/win_app.h"

#include "mfc_world.h"
#include "world/programs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using WinAppTest = vl::mfc::testing::MfcWorldTest;

TEST_F(WinAppTest, ProfileFunctionsWorkOnTheFileTheyArePointedAt) {
    PutFile("C:\\Data\\GERMAN.INI",
            "[FORM]\r\nSendButton=Senden\r\nQuoted=\"Zitat\"\r\nCount=42\r\n");
    CWinApp app;
    CString path("C:\\Data\\GERMAN.INI");
    // The member is a bare pointer to the text inside path, so path has to stay alive and
    // unchanged while the profile functions are used.
    app.m_pszProfileName = path;
    // Section and key names match in any case.
    EXPECT_EQ(app.GetProfileString("form", "sendbutton"), "Senden");
    // The quotes around the value in the file are not part of the result.
    EXPECT_EQ(app.GetProfileString("FORM", "Quoted"), "Zitat");
    EXPECT_EQ(app.GetProfileString("FORM", "Missing"), "");
    EXPECT_EQ(app.GetProfileString("FORM", "Missing", "default"), "default");
    EXPECT_EQ(app.GetProfileInt("FORM", "Count", 7), 42u);
    EXPECT_EQ(app.GetProfileInt("FORM", "Missing", 7), 7u);

    EXPECT_TRUE(app.WriteProfileString("REPLY MESSAGE", "Commit", "Gespeichert."));
    EXPECT_TRUE(app.WriteProfileInt("Title", "Type", 2));
    EXPECT_EQ(app.GetProfileString("Reply Message", "COMMIT"), "Gespeichert.");
    EXPECT_EQ(app.GetProfileInt("Title", "Type", 0), 2u);
    // path is declared after app and therefore destroyed first; clearing the member keeps app from
    // pointing at its freed text.
    app.m_pszProfileName = nullptr;
}

TEST_F(WinAppTest, WritingCreatesTheFileOfAnotherMachine) {
    CWinApp app;
    app.m_pszProfileName = "\\\\EXSRV1\\ADD-INS\\UserLists.INI";
    EXPECT_TRUE(app.WriteProfileString("Manager", "User1", "/o=Acme/ou=East/cn=Recipients/cn=a"));
    app.m_pszProfileName = nullptr;
    EXPECT_NE(FileBytes("\\\\EXSRV1\\ADD-INS\\UserLists.INI").find("User1="), std::string::npos);
}

TEST_F(WinAppTest, WithoutAProfileFileReadsGiveTheDefaultAndWritesFail) {
    CWinApp app;
    EXPECT_EQ(app.m_pszProfileName, nullptr);
    EXPECT_EQ(app.GetProfileString("FORM", "SendButton", "Send"), "Send");
    EXPECT_EQ(app.GetProfileInt("FORM", "Count", 3), 3u);
    EXPECT_FALSE(app.WriteProfileString("FORM", "SendButton", "x"));
}

TEST(WinApp, TheNewestApplicationIsCurrentUntilItEnds) {
    EXPECT_EQ(AfxGetApp(), nullptr);
    EXPECT_EQ(AfxGetAppName(), nullptr);
    {
        CWinApp outer("Vellora Setup v3.0");
        EXPECT_EQ(AfxGetApp(), &outer);
        EXPECT_STREQ(AfxGetAppName(), "Vellora Setup v3.0");
        {
            // The service's temporary application object has no name.
            CWinApp temporary;
            EXPECT_EQ(AfxGetApp(), &temporary);
            EXPECT_EQ(AfxGetAppName(), nullptr);
        }
        EXPECT_EQ(AfxGetApp(), &outer);
        // The name may be pointed elsewhere for a while and set back.
        LPCSTR saved = outer.m_pszAppName;
        // The name is looked up in the current application at each call, so a changed pointer
        // shows at once.
        outer.m_pszAppName = "Remote Configuration v3.0";
        EXPECT_STREQ(AfxGetAppName(), "Remote Configuration v3.0");
        outer.m_pszAppName = saved;
    }
    EXPECT_EQ(AfxGetApp(), nullptr);
}

// An application whose exit code tells the path taken. If InitInstance returns FALSE, ExitInstance
// alone gives 1; if it returns TRUE, Run gives 10 + 1 = 11.
class CountingApp : public CWinApp {
public:
    explicit CountingApp(BOOL initResult) : m_initResult(initResult) {}
    BOOL InitInstance() override {
        // Copied into a string, so that the test can read it after the start has ended.
        m_sawCommandLine = m_lpCmdLine;
        return m_initResult;
    }
    int Run() override { return 10 + ExitInstance(); }
    int ExitInstance() override { return 1; }

    BOOL m_initResult;
    std::string m_sawCommandLine;
};

TEST(WinApp, ProgramRunEndsWithExitInstanceOrRun) {
    {
        CountingApp app(FALSE);
        // A writable array, because the command line parameter is not a pointer to const.
        char arguments[] = "/language=GERMAN /servers=EXSRV1";
        EXPECT_EQ(AfxWinMain(nullptr, nullptr, arguments, 1), 1);
        EXPECT_EQ(app.m_sawCommandLine, "/language=GERMAN /servers=EXSRV1");
    }
    {
        CountingApp app(TRUE);
        EXPECT_EQ(AfxWinMain(nullptr, nullptr, nullptr, 1), 11);
        // A null command line reaches InitInstance as empty text.
        EXPECT_EQ(app.m_sawCommandLine, "");
    }
    // Both applications have gone out of scope, and a start without an application object gives
    // -1.
    EXPECT_EQ(AfxWinMain(nullptr, nullptr, nullptr, 1), -1);
}

TEST_F(WinAppTest, ProgramStartTakesItsNamesFromTheProgramFileAndTitleString) {
    // The variable tells the world which program file is running. It is removed right after the
    // start so that later tests do not inherit it.
    ASSERT_EQ(setenv(vl::world::kEnvProgram, "C:\\Program Files\\Vellora\\VLUForm.exe", 1), 0);
    CountingApp app(FALSE);
    AfxWinMain(nullptr, nullptr, nullptr, 1);
    unsetenv(vl::world::kEnvProgram);
    // The three names derive from the program path: the file name without folder and extension,
    // the full path with .HLP in place of .exe, and the bare name with .INI.
    EXPECT_STREQ(app.m_pszExeName, "VLUForm");
    EXPECT_STREQ(app.m_pszHelpFilePath, "C:\\Program Files\\Vellora\\VLUForm.HLP");
    EXPECT_STREQ(app.m_pszProfileName, "VLUForm.INI");
    // The program's title string names the application.
    EXPECT_STREQ(app.m_pszAppName, "Core Test Title");
}

TEST_F(WinAppTest, ProgramStartKeepsNamesAlreadyGiven) {
    CountingApp app(FALSE);
    // Set before the start, so AfxWinMain must leave it alone and fill in only names that are
    // still null, such as m_pszExeName.
    app.m_pszProfileName = "C:\\Data\\Own.INI";
    CWinApp* current = AfxGetApp();
    ASSERT_EQ(current, &app);
    AfxWinMain(nullptr, nullptr, nullptr, 1);
    EXPECT_STREQ(app.m_pszProfileName, "C:\\Data\\Own.INI");
    EXPECT_NE(app.m_pszExeName, nullptr);
}

}  // namespace

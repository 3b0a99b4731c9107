/*
 * Runs AfxWinMain on small application objects to check how the message loop ends and which exit
 * code comes out, then checks icon and bitmap lookup. AfxWinMain takes no application argument: it
 * works on the CWinApp constructed before the call, so the object must exist first.
 */
#include "mfc/dialog.h"
#include "mfc/icons.h"
#include "mfc/win_app.h"
#include "window_fixture.h"
#include "window_test_resources.h"

#include <gtest/gtest.h>

namespace {

using WinAppWindowTest = vl::mfc::testing::WindowTest;

constexpr int kQuitCommand = 42;

// A main window that ends the program's message loop by going away.
class CMainDialog : public CDialog {
protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        if (LOWORD(wParam) == kQuitCommand) {
            DestroyWindow();
            return TRUE;
        }
        return CDialog::OnCommand(wParam, lParam);
    }
};

class CLoopApp : public CWinApp {
public:
    BOOL InitInstance() override {
        if (!m_main.Create(IDD_DATA))
            return FALSE;
        m_pMainWnd = &m_main;
        // Posted, not sent: InitInstance runs before the message loop, so the command waits in the
        // queue and destroys the window only once the loop is pumping.
        m_main.PostMessage(WM_COMMAND, kQuitCommand);
        return TRUE;
    }
    CMainDialog m_main;
};

TEST_F(WinAppWindowTest, RunPumpsMessagesUntilTheMainWindowIsGone) {
    CLoopApp app;
    EXPECT_EQ(AfxWinMain(nullptr, nullptr, nullptr, SW_SHOWNORMAL), 0);
    EXPECT_EQ(app.m_pMainWnd, nullptr);
    EXPECT_EQ(app.m_main.m_hWnd, nullptr);
}

TEST_F(WinAppWindowTest, TheQuitCodeIsTheExitCode) {
    struct App : CWinApp {
        BOOL InitInstance() override {
            m_main.Create(IDD_DATA);
            m_pMainWnd = &m_main;
            // The quit request is queued before the loop starts, so the loop ends with code 7
            // although the main window still exists.
            PostQuitMessage(7);
            return TRUE;
        }
        CDialog m_main;
    } app;
    EXPECT_EQ(AfxWinMain(nullptr, nullptr, nullptr, SW_SHOWNORMAL), 7);
    app.m_pMainWnd = nullptr;
}

TEST_F(WinAppWindowTest, IconsComeFromTheResourceModule) {
    CWinApp app;
    HICON icon = app.LoadIcon(120);  // the gallery's
    ASSERT_NE(icon, nullptr);
    // Loading the same id again gives the same handle.
    EXPECT_EQ(app.LoadIcon(120), icon);
    EXPECT_EQ(app.LoadIcon(299), nullptr);
    EXPECT_NE(LoadIcon(nullptr, IDI_QUESTION), nullptr);
    EXPECT_NE(LoadBitmap(nullptr, MAKEINTRESOURCE(121)), nullptr);
}

}  // namespace

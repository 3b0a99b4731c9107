/*
 * Checks the script language that plays the user in dialogs, message boxes, menus and toolbars.
 * Each test loads a script, then runs a modal dialog; the steps are carried out while DoModal
 * runs, and the test afterwards looks at the dialog's members and result. An expectation that does
 * not hold is collected as a failure and the script goes on, whereas a script that cannot be
 * parsed throws ScriptError from LoadText.
 */
#include "mfc/data_exchange.h"
#include "mfc/dialog.h"
#include "mfc/list_controls.h"
#include "mfc/menu.h"
#include "mfc/message_box.h"
#include "mfc/toolbar.h"
#include "mfc/window_api.h"
#include "mfc/win_app.h"
#include "window_fixture.h"
#include "window_test_resources.h"

#include <gtest/gtest.h>

#include <QImage>

#include <chrono>
#include <filesystem>
#include <thread>

#include <unistd.h>

namespace {

class CScriptedDialog : public CDialog {
public:
    CScriptedDialog() : CDialog(IDD_DATA) {}
    BOOL OnInitDialog() override {
        // The items have to be in the combo box before the base OnInitDialog, which moves the
        // members into the controls and selects by index.
        for (const char* level : {"Low", "High"})
            static_cast<CComboBox*>(GetDlgItem(IDC_CHOICE))->AddString(level);
        return CDialog::OnInitDialog();
    }
    // Runs in both directions: members to controls when the dialog opens, controls to members on
    // OK. Text in IDC_COUNT that is not an integer brings up a message box and keeps the dialog
    // open.
    void DoDataExchange(CDataExchange* pDX) override {
        DDX_Text(pDX, IDC_NAME, m_name);
        DDX_Text(pDX, IDC_COUNT, m_count);
        DDX_CBIndex(pDX, IDC_CHOICE, m_choice);
        DDX_Check(pDX, IDC_MIXED, m_mixed);
    }
    CString m_name;
    int m_count = 0;
    // -1 means that nothing is selected. "High" is added second, so choosing it gives 1.
    int m_choice = -1;
    int m_mixed = 0;
};

using AutomationScriptTest = vl::mfc::testing::WindowTest;

TEST_F(AutomationScriptTest, AScriptFileDrivesDialogsAndAnswersBoxes) {
    CWinApp app("Scripted");
    // The process number in the name keeps test runs that overlap from sharing a folder.
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("vl_ui_script_" + std::to_string(getpid()));
    // The first OK finds "4x" in the integer field, so the message box appears and is answered by
    // the last line of the script. The dialog stays open, the count becomes 12 and the second OK,
    // written as 1, closes it. Ids may be decimal, hexadecimal or names such as IDOK.
    m_automation.LoadText(R"(# the dialog, then the box its first OK shows
dialog 300
  set 301 "Ann \"the\" first"
  type 302 "4x"
  choose 304 "High"
  check 306 2
  expect-check 306 2
  expect-enabled 0x2 1
  click IDOK
  set 302 "12"
  screenshot ")" + (folder / "data.png").string() +
                          R"("
  click 1
messagebox "Please enter an integer." "Scripted" MB_OK MB_ICONEXCLAMATION IDOK
)");
    CScriptedDialog dialog;
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_name, "Ann \"the\" first");
    EXPECT_EQ(dialog.m_count, 12);
    EXPECT_EQ(dialog.m_choice, 1);
    EXPECT_EQ(dialog.m_mixed, 2);
    // Loading the picture back shows that the screenshot step wrote a real image, in a folder that
    // the test itself does not create.
    QImage picture(QString::fromStdString((folder / "data.png").string()));
    EXPECT_FALSE(picture.isNull());
    std::filesystem::remove_all(folder);
}

TEST_F(AutomationScriptTest, ExpectationsOfAScriptThatDoNotHoldAreFailures) {
    m_automation.LoadText("dialog \"Data Exchange\"\n  expect-text 301 \"x\"\n  end 2\n");
    CScriptedDialog dialog;
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    std::vector<std::string> failures = TakeFailures();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("line 2: control 301 shows \"\", not \"x\""), std::string::npos)
        << failures[0];
}

TEST_F(AutomationScriptTest, AFaultyScriptNamesItsLine) {
    const char* const faulty[] = {
        "click 1\n",                       // a step before any dialog
        "dialog 300\n  wiggle 3\n",        // no such step
        "dialog 300\n  click\n",           // too few arguments
        "dialog 300\n  set 301 \"open\n",  // no closing quote
        "dialog 300\n  scroll 1009 sideways\n",
        "messagebox \"a\" \"b\" MB_OK\n",
        "dialog 300\n  click OK\n",  // no number
        "dialog 300\n  wait-text 301 \"x\" soon\n",
        "dialog 300\n  wait-text 301 \"x\" 0\n",
    };
    for (const char* text : faulty) {
        try {
            m_automation.LoadText(text, "faulty");
            // Reached only if LoadText accepted the faulty script.
            ADD_FAILURE() << text;
        } catch (const vl::ui::ScriptError& error) {
            // Searching backwards from position 0 can match only at the start, so this checks that
            // the message begins with the script's name.
            EXPECT_EQ(std::string(error.what()).rfind("faulty:", 0), 0u) << error.what();
        }
    }
}

// A dialog whose name field another thread fills by posted messages, as a notification would.
class CLateTextDialog : public CDialog {
public:
    static constexpr UINT kSetName = WM_USER + 7;
    CLateTextDialog() : CDialog(IDD_DATA) {}
    // A std::thread that is destroyed while still joinable ends the program, so the poster is
    // joined first.
    ~CLateTextDialog() override {
        if (m_poster.joinable())
            m_poster.join();
    }
    BOOL OnInitDialog() override {
        // The thread gets a copy of the window handle and only posts messages. The text itself is
        // set in WindowProc, on the dialog's own thread.
        HWND window = m_hWnd;
        m_poster = std::thread([window] {
            // The field shows "Ready 1", "Ready 2" and "Ready 3" in turn, with at least 30 ms
            // before each.
            for (WPARAM n = 1; n <= 3; ++n) {
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                ::PostMessage(window, kSetName, n, 0);
            }
        });
        return CDialog::OnInitDialog();
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == kSetName) {
            SetDlgItemText(IDC_NAME, ("Ready " + std::to_string(wParam)).c_str());
            return 0;
        }
        return CDialog::WindowProc(message, wParam, lParam);
    }
    std::thread m_poster;
};

TEST_F(AutomationScriptTest, WaitTextLetsTheProgramRunUntilTheTextMatchesOrTheLimitPasses) {
    struct Case {
        const char* pattern;
        int seconds;
        bool matches;
        const char* after;  // the text the step after it sees
    };
    // The first pattern waits for the last text and ignores case. "Ready ?" already matches "Ready
    // 1", so the following step accepts any number. "never*" runs out after one second, by which
    // time the field is expected to show "Ready 3".
    const Case cases[] = {{"ready 3", 10, true, "Ready 3"},
                          {"Ready ?", 10, true, "Ready *"},
                          {"never*", 1, false, "Ready 3"}};
    for (const Case& c : cases) {
        m_automation.LoadText(std::string("dialog 300\n  wait-text 301 \"") + c.pattern + "\" " +
                              std::to_string(c.seconds) + "\n  wait-text 301 \"" + c.after +
                              "\" 1\n  end 2\n");
        CLateTextDialog dialog;
        EXPECT_EQ(dialog.DoModal(), 2) << c.pattern;
        // Fetching the failures also empties the list, so each case counts only its own.
        std::vector<std::string> failures = TakeFailures();
        if (c.matches) {
            EXPECT_TRUE(failures.empty()) << c.pattern;
        } else {
            ASSERT_EQ(failures.size(), 1u) << c.pattern;
            EXPECT_NE(failures[0].find("not \"never*\", after 1 s"), std::string::npos)
                << failures[0];
        }
    }
}

// A dialog with a menu bar and a toolbar that records the commands it gets.
class CCommandDialog : public CDialog {
public:
    CCommandDialog() : CDialog(IDD_DATA) {}
    BOOL OnInitDialog() override {
        HMENU bar = CreateMenu();
        HMENU file = CreatePopupMenu();
        AppendMenu(file, MF_STRING, 500, "&Go");
        // Grayed, so that a script which asks for it has to be refused.
        AppendMenu(file, MF_STRING | MF_GRAYED, 501, "Stop");
        AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
        ::SetMenu(m_hWnd, bar);
        HWND toolbar =
            CreateWindowEx(0, TOOLBARCLASSNAME, "", WS_CHILD | WS_VISIBLE, 0, 0, 200, 24, m_hWnd,
                           reinterpret_cast<HMENU>(UINT_PTR{900}), nullptr, nullptr);
        // The first button is enabled; the second has state 0 and is therefore disabled.
        TBBUTTON buttons[2] = {{0, 600, TBSTATE_ENABLED, TBSTYLE_BUTTON, 0, -1},
                               {0, 601, 0, TBSTYLE_BUTTON, 0, -1}};
        ::SendMessage(toolbar, TB_ADDBUTTONS, 2, reinterpret_cast<LPARAM>(buttons));
        return CDialog::OnInitDialog();
    }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        // Ids below 500, such as those of the dialog's own controls, are not recorded. The base
        // class still gets each command.
        if (LOWORD(wParam) >= 500)
            m_commands.push_back(LOWORD(wParam));
        return CDialog::OnCommand(wParam, lParam);
    }
    std::vector<int> m_commands;
};

TEST_F(AutomationScriptTest, MenuBarCommandsAndToolbarButtonsAreChosenAsAUserWould) {
    // Of the six tries two succeed: "file" "go", matched in any case, sends 500, and button 0
    // sends 600. The other four fail in script order: a grayed item, a menu that does not exist, a
    // disabled button and an index beyond the two buttons.
    m_automation.LoadText(R"(dialog 300
  command "file" "go"
  command "File" "Stop"
  command "Edit" "Go"
  button 900 0
  button 900 1
  button 900 5
  end 2
)");
    CCommandDialog dialog;
    EXPECT_EQ(dialog.DoModal(), 2);
    EXPECT_EQ(dialog.m_commands, (std::vector<int>{500, 600}));
    std::vector<std::string> failures = TakeFailures();
    ASSERT_EQ(failures.size(), 4u);
    EXPECT_NE(failures[0].find("grayed"), std::string::npos) << failures[0];
    EXPECT_NE(failures[1].find("no menu command"), std::string::npos) << failures[1];
    EXPECT_NE(failures[2].find("disabled"), std::string::npos) << failures[2];
    EXPECT_NE(failures[3].find("has no button 5"), std::string::npos) << failures[3];
    // A grayed item that was asked about stays grayed.
    m_automation.LoadText(
        "dialog 300\n  command \"File\" \"Stop\"\n  command \"File\" \"Stop\"\n  end 2\n");
    // Both tries happen in one dialog with one menu, so a first try that enabled the item would
    // let the second one through and leave only one failure.
    CCommandDialog again;
    EXPECT_EQ(again.DoModal(), 2);
    EXPECT_EQ(again.m_commands, std::vector<int>{});
    EXPECT_EQ(TakeFailures().size(), 2u);
}

}  // namespace

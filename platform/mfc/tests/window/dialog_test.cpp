/*
 * Tests how dialogs exchange data with their members, how modal runs start and end, and where the
 * keyboard focus goes. DoModal does not return until the dialog ends, so each script and expected
 * message box is registered on m_automation beforehand and runs inside that call. Checks within a
 * script see the live controls; checks after DoModal see the return code and the members. Tests of
 * modeless dialogs call Create themselves and drive the window directly or enter the modal loop by
 * hand.
 */
#include "mfc/data_exchange.h"
#include "mfc/dialog.h"
#include "mfc/list_controls.h"
#include "mfc/message_box.h"
#include "mfc/win_app.h"
#include "window_fixture.h"
#include "window_test_resources.h"

#include <gtest/gtest.h>

namespace {

using vl::ui::DialogDriver;
using DialogTest = vl::mfc::testing::WindowTest;

class CDataDialog : public CDialog {
public:
    CDataDialog() : CDialog(IDD_DATA) {}

    // The lists are filled before the base call because that call moves the members into the
    // controls. With an empty list, index 1 of m_choice would have no entry to select.
    BOOL OnInitDialog() override {
        for (const char* level : {"Low", "Medium", "High"})
            static_cast<CComboBox*>(GetDlgItem(IDC_CHOICE))->AddString(level);
        for (const char* unit : {"Days", "Weeks"})
            static_cast<CComboBox*>(GetDlgItem(IDC_EDITABLE))->AddString(unit);
        return CDialog::OnInitDialog();
    }

    // One function serves both directions: pDX says whether members go to the controls or come
    // back. A DDV check must directly follow the DDX of its control, because a failed check
    // returns the focus to the control exchanged last.
    void DoDataExchange(CDataExchange* pDX) override {
        DDX_Text(pDX, IDC_NAME, m_name);
        DDV_MaxChars(pDX, m_name, 10);
        DDX_Text(pDX, IDC_COUNT, m_count);
        DDX_Check(pDX, IDC_ENABLED, m_enabled);
        DDX_CBIndex(pDX, IDC_CHOICE, m_choice);
        DDX_CBString(pDX, IDC_EDITABLE, m_unit);
        DDX_Check(pDX, IDC_MIXED, m_mixed);
        // The member is the zero-based index of the checked button in the group that starts at
        // IDC_DAILY, so 0 is daily and 1 is weekly.
        DDX_Radio(pDX, IDC_DAILY, m_frequency);
    }

    CString m_name = "Ann";
    int m_count = 3;
    int m_enabled = 0;
    int m_choice = 1;
    // Deliberately just a lower-case beginning of "Weeks", to exercise the prefix match that
    // ignores case.
    CString m_unit = "we";
    int m_mixed = 2;
    int m_frequency = 0;
};

TEST_F(DialogTest, ModalRunMovesTheDataInAndBackOut) {
    CDataDialog dialog;
    m_automation.OnDialog(IDD_DATA, [](DialogDriver& d) {
        // The members are in the controls when the script starts.
        EXPECT_EQ(d.Text(IDC_NAME), "Ann");
        EXPECT_EQ(d.Text(IDC_COUNT), "3");
        EXPECT_EQ(d.Text(IDC_CHOICE), "Medium");
        // The combo box selects the first entry that begins with the value.
        EXPECT_EQ(d.Text(IDC_EDITABLE), "Weeks");
        EXPECT_EQ(SendMessage(d.Item(IDC_MIXED), BM_GETCHECK, 0, 0), BST_INDETERMINATE);
        d.SetText(IDC_NAME, "Bob");
        // The spaces around the number are skipped when it is read, so m_count becomes 42.
        d.SetText(IDC_COUNT, " 42 ");
        d.Check(IDC_ENABLED, 1);
        d.Choose(IDC_CHOICE, "High");
        // "Months" is not in the list; the editable combo box hands back its typed text, not an
        // entry.
        d.SetText(IDC_EDITABLE, "Months");
        d.Check(IDC_MIXED, 0);
        d.Click(IDC_WEEKLY);
        d.Click(IDOK);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_name, "Bob");
    EXPECT_EQ(dialog.m_count, 42);
    EXPECT_EQ(dialog.m_enabled, 1);
    EXPECT_EQ(dialog.m_choice, 2);
    EXPECT_EQ(dialog.m_unit, "Months");
    EXPECT_EQ(dialog.m_mixed, 0);
    EXPECT_EQ(dialog.m_frequency, 1);
    // The window is gone when DoModal returns, but the object and its members live on and can
    // still be read.
    EXPECT_EQ(dialog.m_hWnd, nullptr);
}

TEST_F(DialogTest, CancelLeavesTheMembersAsTheyWere) {
    CDataDialog dialog;
    m_automation.OnDialog(IDD_DATA, [](DialogDriver& d) {
        d.SetText(IDC_NAME, "Bob");
        d.Click(IDCANCEL);
    });
    // Cancel ends the run without moving data back, so the "Bob" typed into the control is
    // dropped.
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.m_name, "Ann");
}

TEST_F(DialogTest, ABadNumberShowsTheLibrarysMessageAndKeepsTheDialogOpen) {
    // The application object supplies the title expected on the message box.
    CWinApp app("Data Test");
    CDataDialog dialog;
    m_automation.ExpectMessageBox(
        {"Please enter an integer.", "Data Test", MB_OK, MB_ICONEXCLAMATION, IDOK});
    m_automation.OnDialog(IDD_DATA, [](DialogDriver& d) {
        d.SetText(IDC_COUNT, "4x2");
        d.Click(IDOK);
        // Still open, with the focus on the number and its text selected.
        EXPECT_EQ(GetFocus(), d.Item(IDC_COUNT));
        // Both start at 9, a value outside the three-character text, so a message that fills in
        // nothing cannot pass the checks for 0 and 3.
        DWORD start = 9;
        DWORD end = 9;
        SendMessage(d.Item(IDC_COUNT), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                    reinterpret_cast<LPARAM>(&end));
        EXPECT_EQ(start, 0u);
        EXPECT_EQ(end, 3u);
        d.SetText(IDC_COUNT, "7");
        d.Click(IDOK);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_count, 7);
}

TEST_F(DialogTest, ATooLongTextShowsTheLimitAndFails) {
    CWinApp app("Data Test");
    CDataDialog dialog;
    m_automation.ExpectMessageBox(
        {"Please enter no more than 10 characters.", "Data Test", MB_OK, MB_ICONEXCLAMATION, IDOK});
    m_automation.OnDialog(IDD_DATA, [](DialogDriver& d) {
        // Setting the data limited the edit, which refuses typing beyond it.
        EXPECT_EQ(SendMessage(d.Item(IDC_NAME), EM_GETLIMITTEXT, 0, 0), 10);
        // The text has 17 characters. The limit of 10 holds back typing but not text set by
        // program, which is how the validation at OK gets something to refuse.
        d.SetText(IDC_NAME, "Bartholomew Jones");
        d.Click(IDOK);
        // The failed OK leaves the dialog open, so the script has to close it another way.
        d.Click(IDCANCEL);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // The exchange writes each member as it reads it, the failing one included.
    EXPECT_EQ(dialog.m_name, "Bartholomew Jones");
    EXPECT_EQ(dialog.m_count, 3);
}

TEST_F(DialogTest, AComboTextThatIsNoEntryLeavesADropListWithoutSelection) {
    struct Dialog : CDialog {
        Dialog() : CDialog(IDD_DATA) {}
        BOOL OnInitDialog() override {
            for (const char* name : {"ENGLISH", "GERMAN"})
                static_cast<CComboBox*>(GetDlgItem(IDC_CHOICE))->AddString(name);
            return CDialog::OnInitDialog();
        }
        void DoDataExchange(CDataExchange* pDX) override {
            DDX_CBString(pDX, IDC_CHOICE, m_language);
        }
        CString m_language = "KLINGON";
    } dialog;
    m_automation.OnDialog(IDD_DATA, [](DialogDriver& d) {
        // A drop-down list can show only its own entries, so an unknown value selects nothing. On
        // OK the empty text is read back and replaces "KLINGON" in the member.
        EXPECT_EQ(SendMessage(d.Item(IDC_CHOICE), CB_GETCURSEL, 0, 0), CB_ERR);
        d.Click(IDOK);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_language, "");
}

TEST_F(DialogTest, EndingInOnInitDialogSkipsTheModalLoop) {
    struct Dialog : CDialog {
        Dialog() : CDialog(IDD_DATA) {}
        BOOL OnInitDialog() override {
            // The base OnInitDialog is not called, and the run is ended before its loop begins.
            // The code given here still becomes the result of DoModal.
            EndDialog(IDRETRY);
            return TRUE;
        }
    } dialog;
    // No script: the loop never starts, so nothing needs driving.
    EXPECT_EQ(dialog.DoModal(), IDRETRY);
}

TEST_F(DialogTest, TheModalRunEndsThroughTheDialogsOwnDestroyWindow) {
    struct Dialog : CDialog {
        Dialog() : CDialog(IDD_DATA) {}
        BOOL DestroyWindow() override {
            // DoModal has to reach this override by a virtual call, and once only, so that cleanup
            // placed in a derived DestroyWindow also runs for modal dialogs.
            ++m_destroyed;
            return CDialog::DestroyWindow();
        }
        int m_destroyed = 0;
    } dialog;
    m_automation.OnDialog(IDD_DATA, [](DialogDriver& d) { d.Click(IDCANCEL); });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.m_destroyed, 1);
}

TEST_F(DialogTest, AMissingTemplateFailsTheModalRun) {
    CDialog dialog(299);
    // No window can be made without a template; -1 tells that apart from the button codes a
    // finished run returns.
    EXPECT_EQ(dialog.DoModal(), -1);
}

TEST_F(DialogTest, AWindowThatNoScriptDrivesFailsAndIsCancelled) {
    CDataDialog dialog;
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // The undriven window is cancelled, so the test does not hang, and the failure is recorded.
    // Here that record is the expected result, so the test takes it and checks its wording.
    std::vector<std::string> failures = TakeFailures();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("no script for the window \"Data Exchange\" (dialog 300)"),
              std::string::npos)
        << failures[0];
}

TEST_F(DialogTest, AScriptThatLeavesItsWindowOpenFails) {
    CDataDialog dialog;
    // Scripts can be matched by a title pattern as well as by dialog number.
    m_automation.OnDialog("Data*", [](DialogDriver& d) { d.SetText(IDC_NAME, "Bob"); });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    std::vector<std::string> failures = TakeFailures();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("left the window open"), std::string::npos) << failures[0];
}

TEST_F(DialogTest, ModelessDialogRunsModallyUntilEndModalLoop) {
    CDataDialog dialog;
    ASSERT_TRUE(dialog.Create(IDD_DATA));
    EXPECT_FALSE(dialog.IsWindowVisible());
    HWND window = dialog.m_hWnd;
    // Shown later, as a form shows its dialog once its data is there: the script waits for it.
    SetTimer(window, 1, 1, [](HWND hwnd, UINT, UINT_PTR, DWORD) {
        KillTimer(hwnd, 1);
        ShowWindow(hwnd, SW_SHOW);
    });
    m_automation.OnDialog(IDD_DATA, [](DialogDriver& d) {
        EXPECT_TRUE(IsWindowVisible(d.Window()));
        static_cast<CDialog*>(CWnd::FromHandle(d.Window()))->EndModalLoop(IDABORT);
    });
    // EndModalLoop ends just the loop and supplies its result. The window survives, unlike after
    // DoModal, and the caller must destroy it.
    EXPECT_EQ(dialog.RunModalLoop(), IDABORT);
    EXPECT_TRUE(IsWindow(window));
    dialog.DestroyWindow();
}

TEST_F(DialogTest, AltAndALabelsLetterFocusesTheControlAfterTheLabel) {
    CDialog dialog;
    ASSERT_TRUE(dialog.Create(102));  // the gallery's edit controls, each after its label
    dialog.ShowWindow(SW_SHOW);
    DialogDriver driver(dialog.m_hWnd);
    dialog.SetDlgItemText(1002, "secret");
    driver.PressKey(1001, "Alt+P");
    EXPECT_EQ(GetFocus(), dialog.GetDlgItem(1002)->m_hWnd);
    // The dialog manager selects the text of the edit it moves to.
    DWORD selection = static_cast<DWORD>(dialog.GetDlgItem(1002)->SendMessage(EM_GETSEL));
    EXPECT_EQ(HIWORD(selection), 6);
    driver.PressKey(1002, "Alt+N");
    EXPECT_EQ(GetFocus(), dialog.GetDlgItem(1004)->m_hWnd);
    dialog.DestroyWindow();
}

TEST_F(DialogTest, TheFocusGoesToTheFirstTabStopAndReturnsAfterTheDialog) {
    CDataDialog first;
    ASSERT_TRUE(first.Create(IDD_DATA));
    first.ShowWindow(SW_SHOW);
    // The focus is moved off the first tab stop on purpose: coming back to IDC_COUNT then shows
    // that the earlier focus was restored, not chosen anew.
    first.GetDlgItem(IDC_COUNT)->SetFocus();
    CDataDialog second;
    m_automation.OnDialog(IDD_DATA, [](DialogDriver& d) {
        EXPECT_EQ(GetFocus(), d.Item(IDC_NAME));
        d.Click(IDCANCEL);
    });
    second.DoModal();
    EXPECT_EQ(GetFocus(), first.GetDlgItem(IDC_COUNT)->m_hWnd);
}

}  // namespace

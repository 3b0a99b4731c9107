/*
 * Checks that commands, notifications and scroll messages reach the message map entry for their
 * control id and code. CRouteDialog fills its controls and writes a line to m_log in each handler;
 * the tests act through DialogDriver or send messages directly, then compare the log. Two flags
 * let a test refuse a tab change or stop the scroll bar from being moved. COverridingDialog adds a
 * second map on top to show the order of lookup between derived and base class.
 */
#include "mfc/common_controls.h"
#include "mfc/controls.h"
#include "mfc/dialog.h"
#include "mfc/list_controls.h"
#include "window_fixture.h"
#include "window_test_resources.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using vl::ui::DialogDriver;

// Records which handler each message reached.
class CRouteDialog : public CDialog {
public:
    CRouteDialog() : CDialog(IDD_ROUTE) {}

    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_COMBO));
        auto* list = static_cast<CListBox*>(GetDlgItem(IDC_LIST));
        for (const char* item : {"Apple", "Banana", "Cherry"}) {
            combo->AddString(item);
            list->AddString(item);
        }
        auto* tabs = static_cast<CTabCtrl*>(GetDlgItem(IDC_TABS));
        for (const char* title : {"General", "Phone"}) {
            TCITEM item{};
            item.mask = TCIF_TEXT;
            // TCITEM has a writable text pointer because it also serves for reading; inserting
            // only reads the text.
            item.pszText = const_cast<LPSTR>(title);
            // Using the current count as the index appends the tab.
            tabs->InsertItem(tabs->GetItemCount(), &item);
        }
        auto* bar = static_cast<CScrollBar*>(GetDlgItem(IDC_BAR));
        // Range 0 to 19, page 8, position 0. The page shortens the travel: 19 - 8 + 1 = 12 is the
        // highest position.
        SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 19, 8, 0, 0};
        bar->SetScrollInfo(&info);
        // Whatever the filling above has logged is dropped, so a test starts with an empty log.
        m_log.clear();
        return TRUE;
    }

    std::vector<std::string> m_log;
    // A nonzero result for TCN_SELCHANGING refuses the change.
    bool m_refuseTabChange = false;
    bool m_moveBar = true;

protected:
    afx_msg void OnPush() { m_log.push_back("push"); }
    afx_msg void OnTextChange() { m_log.push_back("text change"); }
    afx_msg void OnComboSelect() { m_log.push_back("combo select"); }
    afx_msg void OnComboEdit() { m_log.push_back("combo edit"); }
    afx_msg void OnListSelect() { m_log.push_back("list select"); }
    afx_msg void OnTabChanging(NMHDR* header, LRESULT* result) {
        m_log.push_back("tab changing " + std::to_string(header->idFrom));
        *result = m_refuseTabChange;
    }
    // TCN_SELCHANGE comes after the switch, so GetCurSel already gives the new tab.
    afx_msg void OnTabChange(NMHDR*, LRESULT*) {
        m_log.push_back("tab change " +
                        std::to_string(static_cast<CTabCtrl*>(GetDlgItem(IDC_TABS))->GetCurSel()));
    }
    afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) {
        // SB_ENDSCROLL closes a scroll action and would add a second line to the log for one step.
        if (nSBCode == SB_ENDSCROLL)
            return;
        // The comparison shows that the handler receives the same object that GetDlgItem returns
        // for the bar.
        m_log.push_back(
            "scroll " + std::to_string(nSBCode) + " at " + std::to_string(nPos) +
            (static_cast<CWnd*>(pScrollBar) == GetDlgItem(IDC_BAR) ? " from the bar" : ""));
        // A scroll bar reports the request but does not move itself; the parent has to set the new
        // position.
        if (m_moveBar && nSBCode == SB_LINEDOWN)
            pScrollBar->SetScrollPos(pScrollBar->GetScrollPos() + 1);
    }
    // The base is not called, so Enter is logged and the dialog stays open for the cases that
    // follow.
    void OnOK() override { m_log.push_back("ok"); }

    DECLARE_MESSAGE_MAP()
};

// Each entry needs both the control's id and the notification code to match, which is why
// IDC_COMBO and IDC_TABS appear twice.
BEGIN_MESSAGE_MAP(CRouteDialog, CDialog)
ON_BN_CLICKED(IDC_PUSH, OnPush)
ON_EN_CHANGE(IDC_TEXT, OnTextChange)
ON_CBN_SELCHANGE(IDC_COMBO, OnComboSelect)
ON_CBN_EDITCHANGE(IDC_COMBO, OnComboEdit)
ON_LBN_SELCHANGE(IDC_LIST, OnListSelect)
ON_NOTIFY(TCN_SELCHANGING, IDC_TABS, OnTabChanging)
ON_NOTIFY(TCN_SELCHANGE, IDC_TABS, OnTabChange)
ON_WM_VSCROLL()
END_MESSAGE_MAP()

// A handler of the derived class comes before the base's for the same command.
class COverridingDialog : public CRouteDialog {
protected:
    afx_msg void OnPushHere() { m_log.push_back("push here"); }
    DECLARE_MESSAGE_MAP()
};

// Naming CRouteDialog as the base chains the maps: whatever has no entry here is looked up there.
BEGIN_MESSAGE_MAP(COverridingDialog, CRouteDialog)
ON_BN_CLICKED(IDC_PUSH, OnPushHere)
END_MESSAGE_MAP()

class MessageMapTest : public vl::mfc::testing::WindowTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dialog.Create(IDD_ROUTE));
        m_dialog.ShowWindow(SW_SHOW);
    }
    void TearDown() override {
        m_dialog.DestroyWindow();
        WindowTest::TearDown();
    }
    HWND Item(int id) { return ::GetDlgItem(m_dialog.m_hWnd, id); }

    CRouteDialog m_dialog;
};

// One action on the dialog and the exact log it must leave; an empty log means that no handler may
// run.
struct Case {
    const char* what;
    std::function<void(DialogDriver&, HWND dialog)> act;
    std::vector<std::string> log;
};

TEST_F(MessageMapTest, MessagesReachTheHandlerOfTheirIdAndCode) {
    // Most pairs set a user's action against the same change made by the program. Combo, list and
    // tab controls notify only for the user, but an edit box sends EN_CHANGE for SetWindowText
    // too. Typing "Ba" gives two edit notifications, one for each character.
    const Case cases[] = {
        {"a click", [](DialogDriver& d, HWND) { d.Click(IDC_PUSH); }, {"push"}},
        {"another code of the button's id",
         [](DialogDriver& d, HWND dialog) {
             // The id has an entry, but for BN_CLICKED only, so this code finds no handler.
             SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDC_PUSH, EN_CHANGE),
                         reinterpret_cast<LPARAM>(d.Item(IDC_PUSH)));
         },
         {}},
        {"the program's own text",
         [](DialogDriver& d, HWND) { SetWindowText(d.Item(IDC_TEXT), "x"); },
         {"text change"}},
        {"a typed character",
         [](DialogDriver& d, HWND) { d.Type(IDC_TEXT, "y"); },
         {"text change"}},
        {"a combo entry the user picks",
         [](DialogDriver& d, HWND) { d.Choose(IDC_COMBO, "Cherry"); },
         {"combo select"}},
        {"a combo entry the program selects",
         [](DialogDriver& d, HWND) { SendMessage(d.Item(IDC_COMBO), CB_SETCURSEL, 1, 0); },
         {}},
        {"typing in the combo's edit part",
         [](DialogDriver& d, HWND) { d.Type(IDC_COMBO, "Ba"); },
         {"combo edit", "combo edit"}},
        {"the program's text in the combo",
         [](DialogDriver& d, HWND) { SetWindowText(d.Item(IDC_COMBO), "Date"); },
         {}},
        {"a list entry the user picks",
         [](DialogDriver& d, HWND) { d.ChooseIndex(IDC_LIST, 1); },
         {"list select"}},
        {"a list entry the program selects",
         [](DialogDriver& d, HWND) { SendMessage(d.Item(IDC_LIST), LB_SETCURSEL, 2, 0); },
         {}},
        {"a click on a tab",
         [](DialogDriver& d, HWND) { d.SelectTab(IDC_TABS, 1); },
         {"tab changing 315", "tab change 1"}},
        {"a tab the program selects",
         [](DialogDriver& d, HWND) { SendMessage(d.Item(IDC_TABS), TCM_SETCURSEL, 1, 0); },
         {}},
        {"a scroll bar's line down",
         [](DialogDriver& d, HWND) { d.Scroll(IDC_BAR, SB_LINEDOWN); },
         {"scroll 1 at 0 from the bar"}},
        {"Enter, which is the default button's command",
         [](DialogDriver& d, HWND) { d.PressKey(IDC_TEXT, "Enter"); },
         {"ok"}},
    };
    // All cases share one dialog, and only the log is cleared between them. Selections and texts
    // carry over, so the order counts: "tab change 1" needs tab 0 to be current until then.
    for (const Case& test : cases) {
        m_dialog.m_log.clear();
        DialogDriver driver(m_dialog.m_hWnd);
        test.act(driver, m_dialog.m_hWnd);
        EXPECT_EQ(m_dialog.m_log, test.log) << test.what;
    }
}

TEST_F(MessageMapTest, ARefusedTabChangeKeepsTheSelection) {
    m_dialog.m_refuseTabChange = true;
    DialogDriver(m_dialog.m_hWnd).SelectTab(IDC_TABS, 1);
    // The missing "tab change" line shows that the second notification is not sent after a
    // refusal.
    EXPECT_EQ(m_dialog.m_log, std::vector<std::string>{"tab changing 315"});
    EXPECT_EQ(SendMessage(Item(IDC_TABS), TCM_GETCURSEL, 0, 0), 0);
}

TEST_F(MessageMapTest, TheScrollBarMovesOnlyWhereTheParentPutsIt) {
    auto* bar = static_cast<CScrollBar*>(m_dialog.GetDlgItem(IDC_BAR));
    DialogDriver driver(m_dialog.m_hWnd);
    driver.Scroll(IDC_BAR, SB_LINEDOWN);
    EXPECT_EQ(bar->GetScrollPos(), 1);
    // The handler still runs from here on but leaves the position alone, so the next line down
    // keeps it at 1.
    m_dialog.m_moveBar = false;
    driver.Scroll(IDC_BAR, SB_LINEDOWN);
    EXPECT_EQ(bar->GetScrollPos(), 1);
    // Range 0 to 19 with a page of 8: the highest position is 12.
    EXPECT_EQ(bar->GetScrollLimit(), 12);
    // The return value is the previous position, 1, while the 40 is cut to the limit.
    EXPECT_EQ(bar->SetScrollPos(40), 1);
    EXPECT_EQ(bar->GetScrollPos(), 12);
}

TEST(MessageMap, TheDerivedClassesHandlerComesFirst) {
    // Without the fixture the test needs its own automation, declared first so that it outlives
    // the dialog.
    vl::ui::Automation automation;
    COverridingDialog dialog;
    ASSERT_TRUE(dialog.Create(IDD_ROUTE));
    dialog.ShowWindow(SW_SHOW);
    DialogDriver(dialog.m_hWnd).Click(IDC_PUSH);
    // A single line proves that the base's handler does not run as well.
    EXPECT_EQ(dialog.m_log, std::vector<std::string>{"push here"});
    dialog.DestroyWindow();
}

}  // namespace

/*
 * Checks up-down, progress and tab controls by setting them through their wrapper classes and
 * reading back what the controls report. The fixture creates and shows a fresh dialog for each of
 * its tests and keeps a pointer to its up-down control, which is usable only between SetUp and
 * TearDown. A DialogDriver plays the user's part, and the dialog's scroll handler records what the
 * control tells its parent. The tab control test stands outside the fixture and so makes its own
 * Automation and dialog.
 */
#include "mfc/common_controls.h"
#include "mfc/controls.h"
#include "mfc/dialog.h"
#include "window_fixture.h"

#include <gtest/gtest.h>

namespace {

using vl::ui::DialogDriver;

// The gallery's dialog of ranges: a scroll bar, an edit with an up-down control that shows its
// number there, and a progress bar.
constexpr int kRanges = 105;
constexpr int kDays = 1003;
constexpr int kSpin = 1004;
constexpr int kProgress = 1005;

class CRangesDialog : public CDialog {
public:
    CRangesDialog() : CDialog(kRanges) {}
    int m_scrolls = 0;
    int m_lastPosition = -1;

protected:
    afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) {
        // An up-down control reports to its parent through scroll messages, so the sender is
        // compared with the spin control to leave out the dialog's scroll bar. The cast brings
        // both pointers to CWnd* for the comparison.
        if (nSBCode == SB_THUMBPOSITION && static_cast<CWnd*>(pScrollBar) == GetDlgItem(kSpin)) {
            ++m_scrolls;
            m_lastPosition = static_cast<int>(nPos);
        }
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CRangesDialog, CDialog)
ON_WM_VSCROLL()
END_MESSAGE_MAP()

class CommonControlsTest : public vl::mfc::testing::WindowTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dialog.Create(kRanges));
        m_dialog.ShowWindow(SW_SHOW);
        m_spin = static_cast<CSpinButtonCtrl*>(m_dialog.GetDlgItem(kSpin));
    }
    void TearDown() override {
        m_dialog.DestroyWindow();
        WindowTest::TearDown();
    }
    CString Days() {
        CString text;
        m_dialog.GetDlgItemText(kDays, text);
        return text;
    }

    CRangesDialog m_dialog;
    CSpinButtonCtrl* m_spin = nullptr;
};

TEST_F(CommonControlsTest, AnUpDownControlStepsItsBuddysNumberWithinItsRange) {
    EXPECT_EQ(m_spin->GetBuddy(), m_dialog.GetDlgItem(kDays));
    m_spin->SetRange(0, 365);
    m_spin->SetPos(364);
    EXPECT_EQ(Days(), "364");
    DialogDriver driver(m_dialog.m_hWnd);
    // Three steps up from 364 would give 367, but the range stops at 365. The whole move is
    // expected to send one message, and the earlier SetPos none, so m_scrolls ends at 1.
    driver.Spin(kSpin, 3);
    EXPECT_EQ(Days(), "365");
    EXPECT_EQ(m_dialog.m_scrolls, 1);
    EXPECT_EQ(m_dialog.m_lastPosition, 365);
    // The position is read from the buddy's text, which the user may have typed.
    m_dialog.SetDlgItemText(kDays, "12");
    // The low word is the position and the high word an error flag, which becomes nonzero below
    // when the text is no number.
    EXPECT_EQ(LOWORD(m_spin->GetPos()), 12);
    EXPECT_EQ(HIWORD(m_spin->GetPos()), 0);
    driver.Spin(kSpin, -1);
    EXPECT_EQ(Days(), "11");
    m_dialog.SetDlgItemText(kDays, "abc");
    EXPECT_NE(HIWORD(m_spin->GetPos()), 0);
    // Numbers of four digits show a thousands separator.
    m_spin->SetRange(0, 5000);
    m_spin->SetPos(1200);
    EXPECT_EQ(Days(), "1,200");
}

TEST_F(CommonControlsTest, AnUpDownControlSitsAtItsBuddysRightEdge) {
    CRect buddy;
    CRect spin;
    m_dialog.GetDlgItem(kDays)->GetWindowRect(buddy);
    m_spin->GetWindowRect(spin);
    EXPECT_EQ(spin.left, buddy.right);
    EXPECT_EQ(spin.top, buddy.top);
    EXPECT_EQ(spin.Height(), buddy.Height());
}

TEST_F(CommonControlsTest, AProgressBarStartsOverPastTheEndOfItsRange) {
    auto* progress = static_cast<CProgressCtrl*>(m_dialog.GetDlgItem(kProgress));
    progress->SetRange(0, 10);
    progress->SetStep(4);
    // StepIt returns the position before the step: 0, then 4, which leaves 8. A third step reaches
    // 12, 2 past the end at 10, and so lands on 2.
    EXPECT_EQ(progress->StepIt(), 0);
    EXPECT_EQ(progress->StepIt(), 4);
    EXPECT_EQ(progress->GetPos(), 8);
    progress->StepIt();
    EXPECT_EQ(progress->GetPos(), 2);
    // Unlike a step, SetPos clamps: 99 becomes 10, while the return value is the old position 2.
    EXPECT_EQ(progress->SetPos(99), 2);
    EXPECT_EQ(progress->GetPos(), 10);
    progress->OffsetPos(-3);
    EXPECT_EQ(progress->GetPos(), 7);
}

TEST(TabControl, TabsKeepTheirTextsAndTheSelectionTheProgramGives) {
    vl::ui::Automation automation;
    CDialog dialog;
    ASSERT_TRUE(dialog.Create(106));  // the gallery's tab control
    auto* tabs = static_cast<CTabCtrl*>(dialog.GetDlgItem(1001));
    EXPECT_EQ(tabs->GetCurSel(), -1);
    for (const char* title : {"General", "Phone"}) {
        TCITEM item{};
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<LPSTR>(title);
        int count = tabs->GetItemCount();
        EXPECT_EQ(tabs->InsertItem(count, &item), count);
    }
    // Inserting the first tab selected it, and adding the second left that selection alone.
    // SetCurSel then returns the previous index, 0.
    EXPECT_EQ(tabs->GetCurSel(), 0);
    EXPECT_EQ(tabs->SetCurSel(1), 0);
    char text[32] = {};
    TCITEM read{};
    read.mask = TCIF_TEXT;
    read.pszText = text;
    // The caller supplies the buffer and its capacity; GetItem copies the text into it.
    read.cchTextMax = sizeof(text);
    ASSERT_TRUE(tabs->GetItem(1, &read));
    EXPECT_STREQ(text, "Phone");
    // The display area lies inside the control, below the tabs.
    CRect area;
    tabs->GetClientRect(area);
    CRect display = area;
    tabs->AdjustRect(FALSE, display);
    EXPECT_GT(display.top, area.top);
    EXPECT_LT(display.Width(), area.Width());
    // TRUE goes the other way, from display area to control rectangle, so it must undo the FALSE
    // call exactly.
    tabs->AdjustRect(TRUE, display);
    EXPECT_EQ(display, area);
    EXPECT_TRUE(tabs->DeleteAllItems());
    EXPECT_EQ(tabs->GetItemCount(), 0);
    dialog.DestroyWindow();
}

}  // namespace

/*
 * Checks that timers reach a dialog as WM_TIMER while its modal loop runs, and that setting and
 * killing them report success properly. The dialog starts its own timers and closes itself, so the
 * script only waits.
 */
#include "mfc/dialog.h"
#include "window_fixture.h"
#include "window_test_resources.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using vl::ui::DialogDriver;

// Counts WM_TIMER by id; ends after the third tick of timer 7.
class CTimerDialog : public CDialog {
public:
    CTimerDialog() : CDialog(IDD_DATA) {}
    std::vector<UINT_PTR> m_ticks;

    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        // A null callback makes the ticks arrive in OnTimer; both timers run at 5 ms.
        SetTimer(7, 5, nullptr);
        SetTimer(8, 5, nullptr);
        return TRUE;
    }

protected:
    afx_msg void OnTimer(UINT_PTR nIDEvent) {
        m_ticks.push_back(nIDEvent);
        if (nIDEvent == 8)
            KillTimer(8);
        // Killing timer 7 along with ending the dialog keeps a fourth tick from being recorded, as
        // the test expects exactly three.
        if (std::count(m_ticks.begin(), m_ticks.end(), 7) == 3) {
            KillTimer(7);
            EndDialog(IDOK);
        }
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTimerDialog, CDialog)
ON_WM_TIMER()
END_MESSAGE_MAP()

using TimerTest = vl::mfc::testing::WindowTest;

TEST_F(TimerTest, TimersTickWhileTheModalLoopRunsUntilKilled) {
    CTimerDialog dialog;
    m_automation.OnDialog(IDD_DATA, [](DialogDriver& d) { d.Wait(); });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(std::count(dialog.m_ticks.begin(), dialog.m_ticks.end(), 7), 3);
    // Killed after its first tick, timer 8 ticked once.
    EXPECT_EQ(std::count(dialog.m_ticks.begin(), dialog.m_ticks.end(), 8), 1);
}

TEST_F(TimerTest, KillingATimerThatIsNotThereFails) {
    CDialog dialog;
    ASSERT_TRUE(dialog.Create(IDD_DATA));
    EXPECT_FALSE(dialog.KillTimer(99));
    EXPECT_EQ(dialog.SetTimer(5, 1000, nullptr), 5u);
    EXPECT_TRUE(dialog.KillTimer(5));
    // The first kill removed the timer, so a second one finds nothing.
    EXPECT_FALSE(dialog.KillTimer(5));
    dialog.DestroyWindow();
    // Once the window is destroyed, no timer can be set through the dialog's handle, and the
    // result is 0.
    EXPECT_EQ(SetTimer(dialog.m_hWnd, 5, 10, nullptr), 0u);
}

}  // namespace

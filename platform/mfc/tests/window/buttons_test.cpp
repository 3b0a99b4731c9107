/*
 * Checks how check boxes, radio buttons and the default button behave in a modeless dialog made
 * from the IDD_DATA template. SetUp creates and shows the dialog, and TearDown destroys it before
 * the fixture's own clean-up. Clicks go through DialogDriver or BM_CLICK, while SetCheck sets a
 * state directly, which lets the tests tell a user's action from the program's.
 */
#include "mfc/controls.h"
#include "mfc/dialog.h"
#include "window_fixture.h"
#include "window_test_resources.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using vl::ui::DialogDriver;

class ButtonsTest : public vl::mfc::testing::WindowTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dialog.Create(IDD_DATA));
        m_dialog.ShowWindow(SW_SHOW);
    }
    void TearDown() override {
        m_dialog.DestroyWindow();
        WindowTest::TearDown();
    }
    CButton* Button(int id) { return static_cast<CButton*>(m_dialog.GetDlgItem(id)); }

    CDialog m_dialog;
};

TEST_F(ButtonsTest, ClicksCycleTheChecksOfAutomaticBoxes) {
    struct Case {
        int id;
        int start;
        std::vector<int> afterClicks;
    };
    // Each case gives a start state and the state expected after each click. The second starts at
    // indeterminate to show that the cycle wraps round to unchecked.
    const Case cases[] = {
        // A three-state box: unchecked, checked, indeterminate, unchecked again.
        {IDC_MIXED, BST_UNCHECKED, {BST_CHECKED, BST_INDETERMINATE, BST_UNCHECKED}},
        {IDC_MIXED, BST_INDETERMINATE, {BST_UNCHECKED, BST_CHECKED}},
        {IDC_ENABLED, BST_UNCHECKED, {BST_CHECKED, BST_UNCHECKED}},
    };
    DialogDriver driver(m_dialog.m_hWnd);
    for (const Case& test : cases) {
        // The cases share one dialog, so each has to set its own start state.
        Button(test.id)->SetCheck(test.start);
        EXPECT_EQ(Button(test.id)->GetCheck(), test.start);
        std::vector<int> seen;
        for (std::size_t i = 0; i < test.afterClicks.size(); ++i) {
            driver.Click(test.id);
            seen.push_back(Button(test.id)->GetCheck());
        }
        EXPECT_EQ(seen, test.afterClicks) << test.id << " from " << test.start;
    }
}

TEST_F(ButtonsTest, ARadioButtonClearsTheOthersOfItsGroupOnly) {
    DialogDriver driver(m_dialog.m_hWnd);
    driver.Click(IDC_DAILY);
    EXPECT_EQ(Button(IDC_DAILY)->GetCheck(), BST_CHECKED);
    driver.Click(IDC_WEEKLY);
    EXPECT_EQ(Button(IDC_DAILY)->GetCheck(), BST_UNCHECKED);
    EXPECT_EQ(Button(IDC_WEEKLY)->GetCheck(), BST_CHECKED);
    // The program's own check leaves the group alone.
    Button(IDC_DAILY)->SetCheck(BST_CHECKED);
    // SetCheck on the daily button cleared nothing, so both buttons are checked here; only a click
    // makes the choice exclusive.
    EXPECT_EQ(Button(IDC_WEEKLY)->GetCheck(), BST_CHECKED);
    // Clears the buttons in the id range given by the first two arguments and checks the one named
    // by the third.
    m_dialog.CheckRadioButton(IDC_DAILY, IDC_WEEKLY, IDC_DAILY);
    EXPECT_EQ(m_dialog.IsDlgButtonChecked(IDC_WEEKLY), BST_UNCHECKED);
}

TEST_F(ButtonsTest, ADisabledButtonCannotBeClicked) {
    m_dialog.GetDlgItem(IDC_ENABLED)->EnableWindow(FALSE);
    EXPECT_FALSE(m_dialog.GetDlgItem(IDC_ENABLED)->IsWindowEnabled());
    // The message is sent straight to the button, so it is the disabled button itself that has to
    // ignore the click.
    SendMessage(m_dialog.GetDlgItem(IDC_ENABLED)->m_hWnd, BM_CLICK, 0, 0);
    EXPECT_EQ(Button(IDC_ENABLED)->GetCheck(), BST_UNCHECKED);
}

TEST_F(ButtonsTest, TheDefaultButtonIsTheDialogsDefaultId) {
    // The result packs two values: the button's id in the low word and DC_HASDEFID in the high
    // word.
    EXPECT_EQ(LOWORD(m_dialog.GetDefID()), IDOK);
    EXPECT_EQ(HIWORD(m_dialog.GetDefID()), DC_HASDEFID);
    m_dialog.SetDefID(IDCANCEL);
    EXPECT_EQ(LOWORD(m_dialog.GetDefID()), IDCANCEL);
    // SetDefID also moves the default style from the old button to the new one. The mask leaves
    // only the button type, so other style bits do not matter.
    EXPECT_EQ(Button(IDOK)->GetButtonStyle() & BS_TYPEMASK, BS_PUSHBUTTON);
    EXPECT_EQ(Button(IDCANCEL)->GetButtonStyle() & BS_TYPEMASK, BS_DEFPUSHBUTTON);
}

}  // namespace

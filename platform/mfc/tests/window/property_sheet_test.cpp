/*
 * Drives a CPropertySheet through its modal loop, first as a wizard and then as a tabbed sheet,
 * and checks which page callbacks run and in what order. DoModal blocks until a button closes the
 * sheet, so each test hands m_automation a script beforehand, and that script works the open
 * dialog. The pages append their template id and the callback's name to a log owned by the test.
 * The scripts steer the pages through their public answer members, even while the sheet is open,
 * and the log is mostly compared after DoModal returns.
 */
#include "mfc/property_sheet.h"
#include "window_fixture.h"
#include "window_test_resources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vl::ui::DialogDriver;

// A page that reports what the sheet asked of it and answers as it is told.
class CTestPage : public CPropertyPage {
public:
    CTestPage(UINT id, std::vector<std::string>& log) : CPropertyPage(id), m_id(id), m_log(log) {}

    // 0 moves on to the following page, -1 stays, and a page's template id jumps to that page:
    // with IDD_WIZARD_THREE, page one goes from index 0 straight to 2.
    LRESULT m_next = 0;
    LRESULT m_back = 0;
    BOOL m_finish = TRUE;
    BOOL m_activate = TRUE;
    // FALSE makes OnKillActive fail, which blocks a tab change and OK but not Cancel.
    BOOL m_letGo = TRUE;
    DWORD m_buttons = PSWIZB_BACK | PSWIZB_NEXT;

    BOOL OnSetActive() override {
        // Logged before the answer is worked out, so a page that refuses activation still leaves
        // its entry.
        Note("set active");
        // The buttons belong to the sheet, so a page sets its own choice again on each activation;
        // a refusing page leaves them as they were.
        if (m_activate && GetSheet())
            GetSheet()->SetWizardButtons(m_buttons);
        return m_activate && CPropertyPage::OnSetActive();
    }
    BOOL OnKillActive() override {
        Note("kill active");
        return m_letGo && CPropertyPage::OnKillActive();
    }
    BOOL OnApply() override {
        Note("apply");
        return CPropertyPage::OnApply();
    }
    void OnReset() override { Note("reset"); }
    LRESULT OnWizardNext() override {
        Note("next");
        return m_next;
    }
    LRESULT OnWizardBack() override {
        Note("back");
        return m_back;
    }
    BOOL OnWizardFinish() override {
        Note("finish");
        return m_finish;
    }

protected:
    // Typing into the page's edit marks the page as modified, which in turn enables the sheet's
    // Apply button.
    afx_msg void OnTextChange() { SetModified(TRUE); }
    DECLARE_MESSAGE_MAP()

private:
    void Note(const char* what) { m_log.push_back(std::to_string(m_id) + " " + what); }
    UINT m_id;
    // A reference to the test's vector, so the log must outlive the page; the tests declare it
    // first for that reason.
    std::vector<std::string>& m_log;
};

BEGIN_MESSAGE_MAP(CTestPage, CPropertyPage)
ON_EN_CHANGE(IDC_SHEET_TEXT, OnTextChange)
END_MESSAGE_MAP()

using PropertySheetTest = vl::mfc::testing::WindowTest;

TEST_F(PropertySheetTest, WizardMovesToThePagesTheirHandlersName) {
    std::vector<std::string> log;
    CTestPage one(IDD_WIZARD_ONE, log);
    CTestPage two(IDD_WIZARD_TWO, log);
    CTestPage three(IDD_WIZARD_THREE, log);
    one.m_next = IDD_WIZARD_THREE;  // past page two
    three.m_buttons = PSWIZB_BACK | PSWIZB_FINISH;
    two.m_next = -1;  // stays
    CPropertySheet sheet("Test Wizard");
    sheet.AddPage(&one);
    sheet.AddPage(&two);
    sheet.AddPage(&three);
    sheet.SetWizardMode();
    m_automation.OnDialog("Test Wizard", [&](DialogDriver& d) {
        EXPECT_EQ(sheet.GetActiveIndex(), 0);
        EXPECT_TRUE(IsWindowVisible(d.Item(ID_WIZNEXT)));
        EXPECT_FALSE(IsWindowVisible(d.Item(ID_WIZFINISH)));
        d.Next();
        EXPECT_EQ(sheet.GetActiveIndex(), 2);
        // Finish takes the place of Next.
        EXPECT_FALSE(IsWindowVisible(d.Item(ID_WIZNEXT)));
        EXPECT_TRUE(IsWindowEnabled(d.Item(ID_WIZFINISH)));
        d.Back();  // 0: the page before
        EXPECT_EQ(sheet.GetActiveIndex(), 1);
        d.Next();  // -1: stays
        EXPECT_EQ(sheet.GetActiveIndex(), 1);
        // The script captures by reference, so this changes the answer of the live page: the
        // following Next leads from page two to page three, whose activation brings up the Finish
        // button used next.
        two.m_next = 0;
        three.m_finish = FALSE;
        d.Next();
        d.Finish();  // refused: stays open
        three.m_finish = TRUE;
        d.Finish();
    });
    EXPECT_EQ(sheet.DoModal(), ID_WIZFINISH);
    // Page two logs "331 next" twice because its first answer, -1, keeps it active without a "kill
    // active". Finish is also logged twice, once refused and once accepted, and no "kill active"
    // follows it.
    EXPECT_EQ(log, (std::vector<std::string>{
                       "330 set active", "330 next", "330 kill active", "332 set active",
                       "332 back", "332 kill active", "331 set active", "331 next", "331 next",
                       "331 kill active", "332 set active", "332 finish", "332 finish"}));
}

TEST_F(PropertySheetTest, APageThatRefusesActivationIsPassedOver) {
    std::vector<std::string> log;
    CTestPage one(IDD_WIZARD_ONE, log);
    CTestPage two(IDD_WIZARD_TWO, log);
    CTestPage three(IDD_WIZARD_THREE, log);
    two.m_activate = FALSE;
    CPropertySheet sheet("Test Wizard");
    for (CPropertyPage* page : {&one, &two, &three})
        sheet.AddPage(static_cast<CTestPage*>(page));
    sheet.SetWizardMode();
    m_automation.OnDialog("Test Wizard", [&](DialogDriver& d) {
        d.Next();
        // Next leaves index 0, page two at index 1 refuses, and the sheet goes on to index 2.
        EXPECT_EQ(sheet.GetActiveIndex(), 2);
        d.Click(IDCANCEL);
    });
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
}

TEST_F(PropertySheetTest, ApplyAppliesTheShownPagesAndClearsTheChangedState) {
    std::vector<std::string> log;
    CTestPage one(IDD_SHEET_ONE, log);
    CTestPage two(IDD_SHEET_TWO, log);
    CPropertySheet sheet("Test Sheet");
    sheet.AddPage(&one);
    sheet.AddPage(&two);
    m_automation.OnDialog("Test Sheet", [&](DialogDriver& d) {
        HWND apply = d.Item(ID_APPLY_NOW);
        EXPECT_FALSE(IsWindowEnabled(apply));
        d.SetText(IDC_SHEET_TEXT, "changed");
        EXPECT_TRUE(one.IsModified());
        EXPECT_TRUE(IsWindowEnabled(apply));
        // Drops the entries from opening the sheet, so that the comparison below sees only what
        // Apply causes.
        log.clear();
        d.Apply();
        // Page two has never been shown, so it has nothing to apply.
        EXPECT_EQ(log, (std::vector<std::string>{"340 kill active", "340 apply"}));
        EXPECT_FALSE(one.IsModified());
        EXPECT_FALSE(IsWindowEnabled(apply));
        d.SelectTab(AFX_IDC_TAB_CONTROL, 1);
        EXPECT_EQ(sheet.GetActivePage(), &two);
        d.SetText(IDC_SHEET_TEXT, "also");
        // Page two was the only modified page left, so clearing its flag by hand must disable
        // Apply again.
        two.SetModified(FALSE);
        EXPECT_FALSE(IsWindowEnabled(apply));
        log.clear();
        d.Click(IDOK);
    });
    EXPECT_EQ(sheet.DoModal(), IDOK);
    // OK asks only the active page to let go, then applies in page order. Both pages have been
    // shown by now, so both are applied although neither is still marked as modified.
    EXPECT_EQ(log, (std::vector<std::string>{"341 kill active", "340 apply", "341 apply"}));
}

TEST_F(PropertySheetTest, APageThatDoesNotLetGoKeepsTheSheetOnIt) {
    std::vector<std::string> log;
    CTestPage one(IDD_SHEET_ONE, log);
    CTestPage two(IDD_SHEET_TWO, log);
    one.m_letGo = FALSE;
    CPropertySheet sheet("Test Sheet");
    sheet.AddPage(&one);
    sheet.AddPage(&two);
    m_automation.OnDialog("Test Sheet", [&](DialogDriver& d) {
        d.SelectTab(AFX_IDC_TAB_CONTROL, 1);
        // Page one refuses to let go, so the tab selection has no effect, and the OK below leaves
        // the window open for the same reason.
        EXPECT_EQ(sheet.GetActiveIndex(), 0);
        d.Click(IDOK);
        EXPECT_TRUE(IsWindow(d.Window()));
        // The two refused attempts have logged "kill active"; without this the final comparison
        // would include them.
        log.clear();
        // Cancel does not ask for the page's consent: no "kill active" is logged. Page two was
        // never reached, so only page one is reset.
        d.Click(IDCANCEL);
    });
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    // Cancel applies nothing; every page that was made is reset.
    EXPECT_EQ(log, (std::vector<std::string>{"340 reset"}));
}

TEST_F(PropertySheetTest, ASheetWithoutApplyHasNoSuchButton) {
    std::vector<std::string> log;
    CTestPage one(IDD_SHEET_ONE, log);
    CPropertySheet sheet("Test Sheet");
    // Has to be set before DoModal builds the sheet. The button is then absent, not just disabled,
    // so looking it up gives null.
    sheet.m_psh.dwFlags |= PSH_NOAPPLYNOW;
    sheet.AddPage(&one);
    m_automation.OnDialog("Test Sheet", [&](DialogDriver& d) {
        EXPECT_EQ(d.Item(ID_APPLY_NOW), nullptr);
        EXPECT_NE(sheet.GetTabControl(), nullptr);
        // Escape pressed inside the page's edit closes the whole sheet as Cancel would.
        d.PressKey(IDC_SHEET_TEXT, "Escape");
    });
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
}

}  // namespace

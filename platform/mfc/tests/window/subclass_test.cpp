/*
 * Puts a CDigitsEdit in front of edit controls that already exist in a dialog and checks which
 * messages it sees, which go on to the control, and what is left once it is detached. The fixture
 * creates a visible modeless dialog for each test, so no modal loop or script is needed. A
 * DialogDriver types into the controls; the tests then compare the keys recorded in m_seen with
 * the text read back.
 */
#include "mfc/controls.h"
#include "mfc/dialog.h"
#include "mfc/list_controls.h"
#include "window_fixture.h"
#include "window_test_resources.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vl::ui::DialogDriver;

// An edit that sees characters and keys before the standard edit behaviour: it keeps digits,
// drops everything else, and reads its text back in upper case.
class CDigitsEdit : public CEdit {
public:
    std::string m_seen;

protected:
    // Records the character before filtering it. Only a digit is passed to the base class, which
    // is what inserts it, so typing "a1b2" records four characters but leaves "12".
    afx_msg void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) {
        m_seen += static_cast<char>(nChar);
        if (nChar >= '0' && nChar <= '9')
            CEdit::OnChar(nChar, nRepCnt, nFlags);
    }
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
        m_seen += "<" + std::to_string(nChar) + ">";
        CEdit::OnKeyDown(nChar, nRepCnt, nFlags);
    }
    // The base class runs first because it fills the caller's buffer, which is then changed in
    // place. The control's stored text keeps its case. The cast to unsigned char keeps toupper's
    // argument in range for characters above 127.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        LRESULT result = CEdit::WindowProc(message, wParam, lParam);
        if (message == WM_GETTEXT)
            for (char* p = reinterpret_cast<char*>(lParam); p && *p; ++p)
                *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
        return result;
    }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CDigitsEdit, CEdit)
ON_WM_CHAR()
ON_WM_KEYDOWN()
END_MESSAGE_MAP()

class CEditChanges : public CDialog {
public:
    CEditChanges() : CDialog(IDD_ROUTE) {}
    int m_comboEdits = 0;

protected:
    afx_msg void OnComboEdit() { ++m_comboEdits; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CEditChanges, CDialog)
ON_CBN_EDITCHANGE(IDC_COMBO, OnComboEdit)
END_MESSAGE_MAP()

class SubclassTest : public vl::mfc::testing::WindowTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dialog.Create(IDD_ROUTE));
        m_dialog.ShowWindow(SW_SHOW);
    }
    void TearDown() override {
        m_dialog.DestroyWindow();
        WindowTest::TearDown();
    }

    CEditChanges m_dialog;
};

TEST_F(SubclassTest, TheSubclassSeesTypedCharactersFirstAndTheRestFallsThrough) {
    CDigitsEdit edit;
    ASSERT_TRUE(edit.SubclassDlgItem(IDC_TEXT, &m_dialog));
    DialogDriver driver(m_dialog.m_hWnd);
    driver.Type(IDC_TEXT, "a1b2");
    // Key codes stand in angle brackets and come before their character: the A key is 65 while the
    // character is a lower-case a. Refused letters are recorded as well.
    EXPECT_EQ(edit.m_seen, "<65>a<49>1<66>b<50>2");
    // WM_SETTEXT and EM_SETSEL are the edit's own; WM_GETTEXT passes the subclass on the way.
    edit.SetWindowText("ab12");
    CString text;
    edit.GetWindowText(text);
    // Setting the text sends no WM_CHAR, so the digit filter does not apply: the letters stay and
    // are only upper-cased on reading.
    EXPECT_EQ(text, "AB12");
    edit.SetSel(1, 3);
    int start = 0;
    int end = 0;
    edit.GetSel(start, end);
    EXPECT_EQ(start, 1);
    EXPECT_EQ(end, 3);
    edit.m_seen.clear();
    // The selection from 1 to 3 covers "b1" of "ab12", so Delete leaves "a2". The key produces no
    // character, hence only "<46>" is recorded.
    driver.PressKey(IDC_TEXT, "Delete");
    EXPECT_EQ(edit.m_seen, "<46>");
    edit.GetWindowText(text);
    EXPECT_EQ(text, "A2");
}

TEST_F(SubclassTest, UnsubclassingGivesTheControlItsOwnBehaviourBack) {
    CDigitsEdit edit;
    ASSERT_TRUE(edit.SubclassDlgItem(IDC_TEXT, &m_dialog));
    // Detaching leaves the window alive and returns its handle. Typing then bypasses the filter
    // and the upper-casing, so "a1" arrives as typed.
    HWND window = edit.UnsubclassWindow();
    EXPECT_EQ(window, m_dialog.GetDlgItem(IDC_TEXT)->m_hWnd);
    DialogDriver(m_dialog.m_hWnd).Type(IDC_TEXT, "a1");
    EXPECT_EQ(edit.m_seen, "");
    EXPECT_EQ(DialogDriver(m_dialog.m_hWnd).Text(IDC_TEXT), "a1");
}

TEST_F(SubclassTest, TheEditPartOfAComboBoxCanBeSubclassed) {
    CWnd* combo = m_dialog.GetDlgItem(IDC_COMBO);
    CWnd* part = combo->GetDlgItem(vl::mfc::kComboEditId);
    ASSERT_NE(part, nullptr);
    char className[16];
    GetClassName(part->m_hWnd, className, sizeof(className));
    EXPECT_STREQ(className, "EDIT");
    EXPECT_EQ(combo->GetWindow(GW_CHILD), part);
    CDigitsEdit edit;
    ASSERT_TRUE(edit.SubclassWindow(part->m_hWnd));
    DialogDriver(m_dialog.m_hWnd).Type(IDC_COMBO, "x9");
    EXPECT_EQ(edit.m_seen, "<88>x<57>9");
    // The combo's text is its edit part's, read through the subclass.
    CString text;
    combo->GetWindowText(text);
    EXPECT_EQ(text, "9");
    // The refused x did not change the text, so only the 9 raised an edit notification. Setting
    // the text from the program raises none, and the count is still 1 at the end.
    EXPECT_EQ(m_dialog.m_comboEdits, 1);
    // The combo's own setting of its text is fitted by the subclass's procedure too.
    combo->SetWindowText("ab");
    combo->GetWindowText(text);
    EXPECT_EQ(text, "AB");
    EXPECT_EQ(m_dialog.m_comboEdits, 1);
}

}  // namespace

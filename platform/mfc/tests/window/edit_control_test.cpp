/*
 * Tests the edit control's text, selection, typing limit, read-only state and clipboard use,
 * together with the notifications it sends to its parent. The fixture shows a new dialog for each
 * test; CEditDialog counts the notifications while the tests act as program through m_edit or as
 * user through a DialogDriver. That distinction matters, because limits and the read-only state
 * bind typing but not SetWindowText. Positions are byte offsets into the text, so a letter such as
 * ü counts as two.
 */
#include "mfc/controls.h"
#include "mfc/dialog.h"
#include "win32/clipboard.h"
#include "window_fixture.h"
#include "window_test_resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using vl::ui::DialogDriver;

// Counts the notifications of the edit control IDC_TEXT.
class CEditDialog : public CDialog {
public:
    CEditDialog() : CDialog(IDD_ROUTE) {}
    int m_changes = 0;
    int m_full = 0;

protected:
    // For a control's notification the low word of wParam is its id and the high word the code.
    // The base class still gets every command, so counting does not disturb normal handling.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        if (LOWORD(wParam) == IDC_TEXT && HIWORD(wParam) == EN_CHANGE)
            ++m_changes;
        if (LOWORD(wParam) == IDC_TEXT && HIWORD(wParam) == EN_MAXTEXT)
            ++m_full;
        return CDialog::OnCommand(wParam, lParam);
    }
};

class EditControlTest : public vl::mfc::testing::WindowWorldTest {
protected:
    void SetUp() override {
        WindowWorldTest::SetUp();
        ASSERT_TRUE(m_dialog.Create(IDD_ROUTE));
        m_dialog.ShowWindow(SW_SHOW);
        m_edit = static_cast<CEdit*>(m_dialog.GetDlgItem(IDC_TEXT));
    }
    void TearDown() override {
        // The window goes before the base fixture is torn down, while the environment it was made
        // in still exists.
        m_dialog.DestroyWindow();
        WindowWorldTest::TearDown();
    }
    std::string Text() {
        CString text;
        m_edit->GetWindowText(text);
        return text;
    }
    std::pair<int, int> Selection() {
        int start = -1;
        int end = -1;
        m_edit->GetSel(start, end);
        return {start, end};
    }
    DialogDriver Driver() { return DialogDriver(m_dialog.m_hWnd); }

    CEditDialog m_dialog;
    CEdit* m_edit = nullptr;
};

TEST_F(EditControlTest, EveryChangeOfTheTextTellsTheParentOnce) {
    m_edit->SetWindowText("abc");
    EXPECT_EQ(m_dialog.m_changes, 1);
    // Setting the text also puts the caret at the start, so the test moves it to 3 before typing
    // at the end.
    EXPECT_EQ(Selection(), std::make_pair(0, 0));
    m_edit->SetSel(3, 3);
    Driver().Type(IDC_TEXT, "d");
    EXPECT_EQ(m_dialog.m_changes, 2);
    m_edit->SetSel(0, 1);
    // Replacing a selection removes and inserts text but counts as one change, not two.
    m_edit->ReplaceSel("X");
    EXPECT_EQ(Text(), "Xbcd");
    EXPECT_EQ(m_dialog.m_changes, 3);
    // Moving the caret changes nothing.
    Driver().PressKey(IDC_TEXT, "Home");
    EXPECT_EQ(m_dialog.m_changes, 3);
}

TEST_F(EditControlTest, SelectionsFollowThePlatformsRules) {
    // The text is seven bytes long: Z at 0, ü at 1 and 2, r at 3, i at 4, c at 5 and h at 6.
    // Offset 2 therefore falls inside ü and moves back to 1.
    m_edit->SetWindowText("Zürich");  // ü takes two bytes
    struct Case {
        int start;
        int end;
        std::pair<int, int> selection;
    };
    const Case cases[] = {
        {0, -1, {0, 7}},  // all
        {2, 4, {1, 4}},   // the middle of a character is its start
        {5, 2, {1, 5}},   // either order; the caret is at the end given
        {9, 12, {7, 7}},  // past the end
    };
    for (const Case& test : cases) {
        m_edit->SetSel(test.start, test.end);
        EXPECT_EQ(Selection(), test.selection) << test.start << " " << test.end;
    }
    m_edit->SetSel(1, 3);
    // A start of -1 removes the selection. The test asks only that both ends meet, not where the
    // caret stays.
    m_edit->SendMessage(EM_SETSEL, static_cast<WPARAM>(-1), 0);
    EXPECT_EQ(Selection().first, Selection().second);
}

TEST_F(EditControlTest, TheLimitRefusesTypingButNotTheProgramsText) {
    m_edit->LimitText(3);
    // Three letters fit; the fourth is refused and raises the single EN_MAXTEXT.
    Driver().Type(IDC_TEXT, "abcd");
    EXPECT_EQ(Text(), "abc");
    EXPECT_EQ(m_dialog.m_full, 1);
    m_edit->SetWindowText("longer");
    EXPECT_EQ(Text(), "longer");
    // A replacement keeps what fits.
    m_edit->SetWindowText("ab");
    m_edit->SetSel(2, 2);
    // With two of three places taken, one is left, so only the "x" of "xyz" goes in.
    m_edit->ReplaceSel("xyz");
    EXPECT_EQ(Text(), "abx");
    // Zero does not forbid text: it restores the largest limit.
    m_edit->LimitText(0);
    EXPECT_EQ(m_edit->GetLimitText(), 0x7FFFFFFEu);
}

TEST_F(EditControlTest, AReadOnlyEditTakesNoTyping) {
    m_edit->SetWindowText("fixed");
    m_edit->SetReadOnly(TRUE);
    EXPECT_TRUE(m_edit->GetStyle() & ES_READONLY);
    // The caret stands before the "f", so Delete would have a letter to remove if the edit were
    // writable.
    m_edit->SetSel(0, 0);
    Driver().Type(IDC_TEXT, "x");
    Driver().PressKey(IDC_TEXT, "Delete");
    EXPECT_EQ(Text(), "fixed");
    m_edit->SetReadOnly(FALSE);
    Driver().Type(IDC_TEXT, "x");
    EXPECT_EQ(Text(), "xfixed");
}

TEST_F(EditControlTest, BackspaceAndDeleteRemoveOneCharacterOrTheSelection) {
    m_edit->SetWindowText("aéb");
    // The é fills bytes 1 and 2, so offset 3 is just behind it. Backspace must remove both bytes,
    // or half a character would remain.
    m_edit->SetSel(3, 3);
    Driver().PressKey(IDC_TEXT, "Back");
    EXPECT_EQ(Text(), "ab");
    m_edit->SetSel(0, 0);
    Driver().PressKey(IDC_TEXT, "Delete");
    EXPECT_EQ(Text(), "b");
    m_edit->SetWindowText("abcd");
    m_edit->SetSel(1, 3);
    Driver().PressKey(IDC_TEXT, "Back");
    EXPECT_EQ(Text(), "ad");
}

TEST_F(EditControlTest, CutCopyAndPasteGoThroughTheMachinesClipboard) {
    m_edit->SetWindowText("hello world");
    m_edit->SetSel(0, 5);
    m_edit->Cut();
    EXPECT_EQ(Text(), " world");
    m_edit->SetSel(6, 6);
    Driver().PressKey(IDC_TEXT, "Ctrl+V");
    EXPECT_EQ(Text(), " worldhello");
    // What is on the clipboard any program of the machine reads.
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE data = GetClipboardData(CF_TEXT);
    ASSERT_NE(data, nullptr);
    // The handle belongs to the clipboard: the test locks it to read and unlocks it, but must not
    // free it.
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(data)), "hello");
    GlobalUnlock(data);
    CloseClipboard();
    // A single line takes the first line of what is pasted.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    // Clipboard data must be in a movable block. The text takes 8 characters and its terminator, 9
    // of the 16 bytes.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 16);
    std::strcpy(static_cast<char*>(GlobalLock(block)), "one\r\ntwo");
    GlobalUnlock(block);
    // From here the system owns the block, so it is unlocked before and not freed afterwards.
    SetClipboardData(CF_TEXT, block);
    CloseClipboard();
    // Everything is selected so that the paste replaces the old text instead of adding to it.
    m_edit->SetSel(0, -1);
    m_edit->Paste();
    EXPECT_EQ(Text(), "one");
    m_edit->SetSel(0, 1);
    m_edit->Clear();
    EXPECT_EQ(Text(), "ne");
}

TEST(EditControl, AMultiLineEditsLinesEndInCarriageReturnLineFeed) {
    vl::ui::Automation automation;
    CDialog dialog;
    ASSERT_TRUE(dialog.Create(102));  // the gallery's edit controls
    CWnd* lines = dialog.GetDlgItem(1005);
    lines->SetWindowText("one\r\ntwo");
    CString text;
    lines->GetWindowText(text);
    EXPECT_EQ(text, "one\r\ntwo");
    auto* edit = static_cast<CEdit*>(lines);
    // Each line end counts as two characters, so 3 + 2 + 3 = 8 is the end of the text.
    edit->SetSel(8, 8);
    DialogDriver(dialog.m_hWnd).PressKey(1005, "Enter");
    DialogDriver(dialog.m_hWnd).Type(1005, "3");
    lines->GetWindowText(text);
    EXPECT_EQ(text, "one\r\ntwo\r\n3");
    dialog.DestroyWindow();
}

}  // namespace

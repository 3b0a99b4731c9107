// The masked edit on a real edit control of a headless dialog, typed at through the keyboard of
// the window library and with the machine's clipboard of a temporary world.
#include "rules/mask_edit.h"

#include "mfc/automation.h"
#include "mfc/dialog.h"
#include "rc/styles.h"
#include "win32/clipboard.h"
#include "world/builder.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr int kEditId = 100;
constexpr int kComboId = 101;

// Builds the template in memory, so the tests need no resource file. Positions and sizes are in
// dialog units, and DS_SETFONT announces the font that is set below.
vl::rc::DialogTemplate EditDialog() {
    vl::rc::DialogTemplate dialog;
    dialog.style = WS_POPUP | WS_CAPTION | DS_SETFONT;
    dialog.cx = 160;
    dialog.cy = 40;
    dialog.caption = "Masked";
    dialog.font = vl::rc::DialogFont{8, "MS Sans Serif"};
    vl::rc::DialogControl edit;
    edit.className = "EDIT";
    edit.id = kEditId;
    edit.x = 7;
    edit.y = 7;
    edit.cx = 120;
    edit.cy = 12;
    // ES_AUTOHSCROLL lets the text grow beyond the visible width. Without it a single-line edit
    // refuses typed characters that no longer fit.
    edit.style = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
    dialog.controls.push_back(edit);
    vl::rc::DialogControl combo;
    combo.className = "COMBOBOX";
    combo.id = kComboId;
    combo.x = 7;
    combo.y = 22;
    combo.cx = 120;
    // For a drop-down combo box the height includes the opened list, not just the closed field.
    combo.cy = 60;
    // CBS_DROPDOWN gives the combo box an edit part, which the combo box test subclasses. A
    // CBS_DROPDOWNLIST has none.
    combo.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN;
    dialog.controls.push_back(combo);
    return dialog;
}

// The clipboard needs a movable block, and the extra byte holds the terminator that CF_TEXT
// expects. After SetClipboardData succeeds the block belongs to the system, so it is not freed
// here. The function has to return void for ASSERT_TRUE to compile.
void PutOnClipboard(const std::string& text) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    std::memcpy(GlobalLock(block), text.c_str(), text.size() + 1);
    GlobalUnlock(block);
    SetClipboardData(CF_TEXT, block);
    CloseClipboard();
}

// Gives nullopt both when the clipboard cannot be opened and when it holds no text. The handle
// stays the clipboard's property, so the text is copied before closing and the handle is not
// freed.
std::optional<std::string> ClipboardText() {
    if (!OpenClipboard(nullptr))
        return std::nullopt;
    std::optional<std::string> text;
    if (HANDLE data = GetClipboardData(CF_TEXT)) {
        text = static_cast<const char*>(GlobalLock(data));
        GlobalUnlock(data);
    }
    CloseClipboard();
    return text;
}

// One edit: the mask set, the action on the control, and what it then shows and reads.
struct Case {
    const char* name;
    const char* mask;
    // Runs after the mask is set, so it starts from the empty template unless it sets a text
    // itself.
    std::function<void()> action;
    const char* shown;
    int caret;  // -1: not looked at
    // Differs from the shown text in the open positions, which read as blanks: "12-3_" on screen
    // reads as "12-3 ".
    const char* readBack;
};

class MaskEditTest : public ::testing::Test {
protected:
    // The order matters: the world is there before any window or clipboard call, and the edit
    // control has to exist before m_edit can subclass it.
    void SetUp() override {
        m_world.emplace();
        m_world->Builder().Site("East").Workstation("WKS1").DefaultMachine("WKS1");
        ASSERT_TRUE(m_dialog.CreateIndirect(EditDialog()));
        ASSERT_TRUE(m_edit.SubclassDlgItem(kEditId, &m_dialog));
    }
    void TearDown() override {
        // The window goes first, while its world still exists and before the two window objects
        // are destroyed.
        m_dialog.DestroyWindow();
        EXPECT_EQ(m_automation.Failures(), std::vector<std::string>{});
        m_world.reset();
    }

    // What the control itself holds, "_" included, past the mask's reading.
    std::string Shown() {
        char text[256] = {};
        // DefWindowProc of a subclassed window calls the control's original procedure, so the
        // WM_GETTEXT handling of CMaskEdit is passed by.
        m_edit.DefWindowProc(WM_GETTEXT, sizeof(text), reinterpret_cast<LPARAM>(text));
        return text;
    }
    // What an owner reads.
    std::string ReadBack() {
        CString text;
        m_edit.GetWindowText(text);
        return text;
    }
    std::pair<int, int> Selection() {
        // The -1 values cannot come from a real selection, so a call that fills in nothing shows
        // up in the comparison.
        int start = -1;
        int end = -1;
        m_edit.GetSel(start, end);
        return {start, end};
    }
    // An end of -1 selects up to the end of the text, so Select(0, -1) takes everything.
    void Select(int start, int end) { m_edit.SetSel(start, end); }
    void Caret(int position) { m_edit.SetSel(position, position); }
    void Type(const std::string& text) {
        vl::ui::DialogDriver(m_dialog.m_hWnd).Type(kEditId, text);
    }
    void Press(const std::string& keys) {
        vl::ui::DialogDriver(m_dialog.m_hWnd).PressKey(kEditId, keys);
    }
    // The cases of a table share one control, and SetMask drops the text of the case before. The
    // clipboard is not reset, so a case that pastes has to fill or empty it itself.
    void RunCases(std::span<const Case> cases) {
        for (const Case& test : cases) {
            SCOPED_TRACE(test.name);
            m_edit.SetMask(test.mask);
            test.action();
            EXPECT_EQ(Shown(), test.shown);
            if (test.caret >= 0) {
                EXPECT_EQ(Selection(), std::make_pair(test.caret, test.caret));
            }
            EXPECT_EQ(ReadBack(), test.readBack);
        }
    }

    vl::ui::Automation m_automation;
    std::optional<vl::world::TemporaryWorld> m_world;
    CDialog m_dialog;
    CMaskEdit m_edit;
};

// "#" takes a digit and "@" a letter or a blank. A backslash before one of them makes it a
// literal, and other characters stand for themselves. Literals take up a position too, so the text
// is as long as the mask without its escaping backslashes.
TEST_F(MaskEditTest, EditsKeepOnePositionPerMaskCharacter) {
    const Case cases[] = {
        // The edge cases the control was built for.
        {"set text a7", "##", [this] { m_edit.SetWindowText("a7"); }, "_7", -1, " 7"},
        {"type on a literal", "\\#@",
         [this] {
             // The mask has two positions, the literal "#" and a letter. The "x" meets the literal
             // and is lost, and the caret moves to 1.
             Caret(0);
             Type("x");
         },
         "#_", 1, "# "},
        {"then on the letter", "\\#@",
         [this] {
             // The first "x" is used up by the literal, the second lands on the letter position.
             Caret(0);
             Type("x");
             Type("x");
         },
         "#x", 2, "#x"},
        {"type on a static", "(###)",
         [this] {
             Caret(0);
             Type("1");
         },
         "(___)", 1, "(   )"},
        {"type three digits", "(###)",
         [this] {
             Caret(1);
             Type("123");
         },
         "(123)", 4, "(123)"},
        {"paste a whole number", "###-####",
         [this] {
             PutOnClipboard("555-1234");
             Select(0, -1);
             m_edit.Paste();
         },
         "555-1234", 8, "555-1234"},
        {"paste against a static", "###-####",
         [this] {
             // Characters are matched with positions one by one: "123" fits, "4" is lost against
             // the dash and "5" follows it. The caret goes to the end of the selection, 8, not
             // behind the last character placed.
             PutOnClipboard("12345");
             Select(0, -1);
             m_edit.Paste();
         },
         "123-5___", 8, "123-5   "},
        {"paste without selection", "###-####",
         [this] {
             // A paste fills the selected positions and inserts nothing, so without a selection
             // both text and caret stay.
             m_edit.SetWindowText("555-1234");
             PutOnClipboard("999");
             Caret(2);
             m_edit.Paste();
         },
         "555-1234", 2, "555-1234"},
        {"set text with a line feed", "##-##", [this] { m_edit.SetWindowText("1\n2"); }, "1_-__",
         -1, "1 -  "},
        // Typing.
        {"letters and blanks", "@@@",
         [this] {
             // The "1" is refused on a letter position and the caret waits there, so the blank
             // takes position 1 and "b" position 2.
             Caret(0);
             Type("a1 b");
         },
         "a b", 3, "a b"},
        {"a digit refused", "##",
         [this] {
             Caret(0);
             Type("x");
         },
         "__", 0, "  "},
        {"over a selection", "##-##",
         [this] {
             // The accepted "9" first resets positions 1 to 3, which puts the dash back, and then
             // takes position 1. The caret passes the dash and stops at 3.
             m_edit.SetWindowText("12-34");
             Select(1, 4);
             Type("9");
         },
         "19-_4", 3, "19- 4"},
        {"skipping a literal", "#\\##",
         [this] {
             // After "1" the caret jumps over the literal at position 1, so "2" lands at position
             // 2 without a lost key.
             Caret(0);
             Type("12");
         },
         "1#2", 3, "1#2"},
        {"past the end", "##",
         [this] {
             // Behind the last position there is nothing to overwrite, and the text never grows
             // beyond the mask.
             m_edit.SetWindowText("12");
             Caret(2);
             Type("3");
         },
         "12", 2, "12"},
        // Backspace.
        {"backspace at the start", "##-##",
         [this] {
             m_edit.SetWindowText("12-34");
             Caret(0);
             Press("Back");
         },
         "12-34", 0, "12-34"},
        {"backspace after a static", "##-##",
         [this] {
             // The position before the caret is the dash, so only the caret moves, from 3 to 2.
             m_edit.SetWindowText("12-34");
             Caret(3);
             Press("Back");
         },
         "12-34", 2, "12-34"},
        {"backspace after a digit", "##-##",
         [this] {
             m_edit.SetWindowText("12-34");
             Caret(2);
             Press("Back");
         },
         "1_-34", 1, "1 -34"},
        {"backspace a selection", "##-##",
         [this] {
             m_edit.SetWindowText("12-34");
             Select(1, 4);
             Press("Back");
         },
         "1_-_4", 1, "1 - 4"},
        {"ctrl+backspace", "##-##",
         [this] {
             // Ctrl+Back erases one position like the plain key, not a whole word.
             m_edit.SetWindowText("12-34");
             Caret(2);
             Press("Ctrl+Back");
         },
         "1_-34", 1, "1 -34"},
        // Delete and Clear.
        {"delete on a static", "##-##",
         [this] {
             // Delete on a fixed character steps forward over it, the mirror image of Backspace.
             m_edit.SetWindowText("12-34");
             Caret(2);
             Press("Delete");
         },
         "12-34", 3, "12-34"},
        {"delete on a digit", "##-##",
         [this] {
             // The digits behind the caret do not move left, since each is bound to its position.
             // The caret stays as well.
             m_edit.SetWindowText("12-34");
             Caret(0);
             Press("Delete");
         },
         "_2-34", 0, " 2-34"},
        {"delete a selection", "##-##",
         [this] {
             m_edit.SetWindowText("12-34");
             Select(1, 4);
             Press("Delete");
         },
         "1_-_4", 1, "1 - 4"},
        {"delete a literal", "#\\#",
         [this] {
             m_edit.SetWindowText("1");
             Caret(1);
             Press("Delete");
         },
         "1#", 2, "1#"},
        {"clear a selection", "##-##",
         [this] {
             m_edit.SetWindowText("12-34");
             Select(0, 2);
             m_edit.Clear();
         },
         "__-34", 0, "  -34"},
        // The clipboard through the keyboard.
        {"ctrl+v", "##-##",
         [this] {
             // Unlike a refused key, a refused character in a paste uses up its position: "x"
             // leaves "_" at position 1 in place of waiting for the next character.
             PutOnClipboard("4x");
             Select(0, 2);
             Press("Ctrl+V");
         },
         "4_-__", 2, "4 -  "},
        {"shift+insert", "##-##",
         [this] {
             PutOnClipboard("7y");
             Select(3, 5);
             Press("Shift+Insert");
         },
         "__-7_", 5, "  -7 "},
        {"ctrl+x", "##-##",
         [this] {
             m_edit.SetWindowText("12-34");
             Select(1, 4);
             Press("Ctrl+X");
         },
         "1_-_4", 1, "1 - 4"},
        // Fitting what is pasted or set.
        {"paste skips tabs", "##-##",
         [this] {
             // A tab is dropped without using a position, so six characters fill the five
             // positions.
             PutOnClipboard("1\t2-34");
             Select(0, -1);
             m_edit.Paste();
         },
         "12-34", 5, "12-34"},
        {"paste stops at a line end", "##-##",
         [this] {
             // The paste ends at the carriage return. The selected positions it did not reach are
             // reset, and the caret still goes to the end of the selection.
             PutOnClipboard("12\r\n34");
             Select(0, -1);
             m_edit.Paste();
         },
         "12-__", 5, "12-  "},
        {"paste from an empty clipboard", "###-####",
         [this] {
             // A clipboard that opens but holds no text acts like an empty string: the three
             // selected positions are reset. When it cannot be opened at all, the text stays, as
             // PasteLeavesTheTextWhenTheClipboardIsTaken checks.
             m_edit.SetWindowText("555-1234");
             ASSERT_TRUE(OpenClipboard(nullptr));
             EmptyClipboard();
             CloseClipboard();
             Select(0, 3);
             m_edit.Paste();
         },
         "___-1234", 3, "   -1234"},
        {"a letter of two bytes takes one position", "@@#",
         [this] {
             // The two bytes form one UTF-8 letter, which "@" refuses, so it leaves one open
             // position and not two. The literal is split because a hex escape runs on over hex
             // digits and would take in the "b".
             m_edit.SetWindowText(
                 "\xC3\xA9"
                 "b1");
         },
         "_b1", -1, " b1"},
        {"letters refuse digits", "@@", [this] { m_edit.SetWindowText("1 "); }, "_ ", -1, "  "},
        {"text longer than the mask", "##", [this] { m_edit.SetWindowText("1234"); }, "12", -1,
         "12"},
    };
    RunCases(cases);
}

// Fixed characters at the start, in the middle and at the end of a mask, typed at through the
// keyboard as a user does: a character typed on a fixed one is dropped and the caret steps past
// it, so a user who starts typing before "(" loses that first key by design.
TEST_F(MaskEditTest, FixedCharactersStayWhereverTheyStandInTheMask) {
    const Case cases[] = {
        {"typed from before a leading static", "(###) ###",
         [this] {
             // The "1" is lost on the "(", then "234" fills the first group. The caret jumps from
             // 4 to 6, where "56" follows.
             Caret(0);
             Type("123456");
         },
         "(234) 56_", 8, "(234) 56 "},
        {"focus moved in by the dialog, all selected, then typed", "(###) ###",
         [this] {
             // Moving the focus through the dialog selects all nine positions, so the first key
             // meets the "(" at position 0 and is lost.
             m_dialog.GotoDlgCtrl(&m_edit);
             EXPECT_EQ(Selection(), std::make_pair(0, 9));
             Type("123");
         },
         "(23_) ___", 3, "(23 )    "},
        {"typed after the leading static", "(###) ###",
         [this] {
             Caret(1);
             Type("123456");
         },
         "(123) 456", 9, "(123) 456"},
        {"the caret jumps over statics in the middle", "(###) ###",
         [this] {
             // The "4" at position 3 sends the caret past both ")" and the blank to 6, so "5" is
             // not lost.
             Caret(3);
             Type("45");
         },
         "(__4) 5__", 7, "(  4) 5  "},
        {"typed on statics in the middle", "(###) ###",
         [this] {
             // Here the caret was placed on a fixed character and did not get there by typing. The
             // ")" takes "5", the blank takes "6", and "7" is the first to be kept.
             Caret(4);
             Type("567");
         },
         "(___) 7__", 7, "(   ) 7  "},
        {"a trailing static takes no character", "##%",
         [this] {
             // The "2" moves the caret past the "%" to the end, where "3" and "4" have no position
             // left.
             Caret(0);
             Type("1234");
         },
         "12%", 3, "12%"},
        {"a refused character leaves the caret", "(###) ###",
         [this] {
             Caret(1);
             Type("a1");
         },
         "(1__) ___", 2, "(1  )    "},
        {"typed over a selection across statics", "(###) ###",
         [this] {
             // Positions 2 to 6 are reset, among them the "4" behind the fixed characters, before
             // "9" takes position 2.
             m_edit.SetWindowText("(123) 456");
             Select(2, 7);
             Type("9");
         },
         "(19_) _56", 3, "(19 )  56"},
        {"typed over all: the leading static takes the key", "(###) ###",
         [this] {
             // A key lost on a fixed character does not reset the selection: "9" only moves the
             // caret to 1, and "8" then overwrites the single digit there. The remaining digits
             // survive, although all were selected.
             m_edit.SetWindowText("(123) 456");
             Select(0, 9);
             Type("98");
         },
         "(823) 456", 2, "(823) 456"},
        // Backspace over fixed characters rewrites them and only moves the caret.
        {"backspace over two statics, then a digit", "(###) ###",
         [this] {
             // The first two presses go back over the blank and the ")", from 6 to 4. Only the
             // third erases a digit, at position 3.
             m_edit.SetWindowText("(123) 456");
             Caret(6);
             Press("Back");
             Press("Back");
             Press("Back");
         },
         "(12_) 456", 3, "(12 ) 456"},
        {"backspace over the leading static", "(###) ###",
         [this] {
             // The first press moves the caret from 1 to 0, and the second finds nothing before
             // it.
             m_edit.SetWindowText("(123) 456");
             Caret(1);
             Press("Back");
             Press("Back");
         },
         "(123) 456", 0, "(123) 456"},
        {"backspace over a trailing static", "##%",
         [this] {
             m_edit.SetWindowText("12%");
             Caret(3);
             Press("Back");
             Press("Back");
         },
         "1_%", 1, "1 %"},
        {"backspace a selection puts statics back", "(###) ###",
         [this] {
             m_edit.SetWindowText("(123) 456");
             Select(0, 9);
             Press("Back");
         },
         "(___) ___", 0, "(   )    "},
        // Pasting: the clipboard's characters stand against the positions one by one.
        {"paste a value with its statics", "(###) ###",
         [this] {
             PutOnClipboard("(555) 123");
             Select(0, -1);
             Press("Ctrl+V");
         },
         "(555) 123", 9, "(555) 123"},
        {"paste digits only: statics take some", "(###) ###",
         [this] {
             // The "(" uses up the first "5", the ")" the "2" and the blank the "3". What remains
             // is "551" in the first group and "4" in the second.
             PutOnClipboard("5551234");
             Select(0, -1);
             Press("Ctrl+V");
         },
         "(551) 4__", 9, "(551) 4  "},
        {"paste into the part after the statics", "(###) ###",
         [this] {
             // The refused "x" clears position 8, so the old "6" does not stay behind.
             m_edit.SetWindowText("(123) 456");
             PutOnClipboard("78x");
             Select(6, 9);
             Press("Shift+Insert");
         },
         "(123) 78_", 9, "(123) 78 "},
        {"paste over a trailing static", "##%",
         [this] {
             // Position 1 takes "1", the "%" uses up "2", and "3" falls outside the selection.
             // Position 0 was not selected and stays open.
             PutOnClipboard("123");
             Select(1, 3);
             m_edit.Paste();
         },
         "_1%", 3, " 1%"},
        {"typing goes on after a paste", "(###) ###",
         [this] {
             // The paste ends with the caret at 3, the end of the selection, so typing continues
             // in the same group. The "3" completes it and the caret jumps to 6.
             PutOnClipboard("12");
             Select(1, 3);
             m_edit.Paste();
             Type("3");
         },
         "(123) ___", 6, "(123)    "},
    };
    RunCases(cases);
}

TEST_F(MaskEditTest, SetMaskShowsTheEmptyTemplateWithLiteralsInPlace) {
    // No mask is set yet, so this is plain text, and SetMask has to drop it instead of fitting it
    // in.
    m_edit.SetWindowText("hello");
    m_edit.SetMask("(###) ###-\\#@");
    EXPECT_EQ(Shown(), "(___) ___-#_");
    EXPECT_EQ(ReadBack(), "(   )    -# ");
    // The limit counts positions, not mask characters: the mask has 13 characters, but the
    // backslash and its "#" make one position.
    EXPECT_EQ(m_edit.GetLimitText(), 12u);
    // A backslash that does not come before an input position is a static of its own.
    m_edit.SetMask("a\\b\\\\#");
    // Without the C++ escapes the mask is a\b\\#. The backslashes before "b" and before another
    // backslash stand for themselves, and the last one turns "#" into a literal, which leaves five
    // fixed positions.
    EXPECT_EQ(Shown(), "a\\b\\#");
}

TEST_F(MaskEditTest, CutPutsTheSelectedPositionsBackAndHandsTheirTextOn) {
    m_edit.SetMask("##-##");
    m_edit.SetWindowText("1");
    Select(0, 3);
    m_edit.Cut();
    EXPECT_EQ(Shown(), "__-__");
    EXPECT_EQ(Selection(), std::make_pair(0, 0));
    // Cut hands over the text as shown, with "_" for the open position, and not the blanks an
    // owner would read.
    EXPECT_EQ(ClipboardText(), "1_-");
    // Nothing selected: nothing cut, the clipboard kept.
    m_edit.SetWindowText("12-34");
    Caret(1);
    m_edit.Cut();
    EXPECT_EQ(Shown(), "12-34");
    EXPECT_EQ(ClipboardText(), "1_-");
    // Copying is the edit's own, "_" included.
    m_edit.SetWindowText("1");
    Select(0, 2);
    Press("Ctrl+C");
    EXPECT_EQ(ClipboardText(), "1_");
    EXPECT_EQ(Shown(), "1_-__");
}

TEST_F(MaskEditTest, PasteLeavesTheTextWhenTheClipboardIsTaken) {
    m_edit.SetMask("##");
    PutOnClipboard("12");
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    bool done = false;
    // The clipboard is held by a second thread because it has to be open elsewhere for the paste
    // to fail. The same thread also closes it, since it is the one that opened it.
    std::thread holder([&] {
        std::unique_lock lock(mutex);
        open = OpenClipboard(nullptr) != FALSE;
        changed.notify_all();
        // Waiting releases the mutex, which lets the test see that the clipboard is open. The
        // condition guards against waking early and against a notification sent before the wait.
        changed.wait(lock, [&] { return done; });
        if (open)
            CloseClipboard();
    });
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return open; });
    }
    Select(0, 2);
    m_edit.Paste();
    EXPECT_EQ(Shown(), "__");
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    changed.notify_all();
    // Joining makes sure the clipboard is closed before the second paste. The failed paste kept
    // the selection, so the second one can fill both positions without a new Select.
    holder.join();
    m_edit.Paste();
    EXPECT_EQ(Shown(), "12");
}

TEST_F(MaskEditTest, ReadingIntoAShortBufferKeepsToTheBuffer) {
    m_edit.SetMask("##-##");
    m_edit.SetWindowText("12-34");
    char buffer[4];
    std::memset(buffer, '*', sizeof(buffer));
    // A size of 3 leaves room for two characters and the terminator, and the result counts only
    // the characters. The fourth byte keeps its "*" to show that nothing was written past the
    // size.
    EXPECT_EQ(m_edit.GetWindowText(buffer, 3), 2);
    EXPECT_STREQ(buffer, "12");
    EXPECT_EQ(buffer[3], '*');
    std::memset(buffer, '*', sizeof(buffer));
    // With a size of 0 not even a terminator may be written.
    EXPECT_EQ(m_edit.SendMessage(WM_GETTEXT, 0, reinterpret_cast<LPARAM>(buffer)), 0);
    EXPECT_EQ(buffer[0], '*');
}

TEST_F(MaskEditTest, TheEditPartOfAComboBoxTakesTheMask) {
    CWnd* combo = m_dialog.GetDlgItem(kComboId);
    CWnd* part = combo->GetDlgItem(vl::mfc::kComboEditId);
    ASSERT_NE(part, nullptr);
    CMaskEdit edit;
    ASSERT_TRUE(edit.SubclassWindow(part->m_hWnd));
    edit.SetMask("##-##");
    combo->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("9876"));
    vl::ui::DialogDriver driver(m_dialog.m_hWnd);
    // Choosing an entry puts its text into the edit part, where the mask fits it: "9" and "8" are
    // kept, "7" is lost against the dash, "6" follows and the last position stays open.
    driver.Choose(kComboId, "9876");
    CString text;
    combo->GetWindowText(text);
    EXPECT_EQ(text, "98-6 ");
    // The caret stands on the "6", so the typed "1" replaces it and does not push it to the right.
    edit.SetSel(3, 3);
    driver.Type(kComboId, "1");
    combo->GetWindowText(text);
    EXPECT_EQ(text, "98-1 ");
    // The local edit object ends before the combo box does, so the window gets its own procedure
    // back first.
    edit.UnsubclassWindow();
}

TEST_F(MaskEditTest, AnEmptyMaskMakesAPlainEditWithoutLimit) {
    m_edit.SetMask("##");
    m_edit.SetWindowText("12");
    m_edit.SetMask("");
    EXPECT_EQ(Shown(), "");
    // This is the limit a single-line edit has when none is set, so the two positions of the
    // former mask no longer count.
    EXPECT_EQ(m_edit.GetLimitText(), 0x7FFFFFFEu);
    // Without a mask "_" is an ordinary character: it is accepted and Backspace removes it,
    // leaving "ab".
    Type("ab_");
    Press("Back");
    EXPECT_EQ(ReadBack(), "ab");
    m_edit.SetWindowText("free text");
    EXPECT_EQ(ReadBack(), "free text");
    // The tab survives here, while a masked edit drops it, so pasting without a mask is left to
    // the plain edit's behaviour.
    PutOnClipboard("x\ty");
    Select(0, -1);
    Press("Ctrl+V");
    EXPECT_EQ(ReadBack(), "x\ty");
}

}  // namespace

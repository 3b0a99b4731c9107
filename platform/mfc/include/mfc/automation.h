// Automation of the user interface for tests and demos. While an Automation exists, every modal
// loop (a dialog's DoModal, a modeless window run modally, a property sheet, a message box, the
// messaging system's dialogs) is driven instead of waiting for a person:
// - a dialog or sheet runs the next script registered for its template id or its caption, in
//   its modal loop, after it is shown; a window that no script is registered for is a failure
//   and is cancelled;
// - a message box is answered by the next expected box, whose text, caption, buttons and icon
//   must match; a box that nobody expected is a failure and is cancelled;
// - a pop-up menu returns the next expected command.
// Failures are recorded (and printed on stderr); a test looks at Failures(). A quit message
// that no loop took is dropped when an automation starts and when it ends, so each test starts
// with an empty queue.
//
// A script may also come from a file: VL_UI_SCRIPT names one, and a window program then runs
// under it from its start (its failures go to stderr). The format, one statement a line:
//
//   # a comment; words are separated by blanks; "text" in double quotes with \" \\ \n \t
//   dialog 136                      the next modal loop of dialog template 136, or
//   dialog "Select a language"      of the window with this caption (* and ? match, case ignored)
//     set 1001 "text"               its steps, up to the next dialog line:
//     type 1001 "text"                key presses for each character
//     key 1001 Ctrl+V                 one key with modifiers: Ctrl+, Shift+, Alt+ and a letter,
//                                     a digit, Enter, Escape, Tab, Space, Back, Delete, Insert,
//                                     Left, Right, Up, Down, Home, End, PageUp, PageDown, F1
//     click 1                         a button (also 0x3024 and the like: ids are C numbers)
//     check 1010 2                    clicks a check box until it has that state
//     choose 1176 "GERMAN"            a list or combo entry by its whole text (case ignored)
//     choose-index 5029 2
//     check-item 1000 3 1             a check-list box item's check
//     tab 1001 2                      a tab as a click on it
//     scroll 1009 pagedown            lineup, linedown, pageup, pagedown, top, bottom, or
//     scroll 1009 thumb 12              a thumb position
//     spin 1047 -1                    clicks on an up-down control's arrows (+ up, - down)
//     next | back | finish | apply    the property sheet's buttons
//     close                           the window's close box
//     command "Tools" "Options..."    a command of the window's menu bar, by menu and item text
//     button 1006 0                   a toolbar's button by its index
//     expect-text 1001 "abc"          failures when the control is otherwise
//     wait-text 1005 "2 messages*" 60   until the control's text matches (* and ?, case
//                                     ignored) while the program runs on, for at most that
//                                     many seconds (a failure then)
//     expect-check 1010 1
//     expect-enabled 1009 0
//     screenshot "file.png"           the window as it stands
//     wait                            leave it open: the program ends it (a worker, a timer)
//     end 2                           EndDialog with that result
//   messagebox "text" "caption" MB_YESNO MB_ICONQUESTION IDYES
//                                   the next message box and its answer; * matches any text,
//                                   caption, buttons or icon (MB_NOICON: none); screenshot
//                                   "file.png" after the answer saves the box first
//   menu 101                        the command the next pop-up menu returns (0: none)
//
// messagebox and menu lines may stand anywhere: they queue in the order of the file.
// A script that ends without closing its window (and without wait) is a failure, and the
// window is cancelled.
#pragma once

#include "mfc/window_types.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vl::ui {

// A script file that cannot be read or has a fault; what() names the line.
class ScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Drives one window the way a user would. Each step lets the program handle what it caused
// (posted messages, dialogs it opened) before it returns. A control that is not there is a
// failure, and the step does nothing.
class DialogDriver {
public:
    explicit DialogDriver(HWND window);

    HWND Window() const { return m_window; }
    // The control: on the active page of a property sheet first, then in the window itself.
    HWND Item(int id) const;
    std::string Text(int id) const;
    std::string Caption() const;

    // The text as a user would leave it: WM_SETTEXT, with the change notifications a typed
    // change sends (CBN_EDITCHANGE for an editable combo box).
    void SetText(int id, std::string_view text);
    // Focus to the control, then one key press per character.
    void Type(int id, std::string_view text);
    // Focus to the control, then the key ("Ctrl+V", "Shift+End", "Delete", "Enter").
    void PressKey(int id, std::string_view keys);
    void Click(int id);
    void Check(int id, int state);
    // A list box or combo box entry as a user picks it: selection, then the notification.
    void Choose(int id, std::string_view text);
    void ChooseIndex(int id, int index);
    void CheckItem(int id, int index, int state);
    void SelectTab(int id, int index);
    void Scroll(int id, UINT code, int position = 0);
    void Spin(int id, int clicks);
    void Next();
    void Back();
    void Finish();
    void Apply();
    void Close();
    // A command of the window's menu bar chosen by the texts of its menu and item ("&" and
    // case ignored); a missing or grayed item is a failure.
    void ChooseMenu(std::string_view menu, std::string_view item);
    // A click on a toolbar's button of that index (from 0); a missing or disabled one is a
    // failure.
    void ClickButton(int toolbarId, int index);
    void End(int result);
    // Lets the program run until the control's text matches the pattern (* and ?, case
    // ignored); a failure when it does not within the limit.
    void WaitForText(int id, std::string_view pattern, std::chrono::milliseconds limit);
    // The window stays open after the script: the program ends it.
    void Wait();
    bool Screenshot(const std::filesystem::path& file) const;

    // A failure of the running automation (expectations of a script).
    void Fail(const std::string& what) const;
    bool Waiting() const { return m_wait; }

private:
    void Settle() const;
    HWND m_window;
    bool m_wait = false;
};

using DialogScript = std::function<void(DialogDriver&)>;

struct ExpectedMessageBox {
    std::optional<std::string> text;  // nullopt: any
    std::optional<std::string> caption;
    std::optional<UINT> buttons;  // the MB_TYPEMASK part
    std::optional<UINT> icon;     // the MB_ICONMASK part; 0 for none
    int answer = 1;               // IDOK
    // Where the box is saved as a picture before it is answered.
    std::optional<std::filesystem::path> screenshot = std::nullopt;
};

class Automation {
public:
    // Only one at a time (std::logic_error otherwise).
    Automation();
    ~Automation();
    Automation(const Automation&) = delete;
    Automation& operator=(const Automation&) = delete;

    // Each script is used once, by the next window that fits, in the order registered.
    void OnDialog(int templateId, DialogScript script);
    void OnDialog(std::string captionPattern, DialogScript script);
    void ExpectMessageBox(ExpectedMessageBox box);
    void ExpectPopupMenu(UINT command);
    // Scripts and expectations in the file format above; throws ScriptError.
    void Load(const std::filesystem::path& file);
    void LoadText(std::string_view text, std::string_view name = "script");

    std::vector<std::string> Failures() const;
    void ClearFailures();
    // Scripts, boxes and menus that were registered and never used.
    std::vector<std::string> Unused() const;
    // Message boxes shown so far, as "caption: text".
    std::vector<std::string> MessageBoxesShown() const;

    static Automation* Current();

    struct State;

private:
    friend struct AutomationAccess;
    std::unique_ptr<State> m_state;
};

// Renders the window (with its children) as it stands into a PNG file.
bool SaveScreenshot(HWND window, const std::filesystem::path& file);

}  // namespace vl::ui

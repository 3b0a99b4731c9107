// The running automation: which script drives a modal loop, message boxes answered from the
// queue, pop-up menus, failures; the driver's steps; screenshots.
#include "mfc/automation.h"

#include "automation_hooks.h"
#include "automation_state.h"
#include "keyboard.h"
#include "list_items.h"
#include "message_box_info.h"
#include "mfc/menu.h"
#include "mfc/message_box.h"
#include "mfc/toolbar.h"
#include "mfc/property_sheet.h"
#include "mfc/window_api.h"
#include "scroll_bar.h"
#include "standard_classes.h"
#include "tab_control.h"
#include "text_util.h"
#include "up_down.h"
#include "window_system.h"
#include "world/text.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <thread>

namespace vl::ui {

namespace {

using vl::mfc::detail::Folded;
using vl::mfc::detail::ToQt;

// Lets a script stand in for the user: it answers message boxes and pop-up menus from queues and
// works the controls of modal windows. A modal loop announces its window through
// AutomationModalStart; once the window is visible, a timer calls Drive, which answers a message
// box or runs the first matching script with a DialogDriver. Scripts and expectations are used up
// as they are met, and whatever goes wrong is collected as a failure while the window is still
// closed, so the program goes on. A single Automation, held here, is current at a time.
Automation* g_current = nullptr;

// A window left open for the program to end is cancelled when it stays open this long; only a
// hung program or a wrong script meets it.
constexpr int kWaitLimitMs = 120000;

std::string Describe(HWND hwnd) {
    char caption[256];
    GetWindowText(hwnd, caption, sizeof(caption));
    std::string description = "\"" + std::string(caption) + "\"";
    // The template number is added when the window has one, because it is what a script can be
    // registered under.
    if (auto* record = vl::mfc::detail::FindWindow(hwnd); record && record->templateId)
        description += " (dialog " + std::to_string(*record->templateId) + ")";
    return description;
}

std::string ClassOf(HWND hwnd) {
    auto* record = vl::mfc::detail::FindWindow(hwnd);
    return record ? record->className : std::string();
}

void Cancel(HWND hwnd) {
    vl::mfc::detail::EndModal(hwnd, IDCANCEL);
}

}  // namespace

// Failures are gathered for the test to read later. An automation started from the environment has
// no such reader, so it also prints each one at once.
void Automation::State::Fail(const std::string& what) {
    failures.push_back(what);
    if (fromEnvironment)
        std::fprintf(stderr, "vl-ui: %s\n", what.c_str());
}

// -- the driver --------------------------------------------------------------------------

DialogDriver::DialogDriver(HWND window) : m_window(window) {}

HWND DialogDriver::Item(int id) const {
    // On a property sheet the current page is searched first and the sheet itself second, so one
    // set of numbers reaches both the page's controls and the sheet's own buttons, such as Next.
    if (ClassOf(m_window) == "VlPropertySheet") {
        auto page = reinterpret_cast<HWND>(SendMessage(m_window, PSM_GETCURRENTPAGEHWND, 0, 0));
        if (HWND item = page ? GetDlgItem(page, id) : nullptr)
            return item;
    }
    return GetDlgItem(m_window, id);
}

std::string DialogDriver::Text(int id) const {
    HWND item = Item(id);
    if (!item)
        return {};
    // The extra 256 characters leave room for the terminator and for text that grows between the
    // two calls; the resize then cuts the string to what was copied.
    std::string text(static_cast<std::size_t>(GetWindowTextLength(item)) + 256, '\0');
    text.resize(
        static_cast<std::size_t>(GetWindowText(item, text.data(), static_cast<int>(text.size()))));
    return text;
}

std::string DialogDriver::Caption() const {
    char caption[512];
    GetWindowText(m_window, caption, sizeof(caption));
    return caption;
}

void DialogDriver::Fail(const std::string& what) const {
    // Without a current automation there is nowhere to record the failure, and it is dropped.
    if (Automation* automation = Automation::Current())
        AutomationAccess::Of(*automation).Fail(Describe(m_window) + ": " + what);
}

void DialogDriver::Settle() const {
    vl::mfc::detail::ProcessPendingEvents();
}

namespace {

HWND Required(const DialogDriver& driver, int id) {
    HWND item = driver.Item(id);
    // The failure is recorded here, so callers only have to return on null.
    if (!item)
        driver.Fail("it has no control " + std::to_string(id));
    return item;
}

// Where a key press goes: the edit part of an editable combo box, else the control.
HWND KeyTarget(HWND control) {
    // A combo box without an edit part has no such child, and then receives the keys itself.
    if (ClassOf(control) == "COMBOBOX")
        if (HWND edit = GetDlgItem(control, vl::mfc::kComboEditId))
            return edit;
    return control;
}

}  // namespace

void DialogDriver::SetText(int id, std::string_view text) {
    HWND item = Required(*this, id);
    if (!item)
        return;
    std::string value(text);
    SetWindowText(item, value.c_str());
    // Setting the text of an editable combo box is followed by the two edit notifications, update
    // before change, so that the parent reacts as it does to typing.
    if (ClassOf(item) == "COMBOBOX" && GetDlgItem(item, vl::mfc::kComboEditId)) {
        vl::mfc::detail::NotifyParent(item, CBN_EDITUPDATE);
        vl::mfc::detail::NotifyParent(item, CBN_EDITCHANGE);
    }
    Settle();
}

void DialogDriver::Type(int id, std::string_view text) {
    HWND item = Required(*this, id);
    if (!item)
        return;
    SetFocus(item);
    HWND target = KeyTarget(item);
    // The text is split into whole code points, so a character outside the basic plane is one key
    // press and not two.
    for (char32_t ch : ToQt(text).toStdU32String()) {
        int vk = 0;
        unsigned modifiers = 0;
        if (ch >= 'a' && ch <= 'z') {
            // Virtual key codes of letters equal their capitals: 'a' is 97, and 97 - 32 gives 65,
            // the code of 'A'. A character with no branch here keeps key code 0 and is passed on
            // as a character only.
            vk = static_cast<int>(ch - 32);
        } else if (ch >= 'A' && ch <= 'Z') {
            vk = static_cast<int>(ch);
            modifiers = vl::mfc::detail::kShift;
        } else if (ch >= '0' && ch <= '9') {
            vk = static_cast<int>(ch);
        } else if (ch == ' ') {
            vk = VK_SPACE;
        } else if (ch == '\n' || ch == '\r') {
            vk = VK_RETURN;
        } else if (ch == '\b') {
            vk = VK_BACK;
        }
        vl::mfc::detail::PressKeyOn(target, vk, modifiers, std::u32string(1, ch));
        // Events are handled after each character, so the window can react to one before the next
        // arrives.
        Settle();
    }
}

namespace {

struct KeyName {
    const char* name;
    int vk;
};
constexpr KeyName kKeyNames[] = {
    {"enter", VK_RETURN},  {"return", VK_RETURN}, {"escape", VK_ESCAPE}, {"esc", VK_ESCAPE},
    {"tab", VK_TAB},       {"space", VK_SPACE},   {"back", VK_BACK},     {"backspace", VK_BACK},
    {"delete", VK_DELETE}, {"del", VK_DELETE},    {"insert", VK_INSERT}, {"ins", VK_INSERT},
    {"left", VK_LEFT},     {"right", VK_RIGHT},   {"up", VK_UP},         {"down", VK_DOWN},
    {"home", VK_HOME},     {"end", VK_END},       {"pageup", VK_PRIOR},  {"pagedown", VK_NEXT},
};

// "Ctrl+Shift+V" into the key and its modifiers; false for a name that is no key.
bool ParseKeys(std::string_view keys, int& vk, unsigned& modifiers) {
    modifiers = 0;
    vk = 0;
    for (const std::string& part : vl::world::SplitString(keys, '+')) {
        // Folded names are compared in capitals, so "ctrl" and "Ctrl" are the same. For
        // "Ctrl+Shift+V" the first two parts set modifier bits and the last gives the code of V;
        // "F5" gives VK_F1 + 5 - 1.
        std::string name = Folded(part);
        if (name == "CTRL" || name == "CONTROL")
            modifiers |= vl::mfc::detail::kControl;
        else if (name == "SHIFT")
            modifiers |= vl::mfc::detail::kShift;
        else if (name == "ALT")
            modifiers |= vl::mfc::detail::kAlt;
        else if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0])))
            vk = name[0];
        else if (name.size() >= 2 && name[0] == 'F' && std::atoi(name.c_str() + 1) >= 1 &&
                 std::atoi(name.c_str() + 1) <= 12)
            vk = VK_F1 + std::atoi(name.c_str() + 1) - 1;
        else {
            for (const KeyName& key : kKeyNames)
                if (Folded(key.name) == name)
                    vk = key.vk;
            if (!vk)
                return false;
        }
    }
    // A combination of modifiers alone, such as "Ctrl+Shift", is no key and is refused.
    return vk != 0;
}

}  // namespace

void DialogDriver::PressKey(int id, std::string_view keys) {
    HWND item = Required(*this, id);
    if (!item)
        return;
    int vk = 0;
    unsigned modifiers = 0;
    if (!ParseKeys(keys, vk, modifiers)) {
        Fail("no key is called \"" + std::string(keys) + "\"");
        return;
    }
    SetFocus(item);
    vl::mfc::detail::PressKeyOn(KeyTarget(item), vk, modifiers,
                                vl::mfc::detail::CharactersOfKey(vk, modifiers));
    Settle();
}

void DialogDriver::Click(int id) {
    HWND item = Required(*this, id);
    if (!item)
        return;
    // A message would reach the control even where a user could not, so this is checked first and
    // reported as a failure.
    if (!IsWindowEnabled(item) || !IsWindowVisible(item)) {
        Fail("control " + std::to_string(id) + " cannot be clicked (disabled or hidden)");
        return;
    }
    SendMessage(item, BM_CLICK, 0, 0);
    Settle();
}

void DialogDriver::Check(int id, int state) {
    HWND item = Required(*this, id);
    if (!item)
        return;
    // Clicks until the state is reached, as a box can only step through its states. A three-state
    // box at 1 needs two clicks for 0: from 1 to 2, then from 2 to 0. Three clicks cover the full
    // cycle, and IsWindow guards against a click that closes the window.
    for (int clicks = 0;
         clicks < 3 && IsWindow(item) && SendMessage(item, BM_GETCHECK, 0, 0) != state; ++clicks)
        Click(id);
    if (IsWindow(item) && SendMessage(item, BM_GETCHECK, 0, 0) != state)
        Fail("check box " + std::to_string(id) + " does not take the state " +
             std::to_string(state));
}

void DialogDriver::Choose(int id, std::string_view text) {
    HWND item = Required(*this, id);
    if (!item)
        return;
    std::string wanted(text);
    bool list = ClassOf(item) == "LISTBOX";
    // The start value -1 makes the search cover the whole list from its first entry. The message
    // depends on the control's class, and a negative result means that no entry matches.
    int index = static_cast<int>(SendMessage(item, list ? LB_FINDSTRINGEXACT : CB_FINDSTRINGEXACT,
                                             static_cast<WPARAM>(-1),
                                             reinterpret_cast<LPARAM>(wanted.c_str())));
    if (index < 0) {
        Fail("control " + std::to_string(id) + " has no entry \"" + wanted + "\"");
        return;
    }
    ChooseIndex(id, index);
}

void DialogDriver::ChooseIndex(int id, int index) {
    HWND item = Required(*this, id);
    if (!item)
        return;
    if (ClassOf(item) == "LISTBOX")
        vl::mfc::detail::ChooseListEntry(item, index);
    else
        vl::mfc::detail::ChooseComboEntry(item, index);
    Settle();
}

void DialogDriver::CheckItem(int id, int index, int state) {
    HWND item = Required(*this, id);
    if (!item)
        return;
    vl::mfc::detail::SetListEntryCheck(item, index, state);
    Settle();
}

void DialogDriver::SelectTab(int id, int index) {
    HWND item = Required(*this, id);
    if (!item)
        return;
    vl::mfc::detail::ClickTab(item, index);
    Settle();
}

void DialogDriver::Scroll(int id, UINT code, int position) {
    HWND item = Required(*this, id);
    if (!item)
        return;
    vl::mfc::detail::ScrollAsUser(item, code, position);
    Settle();
}

void DialogDriver::Spin(int id, int clicks) {
    HWND item = Required(*this, id);
    if (!item)
        return;
    // The sign gives the direction and the size the number of steps: -3 makes three steps down,
    // and 0 makes none.
    for (int i = 0; i < std::abs(clicks); ++i)
        vl::mfc::detail::StepUpDown(item, clicks > 0);
    Settle();
}

void DialogDriver::Next() {
    // The wizard buttons belong to the sheet; Item finds them there when the page has no control
    // of that number.
    Click(ID_WIZNEXT);
}

void DialogDriver::Back() {
    Click(ID_WIZBACK);
}

void DialogDriver::Finish() {
    Click(ID_WIZFINISH);
}

void DialogDriver::Apply() {
    Click(ID_APPLY_NOW);
}

void DialogDriver::Close() {
    // Takes the path of the Close command in the window's system menu, so the window's own
    // handling of closing decides what happens.
    SendMessage(m_window, WM_SYSCOMMAND, SC_CLOSE, 0);
    Settle();
}

namespace {

// A menu text as compared: without "&" and in one case.
std::string MenuText(std::string_view text) {
    std::string plain;
    // "Save &As" becomes "save as", so a script need not know the mnemonic. The rest must match in
    // full.
    for (char c : text)
        if (c != '&')
            plain += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return plain;
}

std::string MenuItemText(HMENU menu, int position) {
    // Starts as an empty string, so an entry without text compares as empty.
    char text[256] = "";
    GetMenuString(menu, static_cast<UINT>(position), text, sizeof text, MF_BYPOSITION);
    return MenuText(text);
}

}  // namespace

void DialogDriver::ChooseMenu(std::string_view menuText, std::string_view itemText) {
    HMENU bar = GetMenu(m_window);
    const std::string wanted =
        "\"" + std::string(menuText) + "\" \"" + std::string(itemText) + "\"";
    // Looks only at the entries directly in the menus of the bar; a window without a menu bar
    // skips the loop and ends in the failure below.
    for (int top = 0; bar && top < GetMenuItemCount(bar); ++top) {
        HMENU popup = GetSubMenu(bar, top);
        if (!popup || MenuItemText(bar, top) != MenuText(menuText))
            continue;
        for (int i = 0; i < GetMenuItemCount(popup); ++i) {
            if (MenuItemText(popup, i) != MenuText(itemText))
                continue;
            UINT command = GetMenuItemID(popup, i);
            // An entry that opens a submenu has the number -1 and no command of its own. For the
            // others EnableMenuItem returns the former state, which is how a grayed command is
            // recognised.
            if (command == static_cast<UINT>(-1) ||
                (EnableMenuItem(popup, command, MF_BYCOMMAND | MF_ENABLED) &
                 (MF_GRAYED | MF_DISABLED))) {
                // Asking for the state set it: put it back.
                if (command != static_cast<UINT>(-1))
                    EnableMenuItem(popup, command, MF_BYCOMMAND | MF_GRAYED);
                Fail("menu command " + wanted + " cannot be chosen (grayed)");
                return;
            }
            SendMessage(m_window, WM_COMMAND, MAKEWPARAM(command, 0), 0);
            Settle();
            // Returns at once, since the command may have closed the window or changed the menus
            // that the loops walk.
            return;
        }
    }
    Fail("the window has no menu command " + wanted);
}

void DialogDriver::ClickButton(int toolbarId, int index) {
    HWND toolbar = Required(*this, toolbarId);
    if (!toolbar)
        return;
    TBBUTTON button{};
    // The index counts separators too: with a separator at index 2, the button after it is 3.
    // Naming the separator itself is a failure.
    if (!SendMessage(toolbar, TB_GETBUTTON, static_cast<WPARAM>(index),
                     reinterpret_cast<LPARAM>(&button)) ||
        (button.fsStyle & TBSTYLE_SEP)) {
        Fail("toolbar " + std::to_string(toolbarId) + " has no button " + std::to_string(index));
        return;
    }
    if (!(button.fsState & TBSTATE_ENABLED)) {
        Fail("button " + std::to_string(index) + " of toolbar " + std::to_string(toolbarId) +
             " cannot be clicked (disabled)");
        return;
    }
    // Sent to the toolbar's parent with the toolbar's handle, the form in which a control reports
    // a command.
    SendMessage(GetParent(toolbar), WM_COMMAND, MAKEWPARAM(button.idCommand, 0),
                reinterpret_cast<LPARAM>(toolbar));
    Settle();
}

void DialogDriver::End(int result) {
    EndDialog(m_window, result);
}

void DialogDriver::WaitForText(int id, std::string_view pattern, std::chrono::milliseconds limit) {
    if (!Required(*this, id))
        return;
    const auto until = std::chrono::steady_clock::now() + limit;
    const std::string wanted(pattern);
    // The text is tested before the time, so a limit of zero still succeeds when the text already
    // matches.
    while (!vl::world::GlobMatchNoCase(wanted, Text(id))) {
        // If the window closes meanwhile, the wait ends without a failure.
        if (!IsWindow(m_window))
            return;
        if (std::chrono::steady_clock::now() >= until) {
            Fail("control " + std::to_string(id) + " shows \"" + Text(id) + "\", not \"" + wanted +
                 "\", after " + std::to_string(limit.count() / 1000) + " s");
            return;
        }
        // Events are handled on every pass; without that the window could not change its text
        // while the script waits. The short sleep keeps the loop from using a whole processor.
        Settle();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void DialogDriver::Wait() {
    // Does not block. Drive reads the mark after the script has returned, and then leaves the
    // window open for the program to end.
    m_wait = true;
}

bool DialogDriver::Screenshot(const std::filesystem::path& file) const {
    bool saved = SaveScreenshot(m_window, file);
    if (!saved)
        Fail("cannot save a screenshot to " + file.string());
    return saved;
}

// -- the automation ----------------------------------------------------------------------

Automation::Automation() : m_state(std::make_unique<State>()) {
    // Throwing from the constructor means the destructor does not run for this object, so the
    // automation already current stays in place.
    if (g_current)
        throw std::logic_error("only one automation runs at a time");
    g_current = this;
    vl::mfc::detail::ForgetPendingQuit();
}

Automation::~Automation() {
    // Reported before g_current is cleared and only for the environment's automation; a test calls
    // Unused itself.
    if (m_state->fromEnvironment)
        for (const std::string& unused : Unused())
            std::fprintf(stderr, "vl-ui: never used: %s\n", unused.c_str());
    g_current = nullptr;
    vl::mfc::detail::ForgetPendingQuit();
}

Automation* Automation::Current() {
    return g_current;
}

void Automation::OnDialog(int templateId, DialogScript script) {
    m_state->scripts.push_back(
        {templateId, {}, std::move(script), "dialog " + std::to_string(templateId)});
}

void Automation::OnDialog(std::string captionPattern, DialogScript script) {
    // Built first, because the pattern is moved into the script entry below.
    std::string description = "dialog \"" + captionPattern + "\"";
    m_state->scripts.push_back(
        {std::nullopt, std::move(captionPattern), std::move(script), std::move(description)});
}

void Automation::ExpectMessageBox(ExpectedMessageBox box) {
    // Boxes are matched strictly in the order they were added, unlike window scripts, which are
    // searched for the first that matches.
    m_state->boxes.push_back(std::move(box));
}

void Automation::ExpectPopupMenu(UINT command) {
    m_state->menus.push_back(command);
}

std::vector<std::string> Automation::Failures() const {
    return m_state->failures;
}

void Automation::ClearFailures() {
    m_state->failures.clear();
}

std::vector<std::string> Automation::Unused() const {
    // Entries are removed from the queues as they are used, so whatever remains was never met. A
    // box with no expected text is listed as "*".
    std::vector<std::string> unused;
    for (const auto& script : m_state->scripts)
        unused.push_back(script.description);
    for (const auto& box : m_state->boxes)
        unused.push_back("message box \"" + box.text.value_or("*") + "\"");
    for (UINT menu : m_state->menus)
        unused.push_back("menu " + std::to_string(menu));
    return unused;
}

std::vector<std::string> Automation::MessageBoxesShown() const {
    return m_state->shown;
}

bool SaveScreenshot(HWND window, const std::filesystem::path& file) {
    // Widgets may only be touched on the GUI thread, so the whole capture runs there, whichever
    // thread asks. A window without a widget gives false.
    return vl::mfc::detail::OnGuiThread([&]() -> LRESULT {
               auto* record = vl::mfc::detail::FindWindow(window);
               if (!record || !record->widget)
                   return FALSE;
               QPixmap picture = record->widget->grab();
               QFileInfo target(QString::fromStdString(file.string()));
               // Creates missing folders first, as saving the picture does not.
               QDir().mkpath(target.absolutePath());
               return picture.save(target.absoluteFilePath(), "PNG");
           }) != FALSE;
}

}  // namespace vl::ui

namespace vl::mfc::detail {

namespace {

using vl::ui::Automation;

int AnswerFor(const MessageBoxInfo& box, int wanted) {
    // Returns 0 for a button the box does not have, which callers take as "no answer".
    if (std::find(box.buttons.begin(), box.buttons.end(), wanted) != box.buttons.end())
        return wanted;
    return 0;
}

// The answer to a box nobody expected: cancel what can be cancelled.
int CancelAnswer(const MessageBoxInfo& box) {
    // Tried in order, skipping 0 and buttons the box lacks: a Yes/No box without a cancel value is
    // answered No. If none fits, the first button is used, so the box must have at least one.
    for (int answer : {box.cancel, IDCANCEL, IDNO, IDABORT})
        if (answer && AnswerFor(box, answer))
            return answer;
    return box.buttons.front();
}

void AnswerBox(HWND hwnd, const MessageBoxInfo& box) {
    Automation::State& state = vl::ui::AutomationAccess::Of(*Automation::Current());
    state.shown.push_back(box.caption + ": " + box.text);
    std::string shown = "message box \"" + box.caption + "\": \"" + box.text + "\"";
    int answer = 0;
    if (state.boxes.empty()) {
        state.Fail("unexpected " + shown);
        answer = CancelAnswer(box);
    } else {
        // Copied out before the queue drops it. A box uses up one expectation even when it
        // differs.
        vl::ui::ExpectedMessageBox expected = state.boxes.front();
        state.boxes.pop_front();
        std::vector<std::string> differences;
        // Only the properties the script has set are compared, so an unset one accepts anything.
        if (expected.text && *expected.text != box.text)
            differences.push_back("text \"" + *expected.text + "\"");
        if (expected.caption && *expected.caption != box.caption)
            differences.push_back("caption \"" + *expected.caption + "\"");
        // The type holds buttons and icon in one number. For 0x24 the button mask gives 4, Yes/No,
        // and the icon mask gives 0x20, the question mark.
        if (expected.buttons && *expected.buttons != (box.type & MB_TYPEMASK))
            differences.push_back("buttons " + std::to_string(*expected.buttons) + " (not " +
                                  std::to_string(box.type & MB_TYPEMASK) + ")");
        if (expected.icon && *expected.icon != (box.type & MB_ICONMASK))
            differences.push_back("icon " + std::to_string(*expected.icon) + " (not " +
                                  std::to_string(box.type & MB_ICONMASK) + ")");
        std::string expectedList;
        for (const std::string& difference : differences)
            expectedList += (expectedList.empty() ? "" : ", ") + difference;
        // All differences go into one failure, and the box still gets the answer the script
        // planned if it has that button.
        if (!differences.empty())
            state.Fail(shown + " where the script expected " + expectedList);
        // Taken before the answer, which closes the box.
        if (expected.screenshot && !vl::ui::SaveScreenshot(hwnd, *expected.screenshot))
            state.Fail("cannot save a screenshot to " + expected.screenshot->string());
        answer = AnswerFor(box, expected.answer);
        if (!answer) {
            state.Fail(shown + " has no button " + std::to_string(expected.answer));
            answer = CancelAnswer(box);
        }
    }
    if (HWND button = GetDlgItem(hwnd, answer))
        SendMessage(button, BM_CLICK, 0, 0);
    // If the click did not end the modal loop, or no such button was found, the loop is ended
    // directly so that the program cannot hang here.
    if (IsInModalLoop(hwnd) && FindWindow(hwnd)->continueModal)
        EndModal(hwnd, answer);
}

bool Matches(const Automation::State::Script& script, HWND hwnd) {
    WindowRecord* record = FindWindow(hwnd);
    // A script registered by template number ignores the caption; only the others compare it with
    // their pattern.
    if (script.templateId)
        return record->templateId == script.templateId;
    char caption[512];
    GetWindowText(hwnd, caption, sizeof(caption));
    return vl::world::GlobMatchNoCase(script.captionPattern, caption);
}

void Drive(HWND hwnd) {
    Automation* automation = Automation::Current();
    WindowRecord* record = FindWindow(hwnd);
    // The timer fires later than the request, so the window may have gone or its loop may have
    // ended by now.
    if (!automation || !record || !record->continueModal)
        return;
    Automation::State& state = vl::ui::AutomationAccess::Of(*automation);
    // Message boxes have their own queue and are handled before the window scripts are searched.
    if (std::optional<MessageBoxInfo> box = MessageBoxInfoOf(hwnd)) {
        AnswerBox(hwnd, *box);
        return;
    }
    auto script = std::find_if(state.scripts.begin(), state.scripts.end(),
                               [hwnd](const auto& entry) { return Matches(entry, hwnd); });
    if (script == state.scripts.end()) {
        state.Fail("no script for the window " + vl::ui::Describe(hwnd));
        vl::ui::Cancel(hwnd);
        return;
    }
    // Moved out and erased before it runs, because the script can open further windows whose own
    // Drive searches and changes the same list. It also ensures that each script serves one
    // window.
    vl::ui::DialogScript run = std::move(script->script);
    std::string description = script->description;
    state.scripts.erase(script);
    vl::ui::DialogDriver driver(hwnd);
    try {
        run(driver);
    } catch (const std::exception& error) {
        // An exception stops only this script. The checks below still run, so the window it left
        // behind is cancelled.
        state.Fail("the script for " + description + " stopped: " + error.what());
    }
    // Looked up again, since the script may have destroyed the window and with it the old record.
    record = FindWindow(hwnd);
    if (!record || !record->continueModal)
        return;
    if (!driver.Waiting()) {
        state.Fail("the script for " + description + " left the window open");
        vl::ui::Cancel(hwnd);
        return;
    }
    // The timer captures the handle and a copy of the description, as this call has long returned
    // when it fires. It looks everything up again and does nothing if the window has closed or the
    // automation has ended.
    QTimer::singleShot(vl::ui::kWaitLimitMs, [hwnd, description] {
        WindowRecord* waiting = FindWindow(hwnd);
        if (!waiting || !waiting->continueModal || !Automation::Current())
            return;
        vl::ui::AutomationAccess::Of(*Automation::Current())
            .Fail("the window of " + description + " was still open after waiting");
        vl::ui::Cancel(hwnd);
    });
}

void Schedule(HWND hwnd) {
    // A delay of zero postpones the work until the event loop runs, so the script starts inside
    // the window's modal loop and not before it.
    QTimer::singleShot(0, [hwnd] { Drive(hwnd); });
}

}  // namespace

void AutomationModalStart(HWND hwnd) {
    Automation* automation = Automation::Current();
    if (!automation)
        return;
    if (!IsWindowVisible(hwnd)) {
        // A hidden window is remembered until AutomationWindowShown reports it, so a script does
        // not meet controls it could not click.
        vl::ui::AutomationAccess::Of(*automation).pending.insert(hwnd);
        return;
    }
    Schedule(hwnd);
}

void AutomationWindowShown(HWND hwnd) {
    Automation* automation = Automation::Current();
    // The erase succeeds only for a window that was waiting, so showing it a second time does not
    // start another script.
    if (automation && vl::ui::AutomationAccess::Of(*automation).pending.erase(hwnd))
        Schedule(hwnd);
}

std::optional<UINT> AutomationPopupMenu() {
    Automation* automation = Automation::Current();
    // No value means that no automation runs, which the caller can tell apart from 0, the result
    // for a menu nobody expected.
    if (!automation)
        return std::nullopt;
    Automation::State& state = vl::ui::AutomationAccess::Of(*automation);
    if (state.menus.empty()) {
        state.Fail("unexpected pop-up menu");
        return 0u;
    }
    UINT command = state.menus.front();
    state.menus.pop_front();
    return command;
}

void StartAutomationFromEnvironment() {
    const char* file = std::getenv("VL_UI_SCRIPT");
    // An unset or empty variable starts nothing, and an automation that is already current is
    // kept.
    if (!file || !*file || Automation::Current())
        return;
    // Lives until the program ends, when it reports what the script never used.
    static std::unique_ptr<Automation> fromEnvironment;
    fromEnvironment = std::make_unique<Automation>();
    // Set before the script is loaded, so that an error in loading is printed as well as recorded.
    vl::ui::AutomationAccess::Of(*fromEnvironment).fromEnvironment = true;
    try {
        fromEnvironment->Load(file);
    } catch (const vl::ui::ScriptError& error) {
        // Without its script every window is cancelled, so an unattended run still ends.
        vl::ui::AutomationAccess::Of(*fromEnvironment).Fail(error.what());
    }
}

}  // namespace vl::mfc::detail

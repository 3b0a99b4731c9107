// Key state, the translation of key events into window messages, and the dialog keys.
#include "keyboard.h"

#include "mfc/window_api.h"
#include "window_system.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <array>
#include <cctype>
#include <string>
#include <vector>

namespace vl::mfc::detail {

namespace {

// Turns Qt key events into the messages that edit controls and dialogs expect, and keeps track of
// the keys held and the focused window. The application-wide filter gets events before their
// widget does: it records the key, offers Return and Escape to the dialog and Alt with a letter to
// the labels, then sends an edit control WM_KEYDOWN and a WM_CHAR for each character. PressKeyOn
// sends made-up events through the same filter. The key states and the focus are plain globals
// without a lock.
std::array<bool, 256> g_keyDown{};
HWND g_focus = nullptr;

struct KeyPair {
    int qt;
    int vk;
};
// Searched from the top in both directions, so the first entry wins where two share a code: Tab
// and Backtab both become VK_TAB, but VK_TAB goes back to Key_Tab.
constexpr KeyPair kKeys[] = {
    {Qt::Key_Backspace, VK_BACK},  {Qt::Key_Tab, VK_TAB},       {Qt::Key_Backtab, VK_TAB},
    {Qt::Key_Return, VK_RETURN},   {Qt::Key_Enter, VK_RETURN},  {Qt::Key_Shift, VK_SHIFT},
    {Qt::Key_Control, VK_CONTROL}, {Qt::Key_Alt, VK_MENU},      {Qt::Key_Escape, VK_ESCAPE},
    {Qt::Key_Space, VK_SPACE},     {Qt::Key_PageUp, VK_PRIOR},  {Qt::Key_PageDown, VK_NEXT},
    {Qt::Key_End, VK_END},         {Qt::Key_Home, VK_HOME},     {Qt::Key_Left, VK_LEFT},
    {Qt::Key_Up, VK_UP},           {Qt::Key_Right, VK_RIGHT},   {Qt::Key_Down, VK_DOWN},
    {Qt::Key_Insert, VK_INSERT},   {Qt::Key_Delete, VK_DELETE},
};

bool IsEdit(HWND hwnd) {
    WindowRecord* record = FindWindow(hwnd);
    return record && record->className == "EDIT";
}

bool IsDialogWindow(HWND hwnd) {
    WindowRecord* record = FindWindow(hwnd);
    return record && (record->className == "#32770" || record->className == "VlPropertySheet");
}

// What the key types in an edit control.
std::u32string CharactersOfEvent(const QKeyEvent& key, int vk, unsigned modifiers) {
    switch (vk) {
        case VK_BACK:
        case VK_RETURN:
        case VK_ESCAPE:
        case VK_TAB:
            return CharactersOfKey(vk, modifiers);
        default:
            break;
    }
    // With Ctrl or Alt held the event's text is ignored and the key decides: Ctrl+C gives
    // character 3, Alt+C gives none.
    if (modifiers & (kControl | kAlt))
        return CharactersOfKey(vk, modifiers);
    std::u32string chars;
    // Control characters and DEL are dropped, so a key whose text is one of them sends WM_KEYDOWN
    // but no WM_CHAR.
    for (char32_t ch : key.text().toStdU32String())
        if (ch >= 0x20 && ch != 0x7F)
            chars += ch;
    return chars;
}

// The accelerator letter of a label's text ("&x"), upper case; 0 without one.
int MnemonicOf(const std::string& text) {
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&')
            continue;
        // A doubled ampersand is a literal one, so both are skipped: "Save && E&xit" gives 'X'.
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        return std::toupper(static_cast<unsigned char>(text[i + 1]));
    }
    return 0;
}

// Alt and a label's letter: the focus goes to the control after the label, as the dialog
// manager does. (Buttons take their own letters through Qt's shortcuts.)
bool FocusAfterLabel(HWND focus, int virtualKey) {
    HWND dialog = TopLevelOf(focus);
    if (!IsDialogWindow(dialog))
        return false;
    // The focused control may sit on a page inside the dialog; that page's labels are tried before
    // the dialog's own.
    std::vector<HWND> windows;
    if (HWND page = GetParent(focus); page && page != dialog)
        windows.push_back(page);
    windows.push_back(dialog);
    for (HWND window : windows) {
        WindowRecord* record = FindWindow(window);
        if (!record)
            continue;
        // A copy, so the iterators stay valid if a handler run by SetFocus adds or removes a
        // child.
        std::vector<HWND> children = record->children;
        for (auto it = children.begin(); it != children.end(); ++it) {
            WindowRecord* label = FindWindow(*it);
            bool isLabel = label && label->className == "STATIC" && !(label->style & 0x0080);
            bool isGroup = label && label->className == "BUTTON" &&
                           (label->style & BS_TYPEMASK) == BS_GROUPBOX;
            if (!(isLabel || isGroup) || MnemonicOf(label->text) != virtualKey ||
                !IsWindowVisible(*it))
                continue;
            // Takes the first later sibling that is a visible, enabled tab stop, passing over
            // others on the way.
            for (auto next = it + 1; next != children.end(); ++next) {
                WindowRecord* control = FindWindow(*next);
                if (control && (control->style & WS_TABSTOP) && IsWindowVisible(*next) &&
                    IsWindowEnabled(*next)) {
                    SetFocus(*next);
                    if (control->className == "EDIT")
                        SendMessage(*next, EM_SETSEL, 0, -1);
                    return true;
                }
            }
            // The first matching label settles it: with no usable control after it, no other label
            // with that letter is tried.
            return false;
        }
    }
    return false;
}

void NoteModifiers(unsigned modifiers) {
    SetKeyDown(VK_SHIFT, modifiers & kShift);
    SetKeyDown(VK_CONTROL, modifiers & kControl);
    SetKeyDown(VK_MENU, modifiers & kAlt);
}

class InputFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::FocusIn)
            return false;
        auto* widget = qobject_cast<QWidget*>(object);
        // Qt::Popup includes the bit of an ordinary window, so the whole value is compared; a bare
        // & would match normal top-level windows as well.
        if (!widget || (widget->window()->windowFlags() & Qt::Popup) == Qt::Popup)
            return false;
        HWND hwnd = HandleOfWidget(widget);
        if (!hwnd || !FindWindow(hwnd))
            return false;
        if (type == QEvent::FocusIn) {
            if (QApplication::focusWidget() == widget || widget->hasFocus())
                NoteFocus(hwnd);
            return false;
        }
        auto* key = static_cast<QKeyEvent*>(event);
        int vk = VirtualKeyOf(key->key());
        unsigned modifiers = ModifiersOf(key->modifiers());
        // Comes before the key's own state is set, so for Shift, Ctrl or Alt itself the SetKeyDown
        // that follows has the last word, whatever flags the event carries.
        NoteModifiers(modifiers);
        if (type == QEvent::KeyRelease) {
            SetKeyDown(vk, false);
            if (!IsEdit(hwnd))
                return false;
            SendMessage(hwnd, WM_KEYUP, static_cast<WPARAM>(vk), static_cast<LPARAM>(0xC0000001));
            return true;
        }
        if (vk == VK_TAB)
            return false;  // Qt moves the focus through the dialog
        SetKeyDown(vk, true);
        if (HandleDialogKey(hwnd, vk))
            return true;
        // Ctrl with Alt is left out, as AltGr can arrive that way. Some function keys pass isalnum
        // too (VK_F1 has the value of 'p'), but match no label, since MnemonicOf returns capitals.
        if ((modifiers & kAlt) && !(modifiers & kControl) && std::isalnum(vk) &&
            FocusAfterLabel(hwnd, vk))
            return true;
        if (!IsEdit(hwnd))
            return false;
        std::u32string chars = CharactersOfEvent(*key, vk, modifiers);
        SendMessage(hwnd, WM_KEYDOWN, static_cast<WPARAM>(vk), 1);
        // A handler may destroy the control during WM_KEYDOWN or an earlier WM_CHAR, so the handle
        // is looked up before each character.
        for (char32_t ch : chars)
            if (FindWindow(hwnd))
                SendMessage(hwnd, WM_CHAR, static_cast<WPARAM>(ch), 1);
        // Ends the event here, or the widget would handle the same key again.
        return true;
    }
};

}  // namespace

void InstallInputFilter() {
    QCoreApplication* app = QCoreApplication::instance();
    // The application object must already exist; as the filter's parent, it also deletes it.
    app->installEventFilter(new InputFilter(app));
}

int VirtualKeyOf(int qtKey) {
    // Qt's codes for letters and digits equal the virtual key codes, so they pass unchanged.
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9))
        return qtKey;
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12)
        return VK_F1 + (qtKey - Qt::Key_F1);
    for (const KeyPair& pair : kKeys)
        if (pair.qt == qtKey)
            return pair.vk;
    // 0 stands for a key without a code; SetKeyDown and IsKeyDown ignore it.
    return 0;
}

int QtKeyOf(int virtualKey) {
    if ((virtualKey >= 'A' && virtualKey <= 'Z') || (virtualKey >= '0' && virtualKey <= '9'))
        return virtualKey;
    if (virtualKey >= VK_F1 && virtualKey < VK_F1 + 12)
        return Qt::Key_F1 + (virtualKey - VK_F1);
    for (const KeyPair& pair : kKeys)
        if (pair.vk == virtualKey)
            return pair.qt;
    return Qt::Key_unknown;
}

Qt::KeyboardModifiers QtModifiersOf(unsigned modifiers) {
    Qt::KeyboardModifiers result;
    if (modifiers & kShift)
        result |= Qt::ShiftModifier;
    if (modifiers & kControl)
        result |= Qt::ControlModifier;
    if (modifiers & kAlt)
        result |= Qt::AltModifier;
    return result;
}

unsigned ModifiersOf(Qt::KeyboardModifiers modifiers) {
    unsigned result = 0;
    if (modifiers & Qt::ShiftModifier)
        result |= kShift;
    if (modifiers & Qt::ControlModifier)
        result |= kControl;
    if (modifiers & Qt::AltModifier)
        result |= kAlt;
    return result;
}

void SetKeyDown(int virtualKey, bool down) {
    if (virtualKey > 0 && virtualKey < 256)
        g_keyDown[static_cast<std::size_t>(virtualKey)] = down;
}

bool IsKeyDown(int virtualKey) {
    return virtualKey > 0 && virtualKey < 256 && g_keyDown[static_cast<std::size_t>(virtualKey)];
}

unsigned HeldModifiers() {
    // Built from the recorded states, so the modifiers of a made-up key press count while it is
    // being handled.
    unsigned held = 0;
    if (IsKeyDown(VK_SHIFT))
        held |= kShift;
    if (IsKeyDown(VK_CONTROL))
        held |= kControl;
    if (IsKeyDown(VK_MENU))
        held |= kAlt;
    return held;
}

std::u32string CharactersOfKey(int virtualKey, unsigned modifiers) {
    switch (virtualKey) {
        case VK_BACK:
            return U"\b";
        case VK_RETURN:
            return U"\r";
        case VK_ESCAPE:
            return U"\x1b";
        case VK_TAB:
            return U"\t";
        case VK_SPACE:
            return (modifiers & (kControl | kAlt)) ? U"" : U" ";
        default:
            break;
    }
    if (modifiers & kAlt)
        return {};
    if (virtualKey >= 'A' && virtualKey <= 'Z') {
        // Ctrl with a letter gives its control character: A is 1, C is 3, Z is 26.
        if (modifiers & kControl)
            return std::u32string(1, static_cast<char32_t>(virtualKey - 'A' + 1));
        // A virtual key code is the capital letter, and 32 more is the small one: 65 becomes 97.
        return std::u32string(
            1, static_cast<char32_t>((modifiers & kShift) ? virtualKey : virtualKey + 32));
    }
    if (virtualKey >= '0' && virtualKey <= '9' && !(modifiers & kControl))
        return std::u32string(1, static_cast<char32_t>(virtualKey));
    // Other keys, such as punctuation, depend on the keyboard layout, so their characters must
    // come from an event's text.
    return {};
}

std::unique_ptr<QKeyEvent> MakeKeyEvent(bool press, int virtualKey, unsigned modifiers,
                                        const std::u32string& text) {
    return std::make_unique<QKeyEvent>(press ? QEvent::KeyPress : QEvent::KeyRelease,
                                       QtKeyOf(virtualKey), QtModifiersOf(modifiers),
                                       QString::fromStdU32String(text));
}

bool HandleDialogKey(HWND focus, int virtualKey) {
    if (virtualKey != VK_RETURN && virtualKey != VK_ESCAPE)
        return false;
    HWND dialog = TopLevelOf(focus);
    if (!IsDialogWindow(dialog))
        return false;
    WindowRecord* record = FindWindow(focus);
    if (!record)
        return false;
    if (virtualKey == VK_RETURN) {
        // Such an edit control takes Return as text, so the dialog must not use it up.
        if (record->className == "EDIT" && (record->style & ES_MULTILINE) &&
            (record->style & ES_WANTRETURN))
            return false;
        // This covers the plain and the default push button, types 0 and 1. Check boxes and radio
        // buttons go on to the dialog's default button.
        if (record->className == "BUTTON" && (record->style & BS_TYPEMASK) <= BS_DEFPUSHBUTTON) {
            SendMessage(focus, BM_CLICK, 0, 0);
            return true;
        }
        // The high word says whether the dialog named a default button and the low word is its id;
        // otherwise IDOK is used.
        LRESULT defId = SendMessage(dialog, DM_GETDEFID, 0, 0);
        int id = HIWORD(defId) == DC_HASDEFID ? LOWORD(defId) : IDOK;
        HWND button = GetDlgItem(dialog, id);
        // The button may be on the page that holds the focus, yet the command still goes to the
        // dialog.
        if (HWND page = GetParent(focus); !button && page && page != dialog)
            button = GetDlgItem(page, id);
        // A disabled default button uses the key up without a command. If no button is found, the
        // command is sent with a null handle.
        if (button && !IsWindowEnabled(button))
            return true;
        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
                    reinterpret_cast<LPARAM>(button));
        return true;
    }
    // Escape follows the same rule: a disabled Cancel button blocks it, a dialog without one still
    // gets IDCANCEL.
    HWND cancel = GetDlgItem(dialog, IDCANCEL);
    if (cancel && !IsWindowEnabled(cancel))
        return true;
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                reinterpret_cast<LPARAM>(cancel));
    return true;
}

void PressKeyOn(HWND target, int virtualKey, unsigned modifiers, const std::u32string& text) {
    WindowRecord* record = FindWindow(target);
    if (!record || !record->widget)
        return;
    // The press may close the window and delete the widget; the QPointer then turns null and the
    // release is skipped.
    QPointer<QWidget> widget = record->widget;
    auto press = MakeKeyEvent(true, virtualKey, modifiers, text);
    QCoreApplication::sendEvent(widget, press.get());
    if (widget) {
        auto release = MakeKeyEvent(false, virtualKey, modifiers, text);
        QCoreApplication::sendEvent(widget, release.get());
    }
    // The events' flags marked these modifiers as held, so they are cleared or they would seem
    // stuck.
    NoteModifiers(0);
}

void NoteFocus(HWND hwnd) {
    g_focus = hwnd;
}

HWND CurrentFocus() {
    return g_focus;
}

}  // namespace vl::mfc::detail

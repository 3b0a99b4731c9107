// Message boxes: a dialog made for the text, with the icon and the buttons of the type, run
// modally over its owner. The class library's AfxMessageBox gives it the application's name.
#include "mfc/message_box.h"

#include "dialog_window.h"
#include "gdi_objects.h"
#include "message_box_info.h"
#include "mfc/cstring.h"
#include "mfc/icons.h"
#include "mfc/win_app.h"
#include "mfc/window_api.h"
#include "mfc/wnd.h"
#include "text_util.h"
#include "window_system.h"

#include <QFontMetrics>

#include <map>

namespace vl::mfc::detail {

namespace {

// The platform's ids of a message box's text and icon.
constexpr int kTextId = 0xFFFF;
constexpr int kIconId = 20;
// These sizes are pixels, not dialog units, as they are added directly to the measured size of the
// text.
constexpr int kMargin = 12;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kButtonGap = 6;
constexpr int kIconSize = 32;
constexpr int kMaxTextWidth = 420;
// The text is shown as it stands, "&" included (the platform's SS_NOPREFIX).
constexpr DWORD kNoPrefix = 0x0080;

// Links a showing box to its description, from MakeBox until MessageBox erases it. There is no
// lock, so it relies on being used on the GUI thread.
std::map<HWND, MessageBoxInfo>& Boxes() {
    static std::map<HWND, MessageBoxInfo> boxes;
    return boxes;
}

struct ButtonSet {
    std::vector<int> results;
    // The result that Escape and the close box stand for, or 0 when they must do nothing.
    int cancel;
};

// A lone OK button also answers Escape. The sets without a neutral way out, MB_YESNO and
// MB_ABORTRETRYIGNORE, have cancel 0, so the user has to press a button. Unknown types fall back
// to OK.
ButtonSet ButtonsOf(UINT type) {
    switch (type & MB_TYPEMASK) {
        case MB_OKCANCEL:
            return {{IDOK, IDCANCEL}, IDCANCEL};
        case MB_ABORTRETRYIGNORE:
            return {{IDABORT, IDRETRY, IDIGNORE}, 0};
        case MB_YESNOCANCEL:
            return {{IDYES, IDNO, IDCANCEL}, IDCANCEL};
        case MB_YESNO:
            return {{IDYES, IDNO}, 0};
        case MB_RETRYCANCEL:
            return {{IDRETRY, IDCANCEL}, IDCANCEL};
        default:
            return {{IDOK}, IDOK};
    }
}

const char* ButtonText(int result) {
    switch (result) {
        case IDOK:
            return "OK";
        case IDCANCEL:
            return "Cancel";
        case IDABORT:
            return "&Abort";
        case IDRETRY:
            return "&Retry";
        case IDIGNORE:
            return "&Ignore";
        case IDYES:
            return "&Yes";
        default:
            return "&No";
    }
}

// Null means no icon, and MakeBox then reserves no room for one.
LPCSTR IconOf(UINT type) {
    switch (type & MB_ICONMASK) {
        case MB_ICONHAND:
            return IDI_HAND;
        case MB_ICONQUESTION:
            return IDI_QUESTION;
        case MB_ICONEXCLAMATION:
            return IDI_EXCLAMATION;
        case MB_ICONASTERISK:
            return IDI_ASTERISK;
        default:
            return nullptr;
    }
}

INT_PTR MessageBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG)
        return TRUE;
    if (message != WM_COMMAND)
        return FALSE;
    auto found = Boxes().find(hwnd);
    if (found == Boxes().end())
        return FALSE;
    int id = LOWORD(wParam);
    const MessageBoxInfo& info = found->second;
    // Escape and the close box arrive as IDCANCEL.
    if (id == IDCANCEL &&
        std::find(info.buttons.begin(), info.buttons.end(), IDCANCEL) == info.buttons.end()) {
        // Reports the command as handled without ending the dialog, so the box stays open.
        if (!info.cancel)
            return TRUE;
        // In an OK-only box, Escape arrives as IDCANCEL, becomes IDOK here and then ends the
        // dialog like the button.
        id = info.cancel;
    }
    // Only the box's own buttons end it; commands from other ids are swallowed.
    if (std::find(info.buttons.begin(), info.buttons.end(), id) != info.buttons.end())
        EndDialog(hwnd, id);
    return TRUE;
}

HWND MakeBox(HWND owner, const MessageBoxInfo& info) {
    HFONT font = DefaultFont();
    QFontMetrics metrics(QtFontOf(font));
    // The width is limited so that long text wraps, and the great height lets it grow downwards
    // freely.
    QRect textRect = metrics.boundingRect(QRect(0, 0, kMaxTextWidth, 10000),
                                          Qt::TextWordWrap | Qt::TextExpandTabs, ToQt(info.text));
    LPCSTR iconName = IconOf(info.type);
    int textLeft = kMargin + (iconName ? kIconSize + kMargin : 0);
    int contentHeight = std::max(textRect.height(), iconName ? kIconSize : 0);
    // Each button brings a gap and the last gap is taken off again: three buttons need 3 * 81 - 6
    // = 237.
    int buttonsWidth =
        static_cast<int>(info.buttons.size()) * (kButtonWidth + kButtonGap) - kButtonGap;
    // The wider of text and button row decides. Three buttons with short text give 237 + 24 = 261.
    int width = std::max(textLeft + textRect.width() + kMargin, buttonsWidth + 2 * kMargin);
    // With an icon and a single line of text this is 12 + 32 + 12 + 23 + 12 = 91.
    int height = kMargin + contentHeight + kMargin + kButtonHeight + kMargin;

    CreateParams box;
    box.className = "#32770";
    box.text = info.caption;
    // The close box appears only if there is a result for it to give.
    box.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME | (info.cancel ? WS_SYSMENU : 0);
    box.cx = width;
    box.cy = height;
    box.parent = owner;
    box.dialogProc = &MessageBoxProc;
    HWND hwnd = MakeWindow(box);
    WindowRecord* record = FindWindow(hwnd);
    record->font = font;
    record->widget->setFont(QtFontOf(font));
    record->widget->setWindowTitle(ToQt(info.caption));
    DialogBaseUnits(font, record->baseUnitX, record->baseUnitY);
    // Must be registered before any command can arrive, since MessageBoxProc ignores commands for
    // a window it does not find here.
    Boxes()[hwnd] = info;

    auto child = [&](const char* className, const std::string& text, DWORD style, int id,
                     QRect rect) {
        CreateParams params;
        params.className = className;
        params.text = text;
        params.style = WS_CHILD | WS_VISIBLE | style;
        params.x = rect.x();
        params.y = rect.y();
        params.cx = rect.width();
        params.cy = rect.height();
        params.parent = hwnd;
        params.id = id;
        HWND control = MakeWindow(params);
        SendMessage(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
        return control;
    };
    if (iconName) {
        HWND icon =
            child("STATIC", "", SS_ICON, kIconId, QRect(kMargin, kMargin, kIconSize, kIconSize));
        SendMessage(icon, STM_SETICON, reinterpret_cast<WPARAM>(LoadIcon(nullptr, iconName)), 0);
    }
    // Text shorter than the icon is centred beside it: 13 pixels of text next to 32 of icon starts
    // (32 - 13) / 2 = 9 below the margin.
    child("STATIC", info.text, SS_LEFT | kNoPrefix, kTextId,
          QRect(textLeft, kMargin + (contentHeight - textRect.height()) / 2, textRect.width() + 1,
                textRect.height()));
    int x = (width - buttonsWidth) / 2;
    // The default button's number sits in bits 8 to 11: MB_DEFBUTTON2 is 0x100 and gives index 1.
    // An index beyond the set, such as MB_DEFBUTTON3 with MB_YESNO, falls back to the first
    // button.
    int defaultIndex = static_cast<int>((info.type & MB_DEFMASK) >> 8);
    if (defaultIndex >= static_cast<int>(info.buttons.size()))
        defaultIndex = 0;
    for (std::size_t i = 0; i < info.buttons.size(); ++i) {
        bool isDefault = static_cast<int>(i) == defaultIndex;
        child("BUTTON", ButtonText(info.buttons[i]),
              WS_TABSTOP | (isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON), info.buttons[i],
              QRect(x, kMargin + contentHeight + kMargin, kButtonWidth, kButtonHeight));
        x += kButtonWidth + kButtonGap;
    }
    SendMessage(hwnd, DM_SETDEFID, static_cast<WPARAM>(info.buttons[defaultIndex]), 0);
    SendMessage(hwnd, WM_INITDIALOG, 0, 0);
    // WM_INITDIALOG was sent by hand above and its TRUE result is not acted on, so the focus has
    // to be set here, after the buttons exist.
    SetFocus(GetDlgItem(hwnd, info.buttons[defaultIndex]));
    return hwnd;
}

}  // namespace

// Returns a copy, so it stays usable after the box closes. A window that is not a showing message
// box gives nullopt.
std::optional<MessageBoxInfo> MessageBoxInfoOf(HWND hwnd) {
    auto found = Boxes().find(hwnd);
    if (found == Boxes().end())
        return std::nullopt;
    return found->second;
}

}  // namespace vl::mfc::detail

using namespace vl::mfc::detail;

int MessageBox(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
    return static_cast<int>(OnGuiThread([&]() -> LRESULT {
        EnsureGui();
        MessageBoxInfo info;
        info.text = TextOf(lpText);
        // Only a null caption gets the default; an empty one stays empty.
        info.caption = lpCaption ? lpCaption : "Error";
        info.type = uType;
        ButtonSet buttons = ButtonsOf(uType);
        info.buttons = buttons.results;
        info.cancel = buttons.cancel;
        // A child window is replaced by its top-level window, and without a window the active one
        // becomes the owner.
        HWND owner = hWnd ? TopLevelOf(hWnd) : GetActiveWindow();
        // Must be read before MakeBox, which moves the focus to the default button.
        HWND focusBefore = GetFocus();
        HWND box = MakeBox(owner, info);
        if (WindowRecord* record = FindWindow(box)) {
            record->continueModal = true;
            // A starting result, replaced when a button ends the box. Sets without a cancel result
            // start with their first button, so MB_YESNO starts with IDYES.
            record->modalResult = info.cancel ? info.cancel : info.buttons.front();
        }
        // A box appears in the middle of its owner (or of the screen).
        CWnd::FromHandle(box)->CenterWindow();
        INT_PTR result = RunModalDialog(box, owner, focusBefore);
        // Only after the modal loop, because MessageBoxProc needs the entry for as long as the box
        // can receive commands.
        Boxes().erase(box);
        return static_cast<LRESULT>(result);
    }));
}

// The help id is ignored. The owner is whatever GetSafeOwner finds, and if that is null MessageBox
// uses the active window.
int AfxMessageBox(LPCSTR lpszText, UINT nType, UINT) {
    CWnd* owner = CWnd::GetSafeOwner(nullptr);
    LPCSTR caption = AfxGetAppName();
    return MessageBox(owner ? owner->m_hWnd : nullptr, lpszText, caption, nType);
}

int AfxMessageBox(UINT nIDPrompt, UINT nType, UINT nIDHelp) {
    CString prompt;
    prompt.LoadString(nIDPrompt);
    return AfxMessageBox(prompt.c_str(), nType, nIDHelp);
}

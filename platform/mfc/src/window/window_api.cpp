// The window interface: messages, the standard window behaviour, window data, relatives,
// text, state, focus and geometry.
#include "mfc/window_api.h"

#include "automation_hooks.h"
#include "gdi_objects.h"
#include "keyboard.h"
#include "text_util.h"
#include "win32/errors.h"
#include "win32/last_error.h"
#include "win32/process.h"
#include "win32/thread.h"
#include "window_system.h"

#include <QApplication>
#include <QGuiApplication>
#include <QChar>
#include <QIcon>
#include <QPainter>

#include <cstdlib>
#include <type_traits>
#include <unistd.h>

using namespace vl::mfc::detail;

namespace {

// The call on the user-interface thread; its result (a number or a handle) as an LRESULT.
template <typename Call>
LRESULT Gui(Call call) {
    // OnGuiThread carries a single LRESULT, so handles are packed here and cast back by the
    // caller. The lambda captures by reference, which works because the result is awaited before
    // returning.
    return OnGuiThread([&]() -> LRESULT {
        auto result = call();
        // The choice is made at compile time because neither cast would compile for both pointers
        // and numbers.
        if constexpr (std::is_pointer_v<decltype(result)>)
            return reinterpret_cast<LRESULT>(result);
        else
            return static_cast<LRESULT>(result);
    });
}

// For calls that report a bad handle through the last error. Calls that merely ask about a window
// use FindWindow and leave the error alone.
WindowRecord* Required(HWND hwnd) {
    WindowRecord* record = FindWindow(hwnd);
    if (!record)
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return record;
}

// Only a top-level window shows an icon. Both sizes go into one QIcon, and Qt picks the fitting
// one; with neither set, an empty icon replaces the old one.
void ApplyIcon(WindowRecord& record) {
    if (!record.widget || !record.widget->isWindow())
        return;
    QIcon icon;
    for (HICON handle : {record.icons[ICON_BIG], record.icons[ICON_SMALL]})
        if (handle)
            icon.addPixmap(PixmapOf(handle));
    record.widget->setWindowIcon(icon);
}

}  // namespace

// Looks the window up on the user-interface thread and runs its current procedure there, so a
// caller on another thread waits for the answer. An unknown window gives 0, which a procedure may
// also return.
LRESULT SendMessage(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    return OnGuiThread([&]() -> LRESULT {
        WindowRecord* record = Required(hWnd);
        if (!record)
            return 0;
        return record->proc(hWnd, Msg, wParam, lParam);
    });
}

// Returns before the message is handled. The arguments are captured by value, but whatever wParam
// or lParam points to has to live until the message is delivered.
BOOL PostMessage(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    if (!FindWindow(hWnd))
        return vl::win32::Fail(ERROR_INVALID_WINDOW_HANDLE);
    PostToGui([=] {
        // The window can be destroyed while the message waits, so it is checked again and the
        // message is then dropped silently.
        if (FindWindow(hWnd))
            SendMessage(hWnd, Msg, wParam, lParam);
    });
    return TRUE;
}

// Calls the procedure directly, without going through the record; a subclass uses it to pass
// messages on to the procedure it replaced.
LRESULT CallWindowProc(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    return lpPrevWndFunc ? lpPrevWndFunc(hWnd, Msg, wParam, lParam) : 0;
}

// The end of the chain for messages a window's own procedure passes on. Text, font and icons live
// in the record here, so they work even for a window without a widget. Messages not listed give 0.
LRESULT DefWindowProc(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    WindowRecord* record = FindWindow(hWnd);
    if (!record)
        return 0;
    switch (Msg) {
        case WM_SETTEXT:
            // TextOf turns a null pointer into empty text. Only a top-level window's title is
            // updated here, so a control that displays its text needs its own handling of
            // WM_SETTEXT.
            record->text = TextOf(reinterpret_cast<LPCSTR>(lParam));
            if (record->widget && record->widget->isWindow())
                record->widget->setWindowTitle(ToQt(record->text));
            return TRUE;
        case WM_GETTEXT:
            // wParam is the size of the buffer with its terminator, and the result counts the
            // bytes copied without it.
            return CopyText(record->text, reinterpret_cast<LPSTR>(lParam),
                            static_cast<int>(wParam));
        case WM_GETTEXTLENGTH:
            // Counts bytes of UTF-8, not characters: "é" counts as 2. A buffer for WM_GETTEXT
            // needs one more for the terminator.
            return static_cast<LRESULT>(record->text.size());
        case WM_SETFONT:
            record->font = reinterpret_cast<HFONT>(wParam);
            if (record->widget)
                record->widget->setFont(QtFontOf(record->font));
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(record->font);
        case WM_SETICON: {
            // Anything but ICON_BIG goes to the small icon's slot, which keeps the index within
            // the two used.
            int which = wParam == ICON_BIG ? 1 : 0;
            HICON previous = record->icons[which];
            record->icons[which] = reinterpret_cast<HICON>(lParam);
            ApplyIcon(*record);
            return reinterpret_cast<LRESULT>(previous);
        }
        case WM_GETICON:
            return reinterpret_cast<LRESULT>(record->icons[wParam == ICON_BIG ? 1 : 0]);
        case WM_CLOSE:
            // Closing means destroying unless the window's procedure handles WM_CLOSE itself and
            // does not pass it on, as a window that asks first would.
            DestroyWindow(hWnd);
            return 0;
        case WM_SYSCOMMAND:
            // The system uses the low four bits of the command for itself, so they are masked off
            // before comparing. WM_CLOSE is sent rather than handled here, so the window's own
            // procedure sees it first.
            if ((wParam & 0xFFF0) == SC_CLOSE)
                SendMessage(hWnd, WM_CLOSE, 0, 0);
            return 0;
        case WM_ERASEBKGND: {
            DeviceContext* dc = FindDeviceContext(reinterpret_cast<HDC>(wParam));
            // Fills just the clip area of the device context with the palette's window brush.
            // Without a painter nothing is drawn, but the answer is still 1, for erased.
            if (dc && dc->painter && record->client)
                dc->painter->fillRect(dc->clip, record->client->palette().window());
            return 1;
        }
        case WM_TIMER:
            // lParam holds the callback given to SetTimer, or null. A window that keeps WM_TIMER
            // to itself therefore also keeps the callback from running.
            if (lParam)
                reinterpret_cast<TIMERPROC>(lParam)(hWnd, WM_TIMER, wParam, 0);
            return 0;
        default:
            return 0;
    }
}

// Creates the window, gives it a font and shows it last, so it first appears with the right font.
// If no record exists after MakeWindow, its result is returned as it is.
HWND vl::mfc::detail::CreateWindowWith(const CreateParams& params) {
    return reinterpret_cast<HWND>(Gui([&] {
        HWND hwnd = MakeWindow(params);
        WindowRecord* record = FindWindow(hwnd);
        if (!record)
            return hwnd;
        // A control made at run time takes its parent's font, as the dialog's own ones do.
        WindowRecord* parent = FindWindow(params.parent);
        SendMessage(hwnd, WM_SETFONT,
                    reinterpret_cast<WPARAM>(parent && parent->font ? parent->font : DefaultFont()),
                    0);
        // The handlers of WM_SETFONT may have destroyed the window or changed its style, so both
        // are read afresh.
        if (FindWindow(hwnd) && (FindWindow(hwnd)->style & WS_VISIBLE))
            ShowWindow(hwnd, SW_SHOW);
        return hwnd;
    }));
}

// Gathers the arguments for CreateWindowWith. The instance and the creation parameter are unnamed
// and have no effect.
HWND CreateWindowEx(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int x,
                    int y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE,
                    LPVOID) {
    CreateParams params;
    params.exStyle = dwExStyle;
    params.className = TextOf(lpClassName);
    params.text = TextOf(lpWindowName);
    params.style = dwStyle;
    params.x = x;
    params.y = y;
    params.cx = nWidth;
    params.cy = nHeight;
    params.parent = hWndParent;
    // For a child window the menu argument carries the control's identifier, so a handle value of
    // 12 becomes id 12.
    params.id = static_cast<int>(reinterpret_cast<std::intptr_t>(hMenu));
    return CreateWindowWith(params);
}

// Also true for a living window of another process, although most calls here work only on windows
// with a record in this one.
BOOL IsWindow(HWND hWnd) {
    return FindWindow(hWnd) || IsForeignWindowAlive(hWnd);
}

DWORD GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId) {
    auto value = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(hWnd));
    // The upper half of a handle is the process id: 0x000004D200000007 belongs to process 0x4D2,
    // which is 1234. No lookup is needed to find the owner.
    DWORD pid = static_cast<DWORD>(value >> 32);
    DWORD thread = 0;
    if (FindWindow(hWnd)) {
        thread = static_cast<DWORD>(getpid());  // windows live on the main thread
    } else if (IsForeignWindowAlive(hWnd)) {
        thread = pid;  // a process's main thread has the process's id
    } else {
        // The id taken from a dead handle's bits is replaced by 0, so the caller never receives
        // the number of a process that has no such window.
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        pid = 0;
    }
    if (lpdwProcessId)
        *lpdwProcessId = pid;
    return thread;
}

// Copies the stored name, cut to fit the buffer, and returns the bytes copied; 0 for an unknown
// window.
int GetClassName(HWND hWnd, LPSTR lpClassName, int nMaxCount) {
    WindowRecord* record = Required(hWnd);
    return record ? CopyText(record->className, lpClassName, nMaxCount) : 0;
}

// Reads a field of the record by its index. As 0 is also a valid value, only the last error tells
// a failure from a field that is 0.
LONG_PTR GetWindowLongPtr(HWND hWnd, int nIndex) {
    return Gui([&]() -> LONG_PTR {
        WindowRecord* record = Required(hWnd);
        if (!record)
            return 0;
        switch (nIndex) {
            case GWL_STYLE:
                return static_cast<LONG_PTR>(record->style);
            case GWL_EXSTYLE:
                return static_cast<LONG_PTR>(record->exStyle);
            case GWLP_WNDPROC:
                return reinterpret_cast<LONG_PTR>(record->proc);
            case GWLP_ID:
                return record->id;
            case GWLP_USERDATA:
                return record->userData;
            case DWLP_MSGRESULT:
                return record->msgResult;
            case DWLP_DLGPROC:
                return reinterpret_cast<LONG_PTR>(record->dialogProc);
            case DWLP_USER:
                return record->dialogUser;
            default:
                // An unknown index is an error rather than extra window memory; the record has
                // only the fields listed above.
                SetLastError(ERROR_INVALID_PARAMETER);
                return 0;
        }
    });
}

// Returns the old value and changes the record alone. A new style is not applied to the widget:
// clearing WS_VISIBLE here alters what IsWindowVisible says but hides nothing, which takes
// ShowWindow.
LONG_PTR SetWindowLongPtr(HWND hWnd, int nIndex, LONG_PTR dwNewLong) {
    return Gui([&]() -> LONG_PTR {
        WindowRecord* record = Required(hWnd);
        if (!record)
            return 0;
        // Saves the old value before writing. The caller converts the new value to the field's
        // type, while the cast to LONG_PTR serves DWORD, int and LONG_PTR fields alike.
        auto swap = [&](auto& field, auto value) {
            LONG_PTR previous = (LONG_PTR)(field);
            field = value;
            return previous;
        };
        switch (nIndex) {
            case GWL_STYLE:
                return swap(record->style, static_cast<DWORD>(dwNewLong));
            case GWL_EXSTYLE:
                return swap(record->exStyle, static_cast<DWORD>(dwNewLong));
            case GWLP_WNDPROC: {
                WNDPROC previous = record->proc;
                // Takes effect with the next message, since SendMessage reads the procedure from
                // the record each time. The caller keeps the returned one and chains to it with
                // CallWindowProc.
                record->proc = reinterpret_cast<WNDPROC>(dwNewLong);
                return reinterpret_cast<LONG_PTR>(previous);
            }
            case GWLP_ID:
                return swap(record->id, static_cast<int>(dwNewLong));
            case GWLP_USERDATA:
                return swap(record->userData, dwNewLong);
            case DWLP_MSGRESULT:
                return swap(record->msgResult, dwNewLong);
            case DWLP_DLGPROC: {
                DLGPROC previous = record->dialogProc;
                record->dialogProc = reinterpret_cast<DLGPROC>(dwNewLong);
                return reinterpret_cast<LONG_PTR>(previous);
            }
            case DWLP_USER:
                return swap(record->dialogUser, dwNewLong);
            default:
                SetLastError(ERROR_INVALID_PARAMETER);
                return 0;
        }
    });
}

// Searches direct children only, not their children. If several share an id, the first in the
// parent's list wins, and SetWindowPos can change that order.
HWND GetDlgItem(HWND hDlg, int nIDDlgItem) {
    return reinterpret_cast<HWND>(Gui([&]() -> HWND {
        WindowRecord* record = Required(hDlg);
        if (!record)
            return nullptr;
        for (HWND child : record->children) {
            WindowRecord* item = FindWindow(child);
            if (item && item->id == nIDDlgItem)
                return child;
        }
        SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
        return nullptr;
    }));
}

// Gives 0 for an unknown window, which is also a possible id.
int GetDlgCtrlID(HWND hWnd) {
    WindowRecord* record = Required(hWnd);
    return record ? record->id : 0;
}

// A missing control gives 0, the same as many messages' normal answer; GetDlgItem has set the last
// error by then.
LRESULT SendDlgItemMessage(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam, LPARAM lParam) {
    HWND item = GetDlgItem(hDlg, nIDDlgItem);
    return item ? SendMessage(item, Msg, wParam, lParam) : 0;
}

BOOL SetDlgItemText(HWND hDlg, int nIDDlgItem, LPCSTR lpString) {
    HWND item = GetDlgItem(hDlg, nIDDlgItem);
    return item ? SetWindowText(item, lpString) : FALSE;
}

// Empties the buffer if the control is missing, so callers such as GetDlgItemInt can read it
// without checking the result.
UINT GetDlgItemText(HWND hDlg, int nIDDlgItem, LPSTR lpString, int cchMax) {
    HWND item = GetDlgItem(hDlg, nIDDlgItem);
    if (!item) {
        if (lpString && cchMax > 0)
            *lpString = '\0';
        return 0;
    }
    return static_cast<UINT>(GetWindowText(item, lpString, cchMax));
}

BOOL SetDlgItemInt(HWND hDlg, int nIDDlgItem, UINT uValue, BOOL bSigned) {
    // The same bits are written in two ways: 0xFFFFFFFF is "-1" when signed and "4294967295" when
    // not.
    std::string text = bSigned ? std::to_string(static_cast<int>(uValue)) : std::to_string(uValue);
    return SetDlgItemText(hDlg, nIDDlgItem, text.c_str());
}

// Accepts spaces around one decimal number and nothing else. Since 0 is also a valid number,
// lpTranslated is the way to tell it from a failure.
UINT GetDlgItemInt(HWND hDlg, int nIDDlgItem, BOOL* lpTranslated, BOOL bSigned) {
    if (lpTranslated)
        *lpTranslated = FALSE;
    char buffer[64];
    GetDlgItemText(hDlg, nIDDlgItem, buffer, sizeof(buffer));
    const char* p = buffer;
    while (*p == ' ')
        ++p;
    bool negative = false;
    // Without bSigned a minus is not skipped, so "-5" fails the digit test below.
    if (bSigned && *p == '-') {
        negative = true;
        ++p;
    }
    if (*p < '0' || *p > '9')
        return 0;
    unsigned long long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + static_cast<unsigned>(*p - '0');
        // Checking after every digit keeps value small enough that the next multiplication cannot
        // overflow 64 bits. The signed limit is one above the largest int, to let -2147483648
        // through.
        if (value > (bSigned ? 0x80000000ULL : 0xFFFFFFFFULL))
            return 0;
    }
    while (*p == ' ')
        ++p;
    // Rejects text after the number, and 2147483648 without a minus, which the limit in the loop
    // had let pass.
    if (*p || (bSigned && !negative && value > 0x7FFFFFFFULL))
        return 0;
    if (lpTranslated)
        *lpTranslated = TRUE;
    // Negated as long long, where 2147483648 has room, then cut to 32 bits: "-5" returns
    // 0xFFFFFFFB, which the caller casts back to int.
    return negative ? static_cast<UINT>(-static_cast<long long>(value)) : static_cast<UINT>(value);
}

// TRUE means that the control exists, not that it accepted the check state.
BOOL CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck) {
    HWND item = GetDlgItem(hDlg, nIDButton);
    if (!item)
        return FALSE;
    SendMessage(item, BM_SETCHECK, uCheck, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND hDlg, int nIDButton) {
    HWND item = GetDlgItem(hDlg, nIDButton);
    return item ? static_cast<UINT>(SendMessage(item, BM_GETCHECK, 0, 0)) : 0;
}

// Visits every id in the range, both ends included, so the buttons of a group need consecutive
// ids. For 100 to 102 with 101 chosen, 100 and 102 are cleared. Ids without a control are skipped,
// and the result is still TRUE.
BOOL CheckRadioButton(HWND hDlg, int nIDFirstButton, int nIDLastButton, int nIDCheckButton) {
    for (int id = nIDFirstButton; id <= nIDLastButton; ++id)
        CheckDlgButton(hDlg, id, id == nIDCheckButton ? BST_CHECKED : BST_UNCHECKED);
    return TRUE;
}

HWND GetParent(HWND hWnd) {
    WindowRecord* record = Required(hWnd);
    if (!record)
        return nullptr;
    // A window without a parent answers with its owner, so a dialog's owner is found here too.
    // Null with no new error means it has neither.
    return record->parent ? record->parent : record->owner;
}

HWND GetWindow(HWND hWnd, UINT uCmd) {
    return reinterpret_cast<HWND>(Gui([&]() -> HWND {
        WindowRecord* record = Required(hWnd);
        if (!record)
            return nullptr;
        if (uCmd == GW_CHILD)
            return record->children.empty() ? nullptr : record->children.front();
        if (uCmd == GW_OWNER)
            return record->owner;
        // Siblings are found through the parent's list, so a top-level window has none here.
        // Commands other than next and previous also end in null.
        WindowRecord* parent = FindWindow(record->parent);
        if (!parent || (uCmd != GW_HWNDNEXT && uCmd != GW_HWNDPREV))
            return nullptr;
        auto& siblings = parent->children;
        auto at = std::find(siblings.begin(), siblings.end(), hWnd);
        // In a list A, B, C the next of B is C and the previous of A is null. The front of the
        // list is the top of the stacking order, so next means further down.
        if (uCmd == GW_HWNDNEXT)
            return at + 1 < siblings.end() ? *(at + 1) : nullptr;
        return at > siblings.begin() ? *(at - 1) : nullptr;
    }));
}

// Climbs from the window through its parents, so grandchildren count as well. A window is not its
// own child, and owners are not followed.
BOOL IsChild(HWND hWndParent, HWND hWnd) {
    for (WindowRecord* record = FindWindow(hWnd); record && record->parent;
         record = FindWindow(record->parent))
        if (record->parent == hWndParent)
            return TRUE;
    return FALSE;
}

// Asks by message, so a control can answer with text it keeps elsewhere. An unknown window gives
// an empty string, and the last error is not set.
int GetWindowText(HWND hWnd, LPSTR lpString, int nMaxCount) {
    if (!FindWindow(hWnd)) {
        if (lpString && nMaxCount > 0)
            *lpString = '\0';
        return 0;
    }
    return static_cast<int>(SendMessage(hWnd, WM_GETTEXT, static_cast<WPARAM>(nMaxCount),
                                        reinterpret_cast<LPARAM>(lpString)));
}

int GetWindowTextLength(HWND hWnd) {
    return FindWindow(hWnd) ? static_cast<int>(SendMessage(hWnd, WM_GETTEXTLENGTH, 0, 0)) : 0;
}

BOOL SetWindowText(HWND hWnd, LPCSTR lpString) {
    if (!Required(hWnd))
        return FALSE;
    // Any nonzero answer to WM_SETTEXT becomes TRUE. A null string is passed on, and DefWindowProc
    // takes it as empty text.
    return SendMessage(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString)) ? TRUE : FALSE;
}

// The result tells whether the window was disabled before the call, not whether the call worked.
BOOL EnableWindow(HWND hWnd, BOOL bEnable) {
    return static_cast<BOOL>(Gui([&]() -> BOOL {
        WindowRecord* record = Required(hWnd);
        if (!record)
            return FALSE;
        BOOL wasDisabled = (record->style & WS_DISABLED) != 0;
        if (bEnable)
            record->style &= ~WS_DISABLED;
        else
            record->style |= WS_DISABLED;
        // A top-level window that is disabled (the owner of a modal one) keeps its look; the
        // modal window blocks it.
        if (record->IsChild() && record->widget)
            record->widget->setEnabled(bEnable != FALSE);
        // The two are equal when nothing changed: disabling a disabled window compares 1 with 1.
        // WM_ENABLE is then not sent.
        if (wasDisabled == !bEnable)
            return wasDisabled;
        SendMessage(hWnd, WM_ENABLE, bEnable ? TRUE : FALSE, 0);
        return wasDisabled;
    }));
}

// Looks at the window's own flag only; a disabled parent does not make its children count as
// disabled here.
BOOL IsWindowEnabled(HWND hWnd) {
    WindowRecord* record = FindWindow(hWnd);
    return record && !(record->style & WS_DISABLED);
}

// Returns whether the window was marked visible before. The style bit and the widget are changed
// together, since IsWindowVisible reads only the bit.
BOOL ShowWindow(HWND hWnd, int nCmdShow) {
    return static_cast<BOOL>(Gui([&]() -> BOOL {
        WindowRecord* record = Required(hWnd);
        if (!record || !record->widget)
            return FALSE;
        BOOL wasVisible = (record->style & WS_VISIBLE) != 0;
        QWidget* widget = record->widget;
        if (nCmdShow == SW_HIDE) {
            record->style &= ~WS_VISIBLE;
            widget->hide();
            return wasVisible;
        }
        record->style |= WS_VISIBLE;
        // A child has no activation or maximized state of its own here, so every command except
        // SW_HIDE just shows it.
        if (!widget->isWindow()) {
            widget->show();
            return wasVisible;
        }
        // Read before showing, so AutomationWindowShown runs only when a hidden window appears and
        // not for each repeated call.
        bool shownBefore = widget->isVisible();
        if (nCmdShow == SW_SHOWMAXIMIZED)
            widget->showMaximized();
        else
            widget->show();
        // SW_SHOWNA shows the window without raising or activating it.
        if (nCmdShow != SW_SHOWNA) {
            // The headless screen has no stacking order to change.
            if (QGuiApplication::platformName() != QLatin1String("offscreen"))
                widget->raise();
            widget->activateWindow();
        }
        if (!shownBefore)
            AutomationWindowShown(hWnd);
        return wasVisible;
    }));
}

BOOL IsWindowVisible(HWND hWnd) {
    WindowRecord* record = FindWindow(hWnd);
    if (!record)
        return FALSE;
    // One hidden ancestor makes the window invisible, even if its own bit is set. The walk follows
    // parents, not owners.
    for (; record; record = FindWindow(record->parent))
        if (!(record->style & WS_VISIBLE))
            return FALSE;
    return TRUE;
}

HWND SetFocus(HWND hWnd) {
    return reinterpret_cast<HWND>(Gui([&]() -> HWND {
        // Taken before anything changes, because the recursive call for a combo box would
        // otherwise overwrite the answer.
        HWND previous = CurrentFocus();
        if (!hWnd) {
            // A null handle clears the recorded focus only; no widget is touched.
            NoteFocus(nullptr);
            return previous;
        }
        WindowRecord* record = Required(hWnd);
        if (!record)
            return nullptr;
        // A combo box's focus is its edit part's.
        if (record->className == "COMBOBOX") {
            // A combo box without an edit part goes on below and takes the focus itself.
            if (HWND edit = GetDlgItem(hWnd, vl::mfc::kComboEditId)) {
                SetFocus(edit);
                return previous;
            }
        }
        if (record->widget) {
            QWidget* window = record->widget->window();
            // Qt gives a widget the focus only while its window is active, so the window is
            // activated first, unless it is hidden.
            if (!window->isActiveWindow() && window->isVisible())
                window->activateWindow();
            record->widget->setFocus(Qt::OtherFocusReason);
        }
        // Noted last and in every case, so GetFocus names this window even if Qt grants the focus
        // later or the window has no widget.
        NoteFocus(hWnd);
        return previous;
    }));
}

HWND GetFocus() {
    HWND focus = CurrentFocus();
    // The recorded window may have been destroyed since, and its handle is then not handed out.
    return FindWindow(focus) ? focus : nullptr;
}

HWND GetActiveWindow() {
    return reinterpret_cast<HWND>(Gui([]() -> HWND {
        if (QWidget* active = QApplication::activeWindow())
            if (HWND hwnd = HandleOfWidget(active))
                return TopLevelOf(hwnd);
        // When Qt reports no active window, or one without a handle, the top-level window of the
        // recorded focus stands for it.
        return TopLevelOf(CurrentFocus());
    }));
}

BOOL SetForegroundWindow(HWND hWnd) {
    return BringWindowToTop(hWnd);
}

// A child is raised among its siblings without activation; a top-level window is activated as
// well. The parent's list of children is not reordered, unlike with SetWindowPos.
BOOL BringWindowToTop(HWND hWnd) {
    return static_cast<BOOL>(Gui([&]() -> BOOL {
        WindowRecord* record = Required(hWnd);
        if (!record || !record->widget)
            return FALSE;
        if (!record->widget->isWindow()) {
            record->widget->raise();
            return TRUE;
        }
        if (QGuiApplication::platformName() != QLatin1String("offscreen"))
            record->widget->raise();
        record->widget->activateWindow();
        return TRUE;
    }));
}

BOOL GetClientRect(HWND hWnd, LPRECT lpRect) {
    return static_cast<BOOL>(Gui([&]() -> BOOL {
        WindowRecord* record = Required(hWnd);
        // Measures the client widget rather than the whole window, and the rectangle always starts
        // at 0, 0.
        if (!record || !record->client || !lpRect)
            return FALSE;
        *lpRect = RECT{0, 0, record->client->width(), record->client->height()};
        return TRUE;
    }));
}

BOOL GetWindowRect(HWND hWnd, LPRECT lpRect) {
    return static_cast<BOOL>(Gui([&]() -> BOOL {
        WindowRecord* record = Required(hWnd);
        if (!record || !record->widget || !lpRect)
            return FALSE;
        // A child's pos() is relative to its parent, so it is mapped to the screen; a top-level
        // window's is already a screen position.
        QPoint origin = record->widget->isWindow() ? record->widget->pos()
                                                   : record->widget->mapToGlobal(QPoint(0, 0));
        *lpRect = RECT{origin.x(), origin.y(), origin.x() + record->widget->width(),
                       origin.y() + record->widget->height()};
        return TRUE;
    }));
}

BOOL MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL) {
    // The null handle equals HWND_TOP, so without SWP_NOZORDER every move would also raise the
    // window.
    return SetWindowPos(hWnd, nullptr, X, Y, nWidth, nHeight, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Applies position, size, order and visibility in that sequence, each unless its flag says no, so
// a window shown by this call appears in its final place.
BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags) {
    return static_cast<BOOL>(Gui([&]() -> BOOL {
        WindowRecord* record = Required(hWnd);
        if (!record || !record->widget)
            return FALSE;
        QWidget* widget = record->widget;
        if (!(uFlags & SWP_NOMOVE))
            widget->move(X, Y);
        if (!(uFlags & SWP_NOSIZE)) {
            widget->resize(cx, cy);
            // The frame is laid out again after a new size only; a move leaves it as it is.
            LayoutFrame(*record);
        }
        if (!(uFlags & SWP_NOZORDER)) {
            // The parent's list is kept in step with Qt's stacking, because GetWindow and
            // GetDlgItem go by the list. Its front is the top.
            WindowRecord* parent = FindWindow(record->parent);
            if (hWndInsertAfter == HWND_BOTTOM) {
                widget->lower();
                if (parent) {
                    // Removed before it is added again, so the window stays in the list once.
                    std::erase(parent->children, hWnd);
                    parent->children.push_back(hWnd);
                }
            } else if (hWndInsertAfter == HWND_TOP) {
                widget->raise();
                if (parent) {
                    std::erase(parent->children, hWnd);
                    parent->children.insert(parent->children.begin(), hWnd);
                }
            } else if (WindowRecord* after = FindWindow(hWndInsertAfter);
                       after && after->widget && parent) {
                widget->stackUnder(after->widget);
                std::erase(parent->children, hWnd);
                // Searched after the erase, which would have made an earlier position invalid.
                // Putting A after B in A, B, C leaves B, C and then gives B, A, C.
                auto at =
                    std::find(parent->children.begin(), parent->children.end(), hWndInsertAfter);
                parent->children.insert(at == parent->children.end() ? at : at + 1, hWnd);
            }
        }
        // SWP_NOACTIVATE matters only here, where it selects showing without activation. If both
        // show and hide are asked for, hiding comes last and wins.
        if (uFlags & SWP_SHOWWINDOW)
            ShowWindow(hWnd, (uFlags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
        if (uFlags & SWP_HIDEWINDOW)
            ShowWindow(hWnd, SW_HIDE);
        return TRUE;
    }));
}

// Converts the point in place, relative to the client widget. A point left of or above it gets
// negative coordinates; on failure the point is unchanged.
BOOL ScreenToClient(HWND hWnd, LPPOINT lpPoint) {
    return static_cast<BOOL>(Gui([&]() -> BOOL {
        WindowRecord* record = Required(hWnd);
        if (!record || !record->client || !lpPoint)
            return FALSE;
        QPoint local = record->client->mapFromGlobal(QPoint(lpPoint->x, lpPoint->y));
        *lpPoint = POINT{local.x(), local.y()};
        return TRUE;
    }));
}

BOOL ClientToScreen(HWND hWnd, LPPOINT lpPoint) {
    return static_cast<BOOL>(Gui([&]() -> BOOL {
        WindowRecord* record = Required(hWnd);
        if (!record || !record->client || !lpPoint)
            return FALSE;
        QPoint global = record->client->mapToGlobal(QPoint(lpPoint->x, lpPoint->y));
        *lpPoint = POINT{global.x(), global.y()};
        return TRUE;
    }));
}

// The rectangle and the erase flag are ignored: the whole widget is marked, and Qt paints it later
// from the event loop, joining several requests into one.
BOOL InvalidateRect(HWND hWnd, LPCRECT, BOOL) {
    return static_cast<BOOL>(Gui([&]() -> BOOL {
        WindowRecord* record = Required(hWnd);
        if (!record || !record->widget)
            return FALSE;
        record->widget->update();
        return TRUE;
    }));
}

// Queues the same repaint as InvalidateRect, so nothing need have been painted when it returns.
BOOL UpdateWindow(HWND hWnd) {
    return InvalidateRect(hWnd, nullptr, FALSE);
}

SHORT GetKeyState(int nVirtKey) {
    // The top bit makes the SHORT negative, so callers can test for a value below 0. The low bit,
    // which tells whether a key is toggled, is never set.
    return IsKeyDown(nVirtKey) ? static_cast<SHORT>(0x8000) : 0;
}

SHORT GetAsyncKeyState(int vKey) {
    return GetKeyState(vKey);
}

// Takes ch as a Unicode code point, so 0xE9 (é) is a letter; a single byte out of a UTF-8 sequence
// is not a character by itself.
BOOL IsCharAlpha(UINT ch) {
    return QChar::isLetter(static_cast<char32_t>(ch)) ? TRUE : FALSE;
}

BOOL MessageBeep(UINT) {
    return TRUE;
}

// Opens the help file with the program registered for it; the data argument, such as a topic
// number, is not used. HELP_QUIT succeeds at once, as no viewer is tracked here.
BOOL WinHelp(HWND hWndMain, LPCSTR lpszHelp, UINT uCommand, ULONG_PTR) {
    if (uCommand == HELP_QUIT)
        return TRUE;
    if (!lpszHelp || !*lpszHelp)
        return vl::win32::Fail(ERROR_INVALID_PARAMETER);
    HINSTANCE result = ShellExecute(hWndMain, "open", lpszHelp, nullptr, nullptr, SW_SHOWNORMAL);
    // ShellExecute returns a number in the form of a handle, and values up to 32 are its error
    // codes.
    return reinterpret_cast<std::intptr_t>(result) > 32;
}

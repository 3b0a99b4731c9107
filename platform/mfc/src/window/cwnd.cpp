// The class library's window object: attaching and subclassing, the message route through
// WindowProc and the message map, and the wrappers of the window interface.
#include "mfc/wnd.h"

#include "cwnd_internal.h"
#include "mfc/common_controls.h"
#include "mfc/controls.h"
#include "mfc/data_exchange.h"
#include "mfc/list_controls.h"
#include "mfc/gdi.h"
#include "mfc/menu.h"
#include "mfc/message_box.h"
#include "mfc/module_state.h"
#include "mfc/win_app.h"
#include "text_util.h"
#include "window_system.h"

#include <QGuiApplication>
#include <QScreen>

#include <cstdio>
#include <stdexcept>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

using namespace vl::mfc::detail;

// Ties C++ objects to window handles and carries window messages to the objects' handlers. A
// window's record names one permanent object, which gets the messages, and may list further
// objects attached by other modules. AfxWndProc finds the permanent object, puts the message on a
// stack and calls WindowProc. That tries the message map through OnWndMsg and otherwise passes the
// message to DefWindowProc, which prefers the procedure the window had before subclassing. The
// stack lets Default() repeat the message being handled. At WM_NCDESTROY the object lets go of its
// window, and PostNcDestroy is the last call made on it.
IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

struct CWndAccess {
    // Returns a reference, so that the free function AttachCreatedWindow can store the saved
    // procedure in the object.
    static WNDPROC& Super(CWnd& wnd) { return wnd.m_pfnSuper; }
};

namespace {

// The messages being handled on the user-interface thread, innermost last (for Default()).
// Never destroyed: windows of static objects are still destroyed, and get messages, at exit.
std::vector<MSG>& CurrentMessages() {
    // A stack and not a single slot: a handler may send another message, which is handled to its
    // end before the first one returns.
    static auto* messages = new std::vector<MSG>;
    return *messages;
}

// Objects for the windows of other processes, kept for the process's life.
CWnd* ForeignWindow(HWND hwnd) {
    // The lock covers lookup and insertion for callers on different threads. The pointer stays
    // valid after the lock is released, because no entry is ever erased.
    static std::mutex mutex;
    static std::map<HWND, std::unique_ptr<CWnd>> windows;
    std::lock_guard lock(mutex);
    // For a handle not seen before, the index operator inserts an empty pointer, which the next
    // step fills.
    auto& wnd = windows[hwnd];
    if (!wnd) {
        wnd = std::make_unique<CWnd>();
        // The handle is set directly, since Attach refuses a window that has no record.
        wnd->m_hWnd = hwnd;
    }
    return wnd.get();
}

// A temporary object of the class library's class for the window's class, so that the usual
// cast of GetDlgItem's result to the control's class names an object of that class.
std::unique_ptr<CWnd> TemporaryFor(const std::string& className) {
    // The comparison is exact and case-sensitive, so these names must be spelled as the window
    // record keeps them. Any class not listed gets a plain CWnd.
    if (className == "BUTTON")
        return std::make_unique<CButton>();
    if (className == "EDIT")
        return std::make_unique<CEdit>();
    if (className == "STATIC")
        return std::make_unique<CStatic>();
    if (className == "LISTBOX")
        return std::make_unique<CListBox>();
    if (className == "COMBOBOX")
        return std::make_unique<CComboBox>();
    if (className == "SCROLLBAR")
        return std::make_unique<CScrollBar>();
    if (className == "msctls_updown32")
        return std::make_unique<CSpinButtonCtrl>();
    if (className == "msctls_progress32")
        return std::make_unique<CProgressCtrl>();
    if (className == "SysTabControl32")
        return std::make_unique<CTabCtrl>();
    return std::make_unique<CWnd>();
}

// The object the module of that state knows the window by: its own attached one, else the
// window's first object.
CWnd* PermanentFor(const WindowRecord& record, AFX_MODULE_STATE* state) {
    // A module without an attached object of its own falls through to the permanent object, even
    // if another module attached that one. The result is null when the window has neither.
    if (!record.attached.empty())
        if (auto it = record.attached.find(state); it != record.attached.end())
            return it->second;
    return record.permanent;
}

}  // namespace

void vl::mfc::detail::AttachCreatedWindow(CWnd* wnd, HWND hwnd) {
    // The window's record must exist by now, since its procedure is read and replaced here.
    WindowRecord* record = FindWindow(hwnd);
    wnd->Attach(hwnd);
    // The old procedure is saved before AfxWndProc takes its place. In the other order the object
    // would save AfxWndProc itself, and DefWindowProc would lead back into WindowProc without end.
    CWndAccess::Super(*wnd) = record->proc;
    record->proc = &AfxWndProc;
}

// Markers that stand for a place in the stacking order. SetWindowPos recognises them by address,
// so a copy of one would not work.
const CWnd CWnd::wndTop;
const CWnd CWnd::wndBottom;

CWnd::~CWnd() {
    // Only the permanent object takes its window down with it. UnsubclassWindow returns the handle
    // for the destroying call, because detaching clears m_hWnd.
    WindowRecord* record = m_hWnd ? FindWindow(m_hWnd) : nullptr;
    if (!record || record->permanent != this) {
        // An object attached to another module's window lets go of it and leaves it to that
        // module.
        Detach();
        return;
    }
    // The derived part is gone: the window's last messages go to its own procedure.
    HWND hwnd = UnsubclassWindow();
    ::DestroyWindow(hwnd);
}

CWnd* CWnd::FromHandle(HWND hWnd) {
    if (!hWnd)
        return nullptr;
    // The caller's module decides, not the state of the thread that answers.
    AFX_MODULE_STATE* state = AfxGetModuleState();
    // The record is read on the user-interface thread. The lambda returns an LRESULT, so the
    // object's pointer travels through it as an integer and is cast back here.
    return reinterpret_cast<CWnd*>(OnGuiThread([hWnd, state]() -> LRESULT {
        WindowRecord* record = FindWindow(hWnd);
        if (!record)
            return reinterpret_cast<LRESULT>(IsForeignWindowAlive(hWnd) ? ForeignWindow(hWnd)
                                                                        : nullptr);
        // Attached objects come before temporary ones, so callers reach the object that holds the
        // program's own state for the window.
        if (CWnd* permanent = PermanentFor(*record, state))
            return reinterpret_cast<LRESULT>(permanent);
        // The temporary object is made once and kept in the record, so later lookups return the
        // same pointer. Its handle is set without Attach: it must not become the permanent object,
        // or messages would be routed to it and its destructor would destroy the window.
        if (!record->temporary) {
            record->temporary = TemporaryFor(record->className);
            record->temporary->m_hWnd = hWnd;
        }
        return reinterpret_cast<LRESULT>(record->temporary.get());
    }));
}

CWnd* CWnd::FromHandlePermanent(HWND hWnd) {
    // Unlike FromHandle, this never makes an object: null means that nothing is attached which the
    // current module would know the window by.
    WindowRecord* record = FindWindow(hWnd);
    return record ? PermanentFor(*record, AfxGetModuleState()) : nullptr;
}

BOOL CWnd::Attach(HWND hWndNew) {
    WindowRecord* record = FindWindow(hWndNew);
    if (!record)
        return FALSE;
    AFX_MODULE_STATE* state = AfxGetModuleState();
    // The first object to attach becomes the permanent one and receives the messages. Attaching
    // the same object again succeeds and records the current module state anew.
    if (!record->permanent || record->permanent == this) {
        record->permanent = this;
        record->permanentState = state;
    } else {
        // One object per module: another module's object keeps the window's messages.
        CWnd*& own = record->attached[state];
        // Refuses a second object from one module. If module A holds the permanent object and B
        // attaches one, B's goes into the list; another object from either A or B then gets FALSE.
        if (record->permanentState == state || (own && own != this)) {
            // The lookup above has inserted an empty entry. Left in place, it would make
            // PermanentFor return null for this module instead of the permanent object.
            if (!own)
                record->attached.erase(state);
            return FALSE;
        }
        own = this;
    }
    m_hWnd = hWndNew;
    return TRUE;
}

HWND CWnd::Detach() {
    HWND hwnd = m_hWnd;
    // The record may be gone already, in which case only the object's own handle is cleared.
    if (WindowRecord* record = FindWindow(hwnd)) {
        if (record->permanent == this) {
            record->permanent = nullptr;
            record->permanentState = nullptr;
        }
        // Entries are matched by object and not by module state, so detaching works whichever
        // state is current.
        std::erase_if(record->attached, [this](const auto& entry) { return entry.second == this; });
    }
    m_hWnd = nullptr;
    return hwnd;
}

BOOL CWnd::SubclassWindow(HWND hWnd) {
    // Attaching comes first because it can fail: a window without a record, or one this module
    // already has another object for, keeps its procedure untouched.
    if (!Attach(hWnd))
        return FALSE;
    WNDPROC previous = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtr(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
    // If AfxWndProc was in place already, the saved procedure stays as it is. Saving AfxWndProc
    // would send unhandled messages round in a circle.
    if (previous != &AfxWndProc)
        m_pfnSuper = previous;
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent) {
    // A null parent and a missing control both end in FALSE.
    HWND item = pParent ? ::GetDlgItem(pParent->m_hWnd, static_cast<int>(nID)) : nullptr;
    return item ? SubclassWindow(item) : FALSE;
}

HWND CWnd::UnsubclassWindow() {
    // The procedure is restored while m_hWnd still names the window, since Detach clears it. An
    // object that saved no procedure leaves the window's current one alone.
    if (m_pfnSuper)
        ::SetWindowLongPtr(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    m_pfnSuper = nullptr;
    return Detach();
}

BOOL CWnd::Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                  CWnd* pParentWnd, UINT nID) {
    // WS_CHILD is added whatever style the caller gives. The rectangle's edges become a size: left
    // 10 and right 110 give a width of 100. The control's id travels in the menu argument, and
    // CreateEx turns it back into a number.
    return CreateEx(0, lpszClassName, lpszWindowName, dwStyle | WS_CHILD, rect.left, rect.top,
                    rect.right - rect.left, rect.bottom - rect.top,
                    pParentWnd ? pParentWnd->m_hWnd : nullptr,
                    reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(nID)));
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle,
                    int x, int y, int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu,
                    LPVOID) {
    CreateParams params;
    params.exStyle = dwExStyle;
    params.className = TextOf(lpszClassName);
    params.text = TextOf(lpszWindowName);
    params.style = dwStyle;
    params.x = x;
    params.y = y;
    params.cx = nWidth;
    params.cy = nHeight;
    params.parent = hWndParent;
    params.id = static_cast<int>(reinterpret_cast<std::intptr_t>(nIDorHMenu));
    // The object goes along with the request, so that it can be attached while the window is being
    // made and not only after this call returns.
    params.attach = this;
    return CreateWindowWith(params) != nullptr;
}

BOOL CWnd::DestroyWindow() {
    // WM_NCDESTROY clears m_hWnd during this call, and PostNcDestroy may delete the object, so no
    // member is touched afterwards.
    return m_hWnd ? ::DestroyWindow(m_hWnd) : FALSE;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
    return ::SendMessage(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
    return ::PostMessage(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::SendDlgItemMessage(int nID, UINT message, WPARAM wParam, LPARAM lParam) const {
    return ::SendDlgItemMessage(m_hWnd, nID, message, wParam, lParam);
}

CWnd* CWnd::GetDlgItem(int nID) const {
    return FromHandle(::GetDlgItem(m_hWnd, nID));
}

int CWnd::GetDlgCtrlID() const {
    return ::GetDlgCtrlID(m_hWnd);
}

void CWnd::SetDlgItemText(int nID, LPCSTR lpszString) {
    ::SetDlgItemText(m_hWnd, nID, lpszString);
}

int CWnd::GetDlgItemText(int nID, LPSTR lpStr, int nMaxCount) const {
    return static_cast<int>(::GetDlgItemText(m_hWnd, nID, lpStr, nMaxCount));
}

int CWnd::GetDlgItemText(int nID, CString& rString) const {
    // Emptied first, so that a missing control gives an empty string and a length of 0.
    rString.Empty();
    if (HWND item = ::GetDlgItem(m_hWnd, nID))
        FromHandle(item)->GetWindowText(rString);
    return rString.GetLength();
}

void CWnd::SetDlgItemInt(int nID, UINT nValue, BOOL bSigned) {
    ::SetDlgItemInt(m_hWnd, nID, nValue, bSigned);
}

UINT CWnd::GetDlgItemInt(int nID, BOOL* lpTrans, BOOL bSigned) const {
    return ::GetDlgItemInt(m_hWnd, nID, lpTrans, bSigned);
}

void CWnd::CheckDlgButton(int nIDButton, UINT nCheck) {
    ::CheckDlgButton(m_hWnd, nIDButton, nCheck);
}

UINT CWnd::IsDlgButtonChecked(int nIDButton) const {
    return ::IsDlgButtonChecked(m_hWnd, nIDButton);
}

void CWnd::CheckRadioButton(int nIDFirstButton, int nIDLastButton, int nIDCheckButton) {
    ::CheckRadioButton(m_hWnd, nIDFirstButton, nIDLastButton, nIDCheckButton);
}

void CWnd::SetWindowText(LPCSTR lpszString) {
    ::SetWindowText(m_hWnd, lpszString);
}

int CWnd::GetWindowText(LPSTR lpszStringBuf, int nMaxCount) const {
    return ::GetWindowText(m_hWnd, lpszStringBuf, nMaxCount);
}

void CWnd::GetWindowText(CString& rString) const {
    // The reported length leaves out the closing null, but the copy counts it: for "Hello" the
    // buffer is set to 5 characters and the limit passed is 6.
    int length = ::GetWindowTextLength(m_hWnd);
    ::GetWindowText(m_hWnd, rString.GetBufferSetLength(length), length + 1);
    rString.ReleaseBuffer();
}

int CWnd::GetWindowTextLength() const {
    return ::GetWindowTextLength(m_hWnd);
}

BOOL CWnd::EnableWindow(BOOL bEnable) {
    return ::EnableWindow(m_hWnd, bEnable);
}

BOOL CWnd::IsWindowEnabled() const {
    return ::IsWindowEnabled(m_hWnd);
}

BOOL CWnd::ShowWindow(int nCmdShow) {
    return ::ShowWindow(m_hWnd, nCmdShow);
}

BOOL CWnd::IsWindowVisible() const {
    return ::IsWindowVisible(m_hWnd);
}

CWnd* CWnd::SetFocus() {
    // The result is the window that had the focus before, or null if there was none.
    return FromHandle(::SetFocus(m_hWnd));
}

CWnd* CWnd::GetFocus() {
    return FromHandle(::GetFocus());
}

CWnd* CWnd::GetActiveWindow() {
    return FromHandle(::GetActiveWindow());
}

BOOL CWnd::SetForegroundWindow() {
    return ::SetForegroundWindow(m_hWnd);
}

void CWnd::BringWindowToTop() {
    ::BringWindowToTop(m_hWnd);
}

DWORD CWnd::GetStyle() const {
    return static_cast<DWORD>(::GetWindowLongPtr(m_hWnd, GWL_STYLE));
}

DWORD CWnd::GetExStyle() const {
    return static_cast<DWORD>(::GetWindowLongPtr(m_hWnd, GWL_EXSTYLE));
}

BOOL CWnd::ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags) {
    DWORD style = GetStyle();
    // Bits are removed before others are added, so a bit named in both ends up set. With style 5,
    // remove 4 and add 2, the result is 3.
    DWORD changed = (style & ~dwRemove) | dwAdd;
    // FALSE here means that nothing had to change, not that a call failed.
    if (changed == style)
        return FALSE;
    ::SetWindowLongPtr(m_hWnd, GWL_STYLE, static_cast<LONG_PTR>(changed));
    // The fixed flags make the zero position and size ignored, so only the caller's flags, such as
    // SWP_FRAMECHANGED, have an effect.
    if (nFlags)
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                       SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | nFlags);
    return TRUE;
}

CWnd* CWnd::GetParent() const {
    return FromHandle(::GetParent(m_hWnd));
}

CWnd* CWnd::GetWindow(UINT nCmd) const {
    return FromHandle(::GetWindow(m_hWnd, nCmd));
}

CWnd* CWnd::GetTopLevelParent() const {
    return FromHandle(TopLevelOf(m_hWnd));
}

BOOL CWnd::IsChild(const CWnd* pWnd) const {
    return pWnd ? ::IsChild(m_hWnd, pWnd->m_hWnd) : FALSE;
}

void CWnd::GetClientRect(LPRECT lpRect) const {
    ::GetClientRect(m_hWnd, lpRect);
}

void CWnd::GetWindowRect(LPRECT lpRect) const {
    ::GetWindowRect(m_hWnd, lpRect);
}

void CWnd::MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint) {
    ::MoveWindow(m_hWnd, x, y, nWidth, nHeight, bRepaint);
}

void CWnd::MoveWindow(LPCRECT lpRect, BOOL bRepaint) {
    MoveWindow(lpRect->left, lpRect->top, lpRect->right - lpRect->left,
               lpRect->bottom - lpRect->top, bRepaint);
}

BOOL CWnd::SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags) {
    HWND after = nullptr;
    // The markers hold no window, so they are told apart before a handle is read. Both wndTop and
    // a null argument leave the handle null, which is HWND_TOP; wndBottom would mean the same
    // without this test.
    if (pWndInsertAfter == &wndBottom)
        after = HWND_BOTTOM;
    else if (pWndInsertAfter && pWndInsertAfter != &wndTop)
        after = pWndInsertAfter->m_hWnd;
    return ::SetWindowPos(m_hWnd, after, x, y, cx, cy, nFlags);
}

void CWnd::ScreenToClient(LPPOINT lpPoint) const {
    ::ScreenToClient(m_hWnd, lpPoint);
}

// A RECT is laid out as two points, left with top and right with bottom, so each corner can be
// converted in place as a POINT.
void CWnd::ScreenToClient(LPRECT lpRect) const {
    ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(&lpRect->left));
    ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(&lpRect->right));
}

void CWnd::ClientToScreen(LPPOINT lpPoint) const {
    ::ClientToScreen(m_hWnd, lpPoint);
}

// Converts the two corners in place, as the ScreenToClient overload for rectangles does.
void CWnd::ClientToScreen(LPRECT lpRect) const {
    ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(&lpRect->left));
    ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(&lpRect->right));
}

void CWnd::CenterWindow(CWnd* pAlternateOwner) {
    OnGuiThread([&]() -> LRESULT {
        WindowRecord* record = FindWindow(m_hWnd);
        // Without a widget there is nothing to move, and the call has no effect.
        if (!record || !record->widget)
            return 0;
        QWidget* widget = record->widget;
        // A default QRect is invalid. It stays so when no reference area is found, and the window
        // then keeps its place.
        QRect area;
        // A child is positioned relative to its parent, so the parent's client rectangle is used.
        // Other windows are centred over their owner in screen coordinates.
        if (record->IsChild()) {
            if (WindowRecord* parent = FindWindow(record->parent); parent && parent->client)
                area = parent->client->rect();
        } else {
            // The owner is the caller's choice, else the recorded owner, else the main window
            // unless that is this very window. An owner that is not visible is passed over for the
            // primary screen's free area.
            HWND owner = pAlternateOwner ? pAlternateOwner->m_hWnd : record->owner;
            if (!owner && AfxGetMainWnd() && AfxGetMainWnd()->m_hWnd != m_hWnd)
                owner = AfxGetMainWnd()->m_hWnd;
            WindowRecord* ownerRecord = FindWindow(owner);
            if (ownerRecord && ownerRecord->widget && ownerRecord->widget->isVisible())
                area = ownerRecord->widget->geometry();
            else if (QScreen* screen = QGuiApplication::primaryScreen())
                area = screen->availableGeometry();
        }
        // Half the widget's size is taken off the centre. In an area of 800 by 600 at the origin
        // QRect's centre is (399, 299), so a widget of 200 by 100 moves to (299, 249).
        if (area.isValid())
            widget->move(area.center() - QPoint(widget->width() / 2, widget->height() / 2));
        return 0;
    });
}

void CWnd::Invalidate(BOOL bErase) {
    ::InvalidateRect(m_hWnd, nullptr, bErase);
}

void CWnd::UpdateWindow() {
    ::UpdateWindow(m_hWnd);
}

HICON CWnd::SetIcon(HICON hIcon, BOOL bBigIcon) {
    return reinterpret_cast<HICON>(
        SendMessage(WM_SETICON, bBigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(hIcon)));
}

HICON CWnd::GetIcon(BOOL bBigIcon) const {
    return reinterpret_cast<HICON>(SendMessage(WM_GETICON, bBigIcon ? ICON_BIG : ICON_SMALL, 0));
}

void CWnd::SetFont(CFont* pFont, BOOL bRedraw) {
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(pFont ? pFont->m_hObject : nullptr), bRedraw);
}

CFont* CWnd::GetFont() const {
    return CFont::FromHandle(reinterpret_cast<HFONT>(SendMessage(WM_GETFONT, 0, 0)));
}

BOOL CWnd::SetMenu(CMenu* pMenu) {
    return ::SetMenu(m_hWnd, pMenu ? pMenu->m_hMenu : nullptr);
}

CMenu* CWnd::GetMenu() const {
    return CMenu::FromHandle(::GetMenu(m_hWnd));
}

void CWnd::DrawMenuBar() {
    ::DrawMenuBar(m_hWnd);
}

CDC* CWnd::GetDC() {
    return CDC::FromHandle(::GetDC(m_hWnd));
}

int CWnd::ReleaseDC(CDC* pDC) {
    return pDC ? ::ReleaseDC(m_hWnd, pDC->m_hDC) : 0;
}

UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer) {
    return ::SetTimer(m_hWnd, nIDEvent, nElapse, lpfnTimer);
}

BOOL CWnd::KillTimer(UINT_PTR nIDEvent) {
    return ::KillTimer(m_hWnd, nIDEvent);
}

int CWnd::MessageBox(LPCSTR lpszText, LPCSTR lpszCaption, UINT nType) {
    // A null caption is replaced with the application's name before the box is shown.
    if (!lpszCaption)
        lpszCaption = AfxGetAppName();
    return ::MessageBox(m_hWnd, lpszText, lpszCaption, nType);
}

BOOL CWnd::UpdateData(BOOL bSaveAndValidate) {
    // Exchanges made before a failure keep their effect, while those after it are skipped, because
    // the exception leaves DoDataExchange at once. Callers see only FALSE for either kind of
    // failure.
    CDataExchange exchange(this, bSaveAndValidate);
    try {
        DoDataExchange(&exchange);
    } catch (CUserException* e) {
        // The user has been told why already.
        e->Delete();
        return FALSE;
    } catch (const std::logic_error& fault) {
        // A fault of the program (a control its exchange names is missing).
        std::fprintf(stderr, "UpdateData: %s\n", fault.what());
        return FALSE;
    }
    return TRUE;
}

// The base class has no data; derived classes override this with their DDX and DDV calls.
void CWnd::DoDataExchange(CDataExchange*) {}

int CWnd::RunModalLoop(DWORD) {
    WindowRecord* record = FindWindow(m_hWnd);
    if (!record)
        return -1;
    // Both fields are set before the loop starts, so that ContinueModal answers TRUE from the
    // beginning and nothing is left over from an earlier run. The starting result, -1, is also
    // what a missing window gives.
    record->continueModal = true;
    record->modalResult = -1;
    return static_cast<int>(RunModal(m_hWnd));
}

BOOL CWnd::ContinueModal() {
    WindowRecord* record = FindWindow(m_hWnd);
    return record && record->continueModal;
}

void CWnd::EndModalLoop(int nResult) {
    HWND hwnd = m_hWnd;
    // The lambda captures the handle by value, so it does not reach back into the object on the
    // other thread.
    OnGuiThread([hwnd, nResult]() -> LRESULT {
        EndModal(hwnd, nResult);
        return 0;
    });
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    // Whether the message was handled is told apart from its result, because 0 is a valid result
    // of a handled message.
    if (!OnWndMsg(message, wParam, lParam, &result))
        result = DefWindowProc(message, wParam, lParam);
    return result;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    // Commands and notifications go to their own virtual methods, as their map entries are found
    // by control id and code and not by message number alone.
    if (message == WM_COMMAND) {
        if (!OnCommand(wParam, lParam))
            return FALSE;
        *pResult = 0;
        return TRUE;
    }
    if (message == WM_NOTIFY) {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        if (!header)
            return FALSE;
        LRESULT result = 0;
        if (!OnNotify(wParam, lParam, &result))
            return FALSE;
        *pResult = result;
        return TRUE;
    }
    // GetMessageMap is virtual, so the search starts at the object's own class.
    const vl::mfc::MessageMapEntry* entry =
        vl::mfc::FindMessageEntry(GetMessageMap(), message, 0, 0);
    if (!entry)
        return FALSE;
    LRESULT result = 0;
    // The thunk calls the handler with the raw message data. A found entry counts as handled
    // whatever the handler returns; a handler that wants the standard treatment as well has to
    // call Default().
    entry->thunk(this, {message, wParam, lParam, &result});
    *pResult = result;
    return TRUE;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // A subclassed control needs its former procedure here, or it would lose its built-in
    // behaviour.
    if (m_pfnSuper)
        return ::CallWindowProc(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return ::DefWindowProc(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default() {
    const auto& messages = CurrentMessages();
    // Outside message handling there is nothing to repeat, and the result is 0.
    if (messages.empty())
        return 0;
    // A copy and not a reference: handling may push further messages, and a growing vector would
    // move its elements.
    MSG current = messages.back();
    return DefWindowProc(current.message, current.wParam, current.lParam);
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    // The low word is the id and the high word the notification code: 0x03000065 gives id 101 and
    // code 0x300. An accelerator sends code 1 without a control handle, and clearing it lets one
    // handler serve menu and accelerator alike.
    UINT id = LOWORD(wParam);
    int code = HIWORD(wParam);
    // Menus and accelerators are plain commands.
    if (!lParam)
        code = 0;
    return OnCmdMsg(id, code);
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* pResult) {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    // The lookup uses the code and id in the notification header; wParam is not consulted.
    const vl::mfc::MessageMapEntry* entry = vl::mfc::FindMessageEntry(
        GetMessageMap(), WM_NOTIFY, header->code, static_cast<UINT>(header->idFrom));
    if (!entry)
        return FALSE;
    *pResult = 0;
    // The result was set to 0 first, which stands if the handler stores none.
    entry->thunk(this, {WM_NOTIFY, static_cast<WPARAM>(header->idFrom), lParam, pResult});
    return TRUE;
}

// A derived class may delete the object here, since AfxWndProc does not touch it afterwards.
void CWnd::PostNcDestroy() {}

void CWnd::OnTimer(UINT_PTR) {
    // This and the handlers below ignore their arguments: Default() repeats the original message,
    // so values changed by an override before calling the base have no effect.
    Default();
}

void CWnd::OnChar(UINT, UINT, UINT) {
    Default();
}

void CWnd::OnKeyDown(UINT, UINT, UINT) {
    Default();
}

void CWnd::OnVScroll(UINT, UINT, CScrollBar*) {
    Default();
}

void CWnd::OnClose() {
    Default();
}

void CWnd::OnChildActivate() {
    Default();
}

BOOL CWnd::OnEraseBkgnd(CDC*) {
    return static_cast<BOOL>(Default());
}

CWnd* CWnd::GetSafeOwner(CWnd* pParent) {
    HWND owner = pParent ? pParent->m_hWnd : nullptr;
    if (!owner) {
        // The window the user works in now: a modal dialog over the main window owns what it
        // opens.
        HWND active = ::GetActiveWindow();
        CWnd* main = AfxGetMainWnd();
        if (active && ::IsWindowVisible(active))
            owner = active;
        else
            owner = main ? main->m_hWnd : nullptr;
    }
    // An owner must be a top-level window, so a control passed as parent is replaced with the
    // window that contains it. Null comes back only when no top-level window is found.
    HWND top = TopLevelOf(owner);
    return top ? FromHandle(top) : nullptr;
}

CWnd* AfxGetMainWnd() {
    CWinApp* app = AfxGetApp();
    return app ? app->m_pMainWnd : nullptr;
}

LRESULT AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowRecord* record = FindWindow(hWnd);
    // Only the permanent object gets messages; objects attached by other modules do not.
    CWnd* wnd = record ? record->permanent : nullptr;
    if (!wnd)
        return ::DefWindowProc(hWnd, message, wParam, lParam);
    // The window's object handles its messages under its own module's state, whoever sends them.
    AFX_MANAGE_STATE(record->permanentState);
    // The entry must be on the stack before WindowProc runs, since Default() reads the last one.
    // Each call removes its own entry, so the outer message is current again after a nested one.
    CurrentMessages().push_back(MSG{hWnd, message, wParam, lParam, 0, {0, 0}});
    LRESULT result = wnd->WindowProc(message, wParam, lParam);
    CurrentMessages().pop_back();
    // The object is looked up again, because a handler may have detached it meanwhile. Comparing
    // the pointers does not touch the object itself.
    if (message == WM_NCDESTROY && CWnd::FromHandlePermanent(hWnd) == wnd) {
        // The window is gone: the object lets go of it (and may delete itself), and so do the
        // objects other modules attached.
        if (WindowRecord* gone = FindWindow(hWnd)) {
            // The list is moved out of the record and the handles are cleared, so these objects no
            // longer refer to a window that is gone.
            auto attached = std::move(gone->attached);
            for (const auto& [state, other] : attached)
                other->m_hWnd = nullptr;
        }
        // Losing the main window ends the program's message loop. The pointer is cleared first, so
        // that AfxGetMainWnd no longer returns this object.
        if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd == wnd) {
            app->m_pMainWnd = nullptr;
            PostQuitMessage(0);
        }
        // Detaching comes before PostNcDestroy, which may delete the object. The result was stored
        // in a local beforehand.
        wnd->UnsubclassWindow();
        wnd->PostNcDestroy();
    }
    return result;
}

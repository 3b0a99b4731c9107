// The windows of this process: the records behind the window handles, the Qt widgets that
// draw them, the window classes, and the user-interface thread that owns them all.
#pragma once

#include "mfc/window_types.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CWnd;
class QEventLoop;
struct AFX_MODULE_STATE;

namespace vl::mfc::detail {

// What a window class keeps for each of its windows.
class ClassData {
public:
    virtual ~ClassData() = default;
};

struct WindowRecord {
    HWND handle = nullptr;
    std::string className;
    DWORD style = 0;
    DWORD exStyle = 0;
    int id = 0;
    HWND parent = nullptr;  // child windows
    HWND owner = nullptr;   // top-level windows
    WNDPROC proc = nullptr;
    WNDPROC classProc = nullptr;
    DLGPROC dialogProc = nullptr;
    LONG_PTR userData = 0;
    LONG_PTR msgResult = 0;
    LONG_PTR dialogUser = 0;
    // The object that first took the window, and the module state it was taken under: its
    // messages are handled under that state. Another module (a library, or the program that
    // loaded it) may attach an object of its own, which only that module's lookups find.
    CWnd* permanent = nullptr;
    AFX_MODULE_STATE* permanentState = nullptr;
    std::map<AFX_MODULE_STATE*, CWnd*> attached;
    std::unique_ptr<CWnd> temporary;
    // The window as drawn (a top-level window's frame) and where its children go.
    QPointer<QWidget> widget;
    QPointer<QWidget> client;
    std::unique_ptr<ClassData> data;
    std::string text;
    HFONT font = nullptr;
    HMENU menu = nullptr;
    HICON icons[2] = {};
    std::vector<HWND> children;  // from the top of the z-order down (the order of creation)
    // Dialogs: the template they came from and their units.
    std::optional<int> templateId;
    int baseUnitX = 0;
    int baseUnitY = 0;
    // Modal loops running on the window.
    QEventLoop* modalLoop = nullptr;
    bool continueModal = false;
    INT_PTR modalResult = 0;
    bool destroying = false;

    bool IsChild() const { return (style & 0x40000000) != 0; }  // WS_CHILD
    template <typename Data>
    Data* DataAs() const {
        return dynamic_cast<Data*>(data.get());
    }
};

// A class of windows: its procedure and how its widget is made.
struct WindowClass {
    std::string name;
    WNDPROC proc = nullptr;
    // Makes record.widget (and record.client, record.data) under the parent's client widget
    // (nullptr for a top-level window). The text, style and geometry are set by the caller.
    std::function<void(WindowRecord& record, QWidget* parentClient)> make;
    // Runs once the window has its handle (a combo box makes its edit part here).
    std::function<void(HWND hwnd)> created;
};

void RegisterWindowClass(std::string name, WNDPROC proc,
                         std::function<void(WindowRecord&, QWidget*)> make,
                         std::function<void(HWND)> created = {});
const WindowClass* FindWindowClass(std::string_view name);

// Creates the application object when there is none and readies the window library: classes,
// the message loop, automation from VL_UI_SCRIPT. Safe to call often.
void EnsureGui();
bool IsGuiThread();
// Runs the call on the user-interface thread and waits for it.
LRESULT OnGuiThread(const std::function<LRESULT()>& call);
// Queues the call for the user-interface thread.
void PostToGui(std::function<void()> call);

// nullptr for a handle that names no window of this process.
WindowRecord* FindWindow(HWND hwnd);
// A dialog's menu from its template: the window grows by the bar, the client area keeps its size.
void SetTemplateMenu(HWND dialog, HMENU menu);
// The top-level windows that show a menu bar.
std::vector<HWND> WindowsWithMenus();
// The window a widget draws (the nearest one up its parents).
HWND HandleOfWidget(const QWidget* widget);
// The window a handle of another process names is alive; such handles carry the process id.
bool IsForeignWindowAlive(HWND hwnd);

struct CreateParams {
    DWORD exStyle = 0;
    std::string className;
    std::string text;
    DWORD style = 0;
    int x = 0;
    int y = 0;
    int cx = 0;
    int cy = 0;
    HWND parent = nullptr;
    int id = 0;
    // Attached before the first message, as the class library's creation hook does.
    CWnd* attach = nullptr;
    DLGPROC dialogProc = nullptr;
};
// Makes the window, not shown yet (the caller shows it). nullptr with the last error set when
// the class is unknown or the parent is no window.
HWND MakeWindow(const CreateParams& params);
// A top-level window's client area follows a change of the window's size at once.
void LayoutFrame(WindowRecord& record);
// MakeWindow, then the parent's font and, with WS_VISIBLE, showing: what CreateWindowEx does.
HWND CreateWindowWith(const CreateParams& params);

// The parent's notification of a control: WM_COMMAND with the control's id and the code.
void NotifyParent(HWND control, UINT code);
// WM_NOTIFY to the parent; its result.
LRESULT NotifyParent(HWND control, UINT code, NMHDR* header);

// The top-level window a window is in (itself for a top-level window).
HWND TopLevelOf(HWND hwnd);

// Modal loops. Run returns the result of End (-1 when the thread quits meanwhile).
INT_PTR RunModal(HWND hwnd);
void EndModal(HWND hwnd, INT_PTR result);
bool IsInModalLoop(HWND hwnd);

// The message loop of CWinThread::Run.
int RunMessageLoop(MSG& lastMessage);
// Drops a quit that no loop took yet (an automation session starts and ends with none).
void ForgetPendingQuit();

// Lets Qt handle pending events (posted messages, layout) without blocking.
void ProcessPendingEvents();

}  // namespace vl::mfc::detail

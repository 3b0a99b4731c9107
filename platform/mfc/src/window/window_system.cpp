// The window records, handles and classes; the user-interface thread; creation, destruction
// and the modal and message loops.
#include "window_system.h"

#include "automation_hooks.h"
#include "com/remoting.h"
#include "cwnd_internal.h"
#include "frame_widget.h"
#include "keyboard.h"
#include "mfc/win_thread.h"
#include "mfc/window_api.h"
#include "mfc/wnd.h"
#include "standard_classes.h"
#include "timers.h"
#include "win32/errors.h"
#include "win32/last_error.h"
#include "win32/thread.h"
#include "world/text.h"

#include <QApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QThread>

#include <cerrno>
#include <map>
#include <mutex>
#include <signal.h>
#include <unistd.h>

namespace vl::mfc::detail {

namespace {

// Guards the map, not the records in it. FindWindow returns a plain pointer after letting go of
// the lock, so records are meant for work on the user-interface thread.
std::mutex g_windowsMutex;
// Never destroyed: windows still open at exit own class library objects whose destructors look
// their windows up here, and would meet a map already half torn down.
std::map<HWND, std::unique_ptr<WindowRecord>>& Windows() {
    static auto* windows = new std::map<HWND, std::unique_ptr<WindowRecord>>;
    return *windows;
}
// Incremented before use, so the first window gets 1. A low half of 0 is no window to
// IsForeignWindowAlive.
std::uint32_t g_nextWindow = 0;

// Keyed by the case-folded name. Map nodes stay in place, so pointers from FindWindowClass survive
// later registrations.
std::map<std::string, WindowClass>& Classes() {
    static std::map<std::string, WindowClass> classes;
    return classes;
}

// Qt keeps the argument vector for the application's life.
int g_argc = 1;
char g_arg0[] = "vellora";
char* g_argv[] = {g_arg0, nullptr};

// Stands in for a queued WM_QUIT: PostQuitMessage sets it and RunMessageLoop takes it. RunModal
// only looks at it, so the outer loop still sees the quit.
struct QuitState {
    bool pending = false;
    int code = 0;
};
QuitState g_quit;
// The loops running on the user-interface thread, innermost last.
std::vector<QEventLoop*> g_loops;

// The process id fills the upper 32 bits and the counter the lower: the third window of process
// 1234 (0x4D2) gets 0x000004D200000003.
HWND NewHandle() {
    std::uint64_t pid = static_cast<std::uint64_t>(getpid());
    std::uint64_t local = ++g_nextWindow;
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>((pid << 32) | local));
}

int RunThreadLoop(CWinThread* thread) {
    // The class library quits at once when there is no main window to run.
    if (!thread->m_pMainWnd)
        PostQuitMessage(0);
    // A quit posted above is already pending here, so the loop returns without running, yet
    // ExitInstance still gets its turn. The quit code travels in m_msgCur.
    RunMessageLoop(thread->m_msgCur);
    return thread->ExitInstance();
}

// Goes from the top down, while SendNcDestroyAndForget goes from the bottom up. A dialog D with a
// button B sees WM_DESTROY at D, then B, and WM_NCDESTROY at B, then D.
void SendDestroyMessages(HWND hwnd) {
    SendMessage(hwnd, WM_DESTROY, 0, 0);
    // The handler may have destroyed the window itself, so the record is looked up only after the
    // message.
    WindowRecord* record = FindWindow(hwnd);
    if (!record)
        return;
    std::vector<HWND> children = record->children;
    for (HWND child : children)
        SendDestroyMessages(child);
}

void SendNcDestroyAndForget(HWND hwnd) {
    WindowRecord* record = FindWindow(hwnd);
    if (!record)
        return;
    // A copy, because each child erases itself from its parent's list as it is forgotten.
    std::vector<HWND> children = record->children;
    for (HWND child : children)
        SendNcDestroyAndForget(child);
    KillWindowTimers(hwnd);
    SendMessage(hwnd, WM_NCDESTROY, 0, 0);
    record = FindWindow(hwnd);
    if (!record)
        return;
    // Without this the loop would go on for a window that is gone. RunModal then finds no record
    // and returns the result it saved beforehand.
    if (record->modalLoop)
        record->modalLoop->exit();
    if (WindowRecord* parent = FindWindow(record->parent))
        std::erase(parent->children, hwnd);
    if (CurrentFocus() == hwnd)
        NoteFocus(nullptr);
    // The temporary object is deleted along with the record, so its handle is cleared before its
    // destructor runs.
    if (record->temporary)
        record->temporary->m_hWnd = nullptr;
    // Objects attached without subclassing never saw WM_NCDESTROY: they let go here.
    if (record->permanent && record->permanent->m_hWnd == hwnd)
        record->permanent->m_hWnd = nullptr;
    // The comparison spares an object that has since been attached to a different window.
    for (const auto& [state, other] : record->attached)
        if (other->m_hWnd == hwnd)
            other->m_hWnd = nullptr;
    // Declared outside the locked block so that the record dies after the mutex is released. A
    // destructor that looks up a window would otherwise lock the same non-recursive mutex again
    // and hang.
    std::unique_ptr<WindowRecord> gone;
    {
        std::lock_guard lock(g_windowsMutex);
        auto found = Windows().find(hwnd);
        gone = std::move(found->second);
        Windows().erase(found);
    }
}

}  // namespace

void RegisterWindowClass(std::string name, WNDPROC proc,
                         std::function<void(WindowRecord&, QWidget*)> make,
                         std::function<void(HWND)> created) {
    // Folded before the name is moved into the class below. Registering a name again, in whatever
    // case, replaces the earlier class.
    std::string key = vl::world::FoldCase(name);
    Classes()[key] = WindowClass{std::move(name), proc, std::move(make), std::move(created)};
}

const WindowClass* FindWindowClass(std::string_view name) {
    auto found = Classes().find(vl::world::FoldCase(name));
    return found == Classes().end() ? nullptr : &found->second;
}

void EnsureGui() {
    static bool ready = false;
    if (!QCoreApplication::instance()) {
        // Never deleted: widgets may outlive main, and Qt must outlive them.
        new QApplication(g_argc, g_argv);
    }
    if (ready)
        return;
    // Set before the steps below, so that a nested call to EnsureGui returns at once instead of
    // registering everything twice.
    ready = true;
    InstallInputFilter();
    RegisterDialogClass();
    RegisterButtonClass();
    RegisterStaticClass();
    RegisterEditClass();
    RegisterListBoxClass();
    RegisterComboBoxClass();
    RegisterScrollBarClass();
    RegisterUpDownClass();
    RegisterProgressClass();
    RegisterTabClass();
    RegisterPropertySheetClass();
    RegisterToolbarClass();
    vl::mfc::SetMessageLoop(&RunThreadLoop);
    // Calls from other processes arrive through the message loop, nested modal loops included.
    vl::com::SetCallPoster([] {
        // Queued even when posted from the user-interface thread, so the calls are served from the
        // event loop and not inside the poster's own call.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] { vl::com::ServePendingCalls(); },
            Qt::QueuedConnection);
    });
    StartAutomationFromEnvironment();
}

// The thread that creates the application object becomes the user-interface thread. Before that,
// every thread counts as it and calls run directly.
bool IsGuiThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

// The last error belongs to a thread, so it is carried back with the result: a worker that
// destroys an unknown handle still reads ERROR_INVALID_WINDOW_HANDLE. The caller must hold no lock
// that the call needs, since it blocks until the call is done.
LRESULT OnGuiThread(const std::function<LRESULT()>& call) {
    // A blocking queued call to the current thread would wait for itself forever.
    if (IsGuiThread())
        return call();
    LRESULT result = 0;
    DWORD error = 0;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&] {
            result = call();
            error = GetLastError();
        },
        Qt::BlockingQueuedConnection);
    SetLastError(error);
    return result;
}

// Returns at once, and drops the call when there is no application object.
void PostToGui(std::function<void()> call) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(app, std::move(call), Qt::QueuedConnection);
}

// The pointer is good until the window is destroyed. Any message sent in between may do that, so
// callers look the handle up again afterwards.
WindowRecord* FindWindow(HWND hwnd) {
    if (!hwnd)
        return nullptr;
    std::lock_guard lock(g_windowsMutex);
    auto found = Windows().find(hwnd);
    return found == Windows().end() ? nullptr : found->second.get();
}

std::vector<HWND> WindowsWithMenus() {
    std::lock_guard lock(g_windowsMutex);
    std::vector<HWND> windows;
    for (const auto& [handle, record] : Windows())
        if (record->menu)
            windows.push_back(handle);
    return windows;
}

HWND HandleOfWidget(const QWidget* widget) {
    for (const QObject* object = widget; object; object = object->parent()) {
        // MakeWindow sets this property on the window's outer widget, so an inner part of a
        // control resolves to the control. DestroyWindow removes it, and a widget awaiting
        // deletion no longer answers for its window.
        QVariant handle = object->property("vlHwnd");
        if (handle.isValid())
            return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(handle.toULongLong()));
    }
    return nullptr;
}

bool IsForeignWindowAlive(HWND hwnd) {
    auto value = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(hwnd));
    auto pid = static_cast<pid_t>(value >> 32);
    // Zero and negative ids would make kill address whole process groups. Handles of this process
    // are refused too, as FindWindow answers for those.
    if (pid <= 0 || pid == getpid() || (value & 0xFFFFFFFF) == 0)
        return false;
    // Signal 0 delivers nothing and only tests whether the process exists. EPERM means that it
    // does, under another user.
    return kill(pid, 0) == 0 || errno == EPERM;
}

void LayoutFrame(WindowRecord& record) {
    if (auto* frame = dynamic_cast<FrameWidget*>(record.widget.data()))
        frame->Layout();
}

HWND MakeWindow(const CreateParams& params) {
    EnsureGui();
    const WindowClass* windowClass = FindWindowClass(params.className);
    if (!windowClass) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    bool child = (params.style & WS_CHILD) != 0;
    WindowRecord* parent = FindWindow(params.parent);
    // A child needs a parent. A top-level window may go without, but a handle that was given must
    // name a window.
    if ((child && !parent) || (params.parent && !parent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    auto owned = std::make_unique<WindowRecord>();
    WindowRecord& record = *owned;
    record.handle = NewHandle();
    record.className = windowClass->name;
    record.style = params.style;
    record.exStyle = params.exStyle;
    record.id = child ? params.id : 0;
    record.text = params.text;
    record.proc = record.classProc = windowClass->proc;
    record.dialogProc = params.dialogProc;
    if (child) {
        record.parent = params.parent;
    } else if (parent) {
        // An owner is always a top-level window: given a button inside a dialog, the dialog
        // becomes the owner.
        record.owner = TopLevelOf(params.parent);
    }
    QWidget* parentWidget = nullptr;
    if (child)
        parentWidget = parent->client;
    else if (WindowRecord* owner = FindWindow(record.owner))
        parentWidget = owner->widget;
    // Must set record.widget, which is used right after. The handle is not in the map yet, so
    // FindWindow cannot find it from here; work that needs the handle belongs in the created hook.
    windowClass->make(record, parentWidget);
    record.widget->setProperty(
        "vlHwnd", static_cast<qulonglong>(reinterpret_cast<std::uintptr_t>(record.handle)));
    if (!record.client)
        record.client = record.widget;
    record.widget->setGeometry(params.x, params.y, params.cx, params.cy);
    LayoutFrame(record);
    if (child && (record.style & WS_DISABLED))
        record.widget->setEnabled(false);
    // Tab reaches the controls with WS_TABSTOP; a click still gives the others the focus.
    if (child && record.widget->focusPolicy() != Qt::NoFocus)
        record.widget->setFocusPolicy((record.style & WS_TABSTOP) ? Qt::StrongFocus
                                                                  : Qt::ClickFocus);
    // A child shows with its parent exactly when it has WS_VISIBLE.
    if (child)
        record.widget->setVisible((record.style & WS_VISIBLE) != 0);
    // Moving the unique_ptr leaves the record where it is, so the reference stays good below.
    HWND hwnd = record.handle;
    {
        std::lock_guard lock(g_windowsMutex);
        Windows()[hwnd] = std::move(owned);
    }
    if (child)
        parent->children.push_back(hwnd);
    // Comes before the created hook, so messages caused by the hook already find the object
    // attached.
    if (params.attach)
        AttachCreatedWindow(params.attach, hwnd);
    if (windowClass->created)
        windowClass->created(hwnd);
    return hwnd;
}

// The id goes in the low word and the code in the high one: id 5 with code 0x200 gives 0x02000005.
// The parent handles it before this returns and may destroy the control meanwhile.
void NotifyParent(HWND control, UINT code) {
    WindowRecord* record = FindWindow(control);
    if (!record || !record->parent)
        return;
    SendMessage(record->parent, WM_COMMAND,
                MAKEWPARAM(static_cast<WORD>(record->id), static_cast<WORD>(code)),
                reinterpret_cast<LPARAM>(control));
}

// Fills in the header, which stays the caller's. Without a parent it is left untouched and the
// result is 0.
LRESULT NotifyParent(HWND control, UINT code, NMHDR* header) {
    WindowRecord* record = FindWindow(control);
    if (!record || !record->parent)
        return 0;
    header->hwndFrom = control;
    header->idFrom = static_cast<UINT_PTR>(record->id);
    header->code = code;
    return SendMessage(record->parent, WM_NOTIFY, static_cast<WPARAM>(record->id),
                       reinterpret_cast<LPARAM>(header));
}

HWND TopLevelOf(HWND hwnd) {
    WindowRecord* record = FindWindow(hwnd);
    // Follows parents, not owners, so an owned dialog is its own top level. A handle in the chain
    // that names no window gives nullptr.
    while (record && record->parent) {
        hwnd = record->parent;
        record = FindWindow(hwnd);
    }
    return record ? hwnd : nullptr;
}

// The caller sets continueModal beforehand. If EndModal has already cleared it, the stored result
// is returned without a loop.
INT_PTR RunModal(HWND hwnd) {
    WindowRecord* record = FindWindow(hwnd);
    if (!record)
        return -1;
    if (!record->continueModal)
        return record->modalResult;
    INT_PTR result = record->modalResult;
    AutomationModalStart(hwnd);
    // The automation hook may have ended or destroyed the window. With a quit already pending the
    // loop is skipped, and the check further down returns -1.
    record = FindWindow(hwnd);
    if (record && record->continueModal && !g_quit.pending) {
        QEventLoop loop;
        record->modalLoop = &loop;
        g_loops.push_back(&loop);
        loop.exec();
        std::erase(g_loops, &loop);
        record = FindWindow(hwnd);
        if (record)
            record->modalLoop = nullptr;
    }
    if (!record)
        return result;  // destroyed in its loop: the result ended with it
    if (record->continueModal) {
        // The thread quits: the loop ends without a result.
        record->continueModal = false;
        return -1;
    }
    return record->modalResult;
}

// Also works before the loop starts, since RunModal checks the flag first. A running loop leaves
// only after the current handler returns.
void EndModal(HWND hwnd, INT_PTR result) {
    WindowRecord* record = FindWindow(hwnd);
    if (!record)
        return;
    record->modalResult = result;
    record->continueModal = false;
    if (record->modalLoop)
        record->modalLoop->exit();
}

bool IsInModalLoop(HWND hwnd) {
    WindowRecord* record = FindWindow(hwnd);
    return record && record->modalLoop;
}

int RunMessageLoop(MSG& lastMessage) {
    EnsureGui();
    // Exiting a loop before it runs has no effect in Qt, so an earlier quit is known only by this
    // flag.
    if (!g_quit.pending) {
        QEventLoop loop;
        g_loops.push_back(&loop);
        loop.exec();
        std::erase(g_loops, &loop);
    }
    // Taking the quit here ends it. After PostQuitMessage(3) inside a dialog, RunModal returns -1
    // and this loop returns 3, with 3 in wParam too.
    lastMessage = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(g_quit.code), 0, 0, {0, 0}};
    g_quit.pending = false;
    return g_quit.code;
}

void ForgetPendingQuit() {
    g_quit = QuitState{};
}

void ProcessPendingEvents() {
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace vl::mfc::detail

using namespace vl::mfc::detail;

void PostQuitMessage(int nExitCode) {
    OnGuiThread([nExitCode] {
        g_quit.pending = true;
        g_quit.code = nExitCode;
        // Every nested loop is told to exit, so that modal dialogs unwind down to the message
        // loop.
        for (QEventLoop* loop : g_loops)
            loop->exit();
        return LRESULT{0};
    });
}

BOOL DestroyWindow(HWND hWnd) {
    return static_cast<BOOL>(OnGuiThread([hWnd]() -> LRESULT {
        WindowRecord* record = FindWindow(hWnd);
        if (!record)
            return vl::win32::Fail(ERROR_INVALID_WINDOW_HANDLE);
        // A handler that destroys its window again during WM_DESTROY gets success without a second
        // round of messages.
        if (record->destroying)
            return TRUE;
        record->destroying = true;
        // Collected under the lock but destroyed after it, because DestroyWindow takes the same
        // mutex.
        std::vector<HWND> owned;
        {
            std::lock_guard lock(g_windowsMutex);
            for (const auto& [handle, other] : Windows())
                if (other->owner == hWnd)
                    owned.push_back(handle);
        }
        for (HWND window : owned)
            DestroyWindow(window);
        // Taken now because the record is gone by the time the widget is deleted. The QPointer
        // turns null if the widget dies first.
        QPointer<QWidget> widget = record->widget;
        // The parts of a combo box are left for its own widget to delete. The comparison works on
        // the registered spelling of the class name, which MakeWindow copies.
        bool widgetOwnedByParentWidget = record->parent && FindWindow(record->parent) &&
                                         FindWindow(record->parent)->className == "COMBOBOX";
        if (widget)
            widget->hide();
        SendDestroyMessages(hWnd);
        SendNcDestroyAndForget(hWnd);
        if (widget && !widgetOwnedByParentWidget) {
            widget->setProperty("vlHwnd", QVariant());
            // Deferred, because the call may come from one of this widget's own event handlers.
            widget->deleteLater();
        }
        return TRUE;
    }));
}

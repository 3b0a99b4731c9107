// Menus: the items behind HMENU, a window's menu bar drawn from them, pop-up menus, and the
// class library's CMenu.
#include "mfc/menu.h"

#include "automation_hooks.h"
#include "frame_widget.h"
#include "mfc/win_app.h"
#include "mfc/window_api.h"
#include "mfc/wnd.h"
#include "text_util.h"
#include "win32/errors.h"
#include "win32/last_error.h"
#include "win32/resource.h"
#include "window_system.h"

#include <rc/menu.h>

#include <QMenu>
#include <QMenuBar>

#include <map>
#include <memory>
#include <mutex>

// Keeps menus as plain records keyed by HMENU and turns them into Qt actions whenever they must be
// shown. An edit looks up its entry through FindMenu or FindEntry, changes the record, and calls
// MenuChanged, which rebuilds the menu bars. A click on a bar item comes back to the window as
// WM_COMMAND, while TrackPopupMenu runs a temporary QMenu and reads the chosen id itself. The
// record map and the CMenu wrapper map share one mutex, and that mutex covers the lookups, not the
// entries. CMenu forwards to the global functions and owns the handle attached to it.
IMPLEMENT_DYNAMIC(CMenu, CObject)

namespace vl::mfc::detail {

namespace {

// An item is either a command, found by id, or a pop-up, which holds the handle of its nested menu
// and leaves id at 0.
struct MenuEntry {
    UINT flags = 0;
    UINT_PTR id = 0;
    std::string text;
    HMENU popup = nullptr;
};

struct MenuObject {
    std::vector<MenuEntry> entries;
};

// Not recursive: code that holds it must not call FindMenu, NewMenu or DestroyMenu, which lock it
// themselves.
std::mutex g_menuMutex;
// Handles are counted numbers, not addresses: the first is 0x20000, the next 0x20004. A destroyed
// menu's number is not handed out again, so a stale handle finds nothing instead of another menu.
std::uintptr_t g_nextMenu = 0x20000;
// Call it with g_menuMutex held, and keep holding it while using the map.
std::map<HMENU, std::unique_ptr<MenuObject>>& Menus() {
    static std::map<HMENU, std::unique_ptr<MenuObject>> menus;
    return menus;
}

// The lock ends with the lookup. The returned pointer survives later insertions, because the map
// holds each object through a unique_ptr, but it dies when DestroyMenu erases the handle.
MenuObject* FindMenu(HMENU menu) {
    std::lock_guard lock(g_menuMutex);
    auto found = Menus().find(menu);
    return found == Menus().end() ? nullptr : found->second.get();
}

HMENU NewMenu() {
    std::lock_guard lock(g_menuMutex);
    auto* handle = reinterpret_cast<HMENU>(g_nextMenu);
    g_nextMenu += 4;
    Menus()[handle] = std::make_unique<MenuObject>();
    return handle;
}

// The entry by command id (searched in pop-ups too) or by position.
MenuEntry* FindEntry(HMENU menu, UINT item, UINT flags) {
    MenuObject* object = FindMenu(menu);
    if (!object)
        return nullptr;
    // A position counts only this menu's own entries. One past the end gives null, and so does a
    // negative int that a caller cast to UINT.
    if (flags & MF_BYPOSITION)
        return item < object->entries.size() ? &object->entries[item] : nullptr;
    // Depth-first, in display order, so the first of several equal ids wins. Pop-up entries are
    // never matched by id themselves; only their contents are searched.
    for (MenuEntry& entry : object->entries) {
        if (!(entry.flags & MF_POPUP) && entry.id == item)
            return &entry;
        if (entry.flags & MF_POPUP)
            if (MenuEntry* inner = FindEntry(entry.popup, item, flags))
                return inner;
    }
    return nullptr;
}

// Declared ahead because MakeAction and FillMenu call each other, once for each level of nested
// pop-ups.
void FillMenu(QMenu* target, HMENU menu, HWND window);

// Whatever is created gets owner as its Qt parent, so deleting the bar or QMenu frees the whole
// tree of actions below it.
QAction* MakeAction(QWidget* owner, const MenuEntry& entry, HWND window) {
    if (entry.flags & MF_SEPARATOR) {
        auto* separator = new QAction(owner);
        separator->setSeparator(true);
        return separator;
    }
    if (entry.flags & MF_POPUP) {
        auto* popup = new QMenu(MnemonicText(entry.text), owner);
        FillMenu(popup, entry.popup, window);
        popup->setEnabled(!(entry.flags & (MF_GRAYED | MF_DISABLED)));
        // The action belongs to the pop-up's QMenu, which in turn belongs to owner, so the caller
        // only adds it and never deletes it.
        return popup->menuAction();
    }
    auto* action = new QAction(MnemonicText(entry.text), owner);
    action->setEnabled(!(entry.flags & (MF_GRAYED | MF_DISABLED)));
    // Qt shows a tick only on a checkable action, so both settings follow MF_CHECKED and an
    // unticked item stays a plain one.
    action->setCheckable((entry.flags & MF_CHECKED) != 0);
    action->setChecked((entry.flags & MF_CHECKED) != 0);
    // TrackPopupMenu reads the id back from here once the user has chosen.
    action->setData(static_cast<qulonglong>(entry.id));
    // Without a window, as in TrackPopupMenu, nothing is sent on a click and the caller takes the
    // id from the action's data.
    if (window) {
        UINT_PTR id = entry.id;
        // Captures the handle and the id by value: the MenuEntry may have moved or gone by the
        // time of the click. The window is looked up again for the same reason.
        QObject::connect(action, &QAction::triggered, action, [window, id] {
            if (FindWindow(window))
                SendMessage(window, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0);
        });
    }
    return action;
}

// An unknown handle leaves the target empty instead of failing.
void FillMenu(QMenu* target, HMENU menu, HWND window) {
    if (MenuObject* object = FindMenu(menu))
        for (const MenuEntry& entry : object->entries)
            target->addAction(MakeAction(target, entry, window));
}

// Builds a new bar from the record's current menu. A window whose widget is not a FrameWidget is
// left alone, although its record may still name a menu. keepClient is handed on only when there
// is a menu to show.
void ShowMenuBar(HWND window, bool keepClient = false) {
    WindowRecord* record = FindWindow(window);
    auto* frame = record ? dynamic_cast<FrameWidget*>(record->widget.data()) : nullptr;
    if (!frame)
        return;
    if (!record->menu) {
        frame->SetMenuBar(nullptr);
        return;
    }
    auto* bar = new QMenuBar(frame);
    // Keeps the bar inside the frame even on platforms with a shared bar at the top of the screen.
    // GetMenuItemRect needs this, as it measures the bar's own geometry.
    bar->setNativeMenuBar(false);
    if (MenuObject* object = FindMenu(record->menu))
        for (const MenuEntry& entry : object->entries)
            bar->addAction(MakeAction(bar, entry, window));
    frame->SetMenuBar(bar, keepClient);
}

// The windows whose bars show a menu that changed.
void MenuChanged() {
    // Widgets may be touched only on the GUI thread. A change made elsewhere is still recorded in
    // the entries and appears when the bar is next built, for instance by DrawMenuBar.
    if (!IsGuiThread())
        return;
    // Menus are few and small: every bar is drawn anew.
    for (HWND window : WindowsWithMenus())
        ShowMenuBar(window);
}

// Nested pop-ups are built completely first, and their handle then travels in the id argument of
// AppendMenu.
HMENU Build(const std::vector<vl::rc::MenuItem>& items, bool popup) {
    HMENU menu = popup ? CreatePopupMenu() : CreateMenu();
    for (const vl::rc::MenuItem& item : items) {
        // Tested before the separator rule, so a pop-up with no text and no id remains a pop-up.
        // Only the state flags are taken over from the resource; MF_POPUP is added here.
        if (item.popup)
            AppendMenu(menu, MF_POPUP | (item.flags & (MF_GRAYED | MF_DISABLED)),
                       reinterpret_cast<UINT_PTR>(Build(item.items, true)), item.text.c_str());
        else if (item.flags & MF_SEPARATOR || (item.text.empty() && item.id == 0))
            AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
        else
            AppendMenu(menu, item.flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED), item.id,
                       item.text.c_str());
    }
    return menu;
}

}  // namespace

// Works on the widgets directly, without OnGuiThread, so it must be called on the GUI thread.
// Unlike SetMenu it does not check the menu handle, and an unknown dialog is ignored.
void SetTemplateMenu(HWND dialog, HMENU menu) {
    if (WindowRecord* record = FindWindow(dialog)) {
        record->menu = menu;
        ShowMenuBar(dialog, true);
    }
}

}  // namespace vl::mfc::detail

using namespace vl::mfc::detail;

// The record is the same as for a pop-up menu; whether it acts as a bar or a pop-up depends on
// where the handle is used.
HMENU CreateMenu() {
    return NewMenu();
}

HMENU CreatePopupMenu() {
    return NewMenu();
}

HMENU LoadMenu(HINSTANCE hInstance, LPCSTR lpMenuName) {
    HRSRC resource = FindResource(hInstance, lpMenuName, RT_MENU);
    if (!resource)
        return nullptr;
    auto* bytes = static_cast<const std::byte*>(LockResource(LoadResource(hInstance, resource)));
    DWORD size = SizeofResource(hInstance, resource);
    // Parsing finishes before Build starts, so a malformed resource throws before any menu has
    // been created, and the exception becomes a last-error code for the caller.
    try {
        return Build(vl::rc::ParseMenu(std::span<const std::byte>(bytes, size)), false);
    } catch (const std::exception&) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
}

// Destroys the nested pop-ups too, so a handle that was inserted as a pop-up belongs to its parent
// menu and must not be destroyed separately.
BOOL DestroyMenu(HMENU hMenu) {
    MenuObject* object = FindMenu(hMenu);
    if (!object)
        return vl::win32::Fail(ERROR_INVALID_PARAMETER);
    // Copied out first, because erasing the record frees the entries that name the pop-ups.
    std::vector<HMENU> popups;
    for (const MenuEntry& entry : object->entries)
        if (entry.flags & MF_POPUP)
            popups.push_back(entry.popup);
    {
        // Released before the recursion below, which takes the same mutex again.
        std::lock_guard lock(g_menuMutex);
        Menus().erase(hMenu);
    }
    for (HMENU popup : popups)
        DestroyMenu(popup);
    return TRUE;
}

BOOL InsertMenu(HMENU hMenu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem) {
    MenuObject* object = FindMenu(hMenu);
    if (!object)
        return vl::win32::Fail(ERROR_INVALID_PARAMETER);
    MenuEntry entry;
    // MF_BYPOSITION only tells how to read uPosition; it is not part of the item's state and is
    // not stored.
    entry.flags = uFlags & ~MF_BYPOSITION;
    entry.text = TextOf(lpNewItem);
    if (uFlags & MF_POPUP)
        entry.popup = reinterpret_cast<HMENU>(uIDNewItem);
    else
        entry.id = uIDNewItem;
    // The end is the default place: for position -1, and also when no command of this menu itself
    // has the id asked for.
    auto at = object->entries.end();
    if (uPosition != static_cast<UINT>(-1)) {
        if (uFlags & MF_BYPOSITION) {
            // Clamped to the size: position 9 in a menu of 3 entries becomes 3, which appends.
            at = object->entries.begin() + std::min<std::size_t>(uPosition, object->entries.size());
        } else {
            for (auto it = object->entries.begin(); it != object->entries.end(); ++it)
                if (!(it->flags & MF_POPUP) && it->id == uPosition)
                    at = it;
        }
    }
    // May move the whole vector, so a MenuEntry pointer obtained earlier from FindEntry is no
    // longer valid.
    object->entries.insert(at, entry);
    MenuChanged();
    return TRUE;
}

BOOL AppendMenu(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem) {
    return InsertMenu(hMenu, static_cast<UINT>(-1), uFlags | MF_BYPOSITION, uIDNewItem, lpNewItem);
}

BOOL DeleteMenu(HMENU hMenu, UINT uPosition, UINT uFlags) {
    MenuObject* object = FindMenu(hMenu);
    MenuEntry* entry = FindEntry(hMenu, uPosition, uFlags);
    if (!object || !entry)
        return vl::win32::Fail(ERROR_INVALID_PARAMETER);
    // Turns the pointer from FindEntry back into an iterator, which erase needs.
    for (auto it = object->entries.begin(); it != object->entries.end(); ++it) {
        if (&*it == entry) {
            // The nested menu goes first, since its handle is lost with the entry.
            if (it->flags & MF_POPUP)
                DestroyMenu(it->popup);
            object->entries.erase(it);
            MenuChanged();
            return TRUE;
        }
    }
    return vl::win32::Fail(ERROR_INVALID_PARAMETER);
}

// uEnable carries both the way to find the item (MF_BYPOSITION or not) and its new state. The old
// state bits are returned: enabling a grayed item gives MF_GRAYED, while 0 means it was enabled
// already. An item that is not found gives -1.
UINT EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable) {
    MenuEntry* entry = FindEntry(hMenu, uIDEnableItem, uEnable);
    if (!entry)
        return static_cast<UINT>(-1);
    UINT previous = entry->flags & (MF_GRAYED | MF_DISABLED);
    entry->flags =
        (entry->flags & ~(MF_GRAYED | MF_DISABLED)) | (uEnable & (MF_GRAYED | MF_DISABLED));
    MenuChanged();
    return previous;
}

// Like EnableMenuItem, with uCheck holding lookup and state together. Returns MF_CHECKED or 0 for
// the state before, or -1 when nothing matches.
DWORD CheckMenuItem(HMENU hMenu, UINT uIDCheckItem, UINT uCheck) {
    MenuEntry* entry = FindEntry(hMenu, uIDCheckItem, uCheck);
    if (!entry)
        return static_cast<DWORD>(-1);
    DWORD previous = entry->flags & MF_CHECKED;
    entry->flags = (entry->flags & ~MF_CHECKED) | (uCheck & MF_CHECKED);
    MenuChanged();
    return previous;
}

HMENU GetSubMenu(HMENU hMenu, int nPos) {
    MenuEntry* entry = FindEntry(hMenu, static_cast<UINT>(nPos), MF_BYPOSITION);
    return entry && (entry->flags & MF_POPUP) ? entry->popup : nullptr;
}

// An unknown handle gives -1, which keeps it apart from an empty menu's 0.
int GetMenuItemCount(HMENU hMenu) {
    MenuObject* object = FindMenu(hMenu);
    return object ? static_cast<int>(object->entries.size()) : -1;
}

UINT GetMenuItemID(HMENU hMenu, int nPos) {
    MenuEntry* entry = FindEntry(hMenu, static_cast<UINT>(nPos), MF_BYPOSITION);
    // A pop-up has no command id, so it answers -1 just as a missing position does.
    if (!entry || (entry->flags & MF_POPUP))
        return static_cast<UINT>(-1);
    return static_cast<UINT>(entry->id);
}

int GetMenuString(HMENU hMenu, UINT uIDItem, LPSTR lpString, int cchMax, UINT flags) {
    MenuEntry* entry = FindEntry(hMenu, uIDItem, flags);
    if (!entry)
        return 0;
    // A null buffer asks for the length, without the terminator. The stored text still has its
    // "&", which is converted only when an action is made.
    if (!lpString)
        return static_cast<int>(entry->text.size());
    return CopyText(entry->text, lpString, cchMax);
}

// A null hMenu takes the bar away. The menu shown before is not destroyed and stays with whoever
// holds its handle.
BOOL SetMenu(HWND hWnd, HMENU hMenu) {
    return static_cast<BOOL>(OnGuiThread([&]() -> LRESULT {
        WindowRecord* record = FindWindow(hWnd);
        // Child windows are refused because only a top-level window has a menu bar.
        if (!record || record->IsChild())
            return vl::win32::Fail(ERROR_INVALID_WINDOW_HANDLE);
        if (hMenu && !FindMenu(hMenu))
            return vl::win32::Fail(ERROR_INVALID_PARAMETER);
        record->menu = hMenu;
        ShowMenuBar(hWnd);
        return TRUE;
    }));
}

HMENU GetMenu(HWND hWnd) {
    WindowRecord* record = FindWindow(hWnd);
    return record ? record->menu : nullptr;
}

BOOL DrawMenuBar(HWND hWnd) {
    return static_cast<BOOL>(OnGuiThread([&]() -> LRESULT {
        if (!FindWindow(hWnd))
            return vl::win32::Fail(ERROR_INVALID_WINDOW_HANDLE);
        ShowMenuBar(hWnd);
        return TRUE;
    }));
}

BOOL GetMenuItemRect(HWND hWnd, HMENU hMenu, UINT uItem, LPRECT lprcItem) {
    return static_cast<BOOL>(OnGuiThread([&]() -> LRESULT {
        WindowRecord* record = FindWindow(hWnd);
        auto* frame = record ? dynamic_cast<FrameWidget*>(record->widget.data()) : nullptr;
        // Only the bar's own items can be measured, so the handle of one of its pop-ups gives
        // FALSE.
        if (!frame || !frame->MenuBar() || record->menu != hMenu || !lprcItem)
            return FALSE;
        // ShowMenuBar adds one action per entry, separators included, so an entry's position is
        // also its index here.
        QList<QAction*> actions = frame->MenuBar()->actions();
        if (uItem >= static_cast<UINT>(actions.size()))
            return FALSE;
        QRect item = frame->MenuBar()->actionGeometry(actions[static_cast<int>(uItem)]);
        // The rectangle is in screen coordinates with right and bottom exclusive: an item at (100,
        // 50), 40 wide and 20 high, gives 100, 50, 140, 70.
        QPoint origin = frame->MenuBar()->mapToGlobal(item.topLeft());
        *lprcItem =
            RECT{origin.x(), origin.y(), origin.x() + item.width(), origin.y() + item.height()};
        return TRUE;
    }));
}

BOOL TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int, HWND hWnd, LPCRECT) {
    return static_cast<BOOL>(OnGuiThread([&]() -> LRESULT {
        if (!FindMenu(hMenu))
            return vl::win32::Fail(ERROR_INVALID_PARAMETER);
        EnsureGui();
        UINT command = 0;
        // A scripted answer stands in for the user, and no menu is shown then.
        if (std::optional<UINT> scripted = AutomationPopupMenu()) {
            command = *scripted;
        } else {
            QMenu menu;
            // The null window keeps the actions from sending WM_COMMAND themselves; otherwise the
            // command would arrive twice.
            FillMenu(&menu, hMenu, nullptr);
            // Blocks until the menu closes. Dismissing it gives null and leaves command at 0. The
            // id is read inside this block because the QMenu deletes its actions on leaving it.
            if (QAction* chosen = menu.exec(QPoint(x, y)))
                command = static_cast<UINT>(chosen->data().toULongLong());
        }
        if (uFlags & TPM_RETURNCMD)
            return command;
        // Posted, not sent, so the handler does not run inside this call. The window is looked up
        // now because it may have gone while the menu was open.
        if (command && FindWindow(hWnd))
            PostMessage(hWnd, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(command), 0), 0);
        return TRUE;
    }));
}

namespace {

// Never destroyed, so that the wrappers stay reachable until the process is gone.
std::map<HMENU, CMenu*>& MenuWrappers() {
    static auto* wrappers = new std::map<HMENU, CMenu*>;
    return *wrappers;
}

}  // namespace

CMenu::~CMenu() {
    DestroyMenu();
}

// The same handle yields the same wrapper each time. The wrapper belongs to the map, so callers
// must not delete it.
CMenu* CMenu::FromHandle(HMENU hMenu) {
    if (!hMenu)
        return nullptr;
    std::lock_guard lock(g_menuMutex);
    // Kept for the process's life, so they never destroy the menu they wrap.
    CMenu*& wrapper = MenuWrappers()[hMenu];
    if (!wrapper) {
        wrapper = new CMenu;
        wrapper->m_hMenu = hMenu;
    }
    return wrapper;
}

// Takes ownership: the destructor will destroy the menu. A handle already held is just replaced,
// so Detach or DestroyMenu should come first.
BOOL CMenu::Attach(HMENU hMenu) {
    if (!hMenu)
        return FALSE;
    m_hMenu = hMenu;
    return TRUE;
}

// Hands ownership back to the caller; the destructor then has nothing to destroy.
HMENU CMenu::Detach() {
    HMENU menu = m_hMenu;
    m_hMenu = nullptr;
    return menu;
}

// Attach refuses null, so its result also reports whether the creation worked. The same holds for
// the two methods below.
BOOL CMenu::CreateMenu() {
    return Attach(::CreateMenu());
}

BOOL CMenu::CreatePopupMenu() {
    return Attach(::CreatePopupMenu());
}

BOOL CMenu::LoadMenu(UINT nIDResource) {
    return Attach(::LoadMenu(AfxGetResourceHandle(), MAKEINTRESOURCE(nIDResource)));
}

BOOL CMenu::DestroyMenu() {
    if (!m_hMenu)
        return FALSE;
    // Detaching first clears m_hMenu, so a second call, or the destructor later, finds nothing
    // left to destroy.
    return ::DestroyMenu(Detach());
}

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, LPCSTR lpszNewItem) {
    return ::AppendMenu(m_hMenu, nFlags, nIDNewItem, lpszNewItem);
}

BOOL CMenu::InsertMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem, LPCSTR lpszNewItem) {
    return ::InsertMenu(m_hMenu, nPosition, nFlags, nIDNewItem, lpszNewItem);
}

BOOL CMenu::DeleteMenu(UINT nPosition, UINT nFlags) {
    return ::DeleteMenu(m_hMenu, nPosition, nFlags);
}

UINT CMenu::EnableMenuItem(UINT nIDEnableItem, UINT nEnable) {
    return ::EnableMenuItem(m_hMenu, nIDEnableItem, nEnable);
}

UINT CMenu::CheckMenuItem(UINT nIDCheckItem, UINT nCheck) {
    return ::CheckMenuItem(m_hMenu, nIDCheckItem, nCheck);
}

// Returns the shared wrapper from FromHandle, or null when the position holds no pop-up.
CMenu* CMenu::GetSubMenu(int nPos) const {
    return FromHandle(::GetSubMenu(m_hMenu, nPos));
}

UINT CMenu::GetMenuItemCount() const {
    // The -1 for an unknown menu turns into the largest UINT here.
    return static_cast<UINT>(::GetMenuItemCount(m_hMenu));
}

UINT CMenu::GetMenuItemID(int nPos) const {
    return ::GetMenuItemID(m_hMenu, nPos);
}

BOOL CMenu::TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, LPCRECT lpRect) {
    return ::TrackPopupMenu(m_hMenu, nFlags, x, y, 0, pWnd ? pWnd->m_hWnd : nullptr, lpRect);
}

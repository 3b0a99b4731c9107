/*
 * Puts a small mail client around the extension library. SetUp logs on a session for one mailbox,
 * loads the library from the test machine's system directory, takes its entry point, and gives
 * TestCallback a window, a Tools menu and a toolbar. Tests create extension objects through the
 * entry point and install them with that callback, which answers from its public fields, so a test
 * steers it by changing them. The registry and clock helpers set what the reminder reads and must
 * be called before the install they are meant to affect. TearDown undoes SetUp and checks MAPI
 * buffers and expected dialogs.
 */
#include "extension_fixture.h"

#include "module.h"
#include "verification_reminder.h"

#include <directory/directory_builder.h>
#include <mapi/mapi.h>
#include <mapi/memory.h>
#include <mapi/profiles.h>
#include <mfc/menu.h>
#include <mfc/toolbar.h>
#include <mfc/window_api.h>
#include <win32/errors.h>
#include <win32/registry.h>
#include <win32/resource.h>

#include <cstring>
#include <win32/time.h>
#include <world/machines.h>

#include <filesystem>

namespace vl::clientext {

// The test's copies of the reminder's code take their resources from the loaded library.
HINSTANCE g_testModule = nullptr;
// Null until SetUp has loaded the library and again after TearDown, so code that looks up
// resources here must run inside a test body.
HINSTANCE Module() {
    return g_testModule;
}
const char* Caption() {
    return "Change Properties";
}

}  // namespace vl::clientext

namespace vl::clientext::testing {

namespace {

// SetInterval spells the same key a second time, relative to HKEY_CLASSES_ROOT, when it deletes
// it; the two must change together.
constexpr const char* kIntervalKey =
    "HKCR\\CLSID\\{3C7A52E1-94B0-4D2F-A816-5E0B7D19C244}\\ReminderInterval";
// Each value under this key is named by a mailbox address and holds that user's time as a DWORD of
// seconds.
constexpr const char* kTimesKey = "HKLM\\Software\\Vellora\\Last Verified";

}  // namespace

HRESULT TestCallback::QueryInterface(REFIID riid, void** ppvObj) {
    if (riid == IID_IUnknown || riid == IID_IExchExtCallback) {
        *ppvObj = this;
        AddRef();
        return S_OK;
    }
    *ppvObj = nullptr;
    return E_NOINTERFACE;
}

HRESULT TestCallback::GetWindow(HWND* phwnd) {
    *phwnd = failWindow ? nullptr : window;
    return failWindow ? E_FAIL : S_OK;
}

HRESULT TestCallback::GetMenu(HMENU* phmenu) {
    *phmenu = failMenu ? nullptr : menu;
    return failMenu ? E_FAIL : S_OK;
}

HRESULT TestCallback::GetToolbar(ULONG tbid, HWND* phwndToolbar) {
    // Only the standard toolbar is known here. Another id fails just as failToolbar does, and the
    // handle is null in both cases.
    bool has = !failToolbar && tbid == EETBID_STANDARD && toolbar;
    *phwndToolbar = has ? toolbar : nullptr;
    return has ? S_OK : E_FAIL;
}

HRESULT TestCallback::GetSession(LPMAPISESSION* ppses, LPADRBOOK* ppab) {
    // The address book is optional for the caller and is answered with null, so only the session
    // pointer has to be valid.
    if (ppab)
        *ppab = nullptr;
    if (failSession || !session) {
        *ppses = nullptr;
        return MAPI_E_NETWORK_ERROR;
    }
    // The caller gets a reference of its own and must release it; the one behind the session field
    // stays with the test's m_session.
    session->AddRef();
    *ppses = session;
    return S_OK;
}

HRESULT TestCallback::GetMenuPos(ULONG cmdid, HMENU* phmenu, ULONG* pmposMin, ULONG* pmposMax,
                                 ULONG) {
    // Looks one level down, in the popups of the menu bar. A command fills one item, so both ends
    // of the range are the same position, counted within its popup: in the menu SetUp builds,
    // EECMDID_ToolsOptions is found at 1, after the address book item at 0. On failure the outputs
    // are left as they were.
    if (!failMenuPos)
        for (int top = 0; top < GetMenuItemCount(menu); ++top) {
            HMENU popup = GetSubMenu(menu, top);
            for (int i = 0; popup && i < GetMenuItemCount(popup); ++i)
                if (GetMenuItemID(popup, i) == cmdid) {
                    *phmenu = popup;
                    *pmposMin = *pmposMax = static_cast<ULONG>(i);
                    return S_OK;
                }
        }
    return E_FAIL;
}

HRESULT TestCallback::GetNewMessageSite(ULONG, LPMAPIFOLDER, LPPERSISTMESSAGE, LPMESSAGE* ppmsg,
                                        LPMAPIMESSAGESITE* ppmms, LPMAPIVIEWCONTEXT* ppmvc, ULONG) {
    // The count before this request is its index into the answers. With {E_INVALIDARG, S_OK},
    // request 0 fails, request 1 succeeds, and request 2 is past the end and gets E_INVALIDARG.
    std::size_t request = static_cast<std::size_t>(messageSiteRequests++);
    *ppmsg = nullptr;
    *ppmms = nullptr;
    *ppmvc = nullptr;
    HRESULT result =
        request < messageSiteResults.size() ? messageSiteResults[request] : E_INVALIDARG;
    if (FAILED(result))
        return result;
    // The three pointers have different types, so each is cast to IUnknown to share one loop.
    // Objects the test left null are skipped and handed out as null.
    for (IUnknown* object :
         {static_cast<IUnknown*>(newMessage), static_cast<IUnknown*>(messageSite),
          static_cast<IUnknown*>(viewContext)})
        if (object)
            object->AddRef();
    *ppmsg = newMessage;
    *ppmms = messageSite;
    *ppmvc = viewContext;
    return result;
}

void ExtensionTest::SetUp() {
    OrganizationTest::SetUp();
    SmallWorld({"jdoe", "x", "John Doe"});
    // The site and alias have to agree with kAddress, from which the profile below is made.
    m_organization->Mailbox({.site = "East",
                             .alias = "jdoe",
                             .displayName = "John Doe",
                             .server = "EXSRV1",
                             .ntAccount = "ACME\\jdoe"});
    ASSERT_EQ(MAPIInitialize(nullptr), S_OK);
    // Counted after MAPI is started but before the profile and the logon, so that buffers left
    // over from either show up in TearDown's comparison.
    m_buffers = mapi::LiveBufferCount();
    ASSERT_EQ(mapi::CreateMailboxProfile("Test", kAddress, "EXSRV1"), S_OK);
    ASSERT_EQ(MAPILogonEx(0, const_cast<LPSTR>("Test"), nullptr,
                          MAPI_EXTENDED | MAPI_NO_MAIL | MAPI_NEW_SESSION, m_session.Out()),
              S_OK);

    // The library must lie in the test machine's own system directory before LoadLibrary, because
    // kLibrary names it by that machine's path.
    std::filesystem::copy_file(BuiltFile("VLClient.dll"),
                               HostPath("WKS1", "C:\\WINNT\\system32") / "VLClient.dll");
    m_module = LoadLibrary(kLibrary);
    ASSERT_NE(m_module, nullptr);
    g_testModule = m_module;
    // The entry point is asked for by ordinal 1, not by name; MAKEINTRESOURCE packs the number
    // into the name argument.
    m_entry = reinterpret_cast<LPFNEXCHEXTENTRY>(GetProcAddress(m_module, MAKEINTRESOURCE(1)));
    ASSERT_NE(m_entry, nullptr);

    // Created without WS_VISIBLE, so the viewer window stays hidden; the extension needs only its
    // handle, menu and child toolbar.
    m_callback.window = CreateWindowEx(0, "STATIC", "Viewer", WS_POPUP | WS_CAPTION, 0, 0, 400, 300,
                                       nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(m_callback.window, nullptr);
    m_callback.menu = CreateMenu();
    m_tools = CreatePopupMenu();
    AppendMenu(m_tools, MF_STRING, 150, "Address Book...");
    AppendMenu(m_tools, MF_STRING, EECMDID_ToolsOptions, "Options...");
    AppendMenu(m_callback.menu, MF_POPUP, reinterpret_cast<UINT_PTR>(m_tools), "Tools");
    SetMenu(m_callback.window, m_callback.menu);
    // For a child window the menu argument is the control's identifier, here 1, and not a menu
    // handle.
    m_callback.toolbar =
        CreateWindowEx(0, TOOLBARCLASSNAME, "", WS_CHILD | WS_VISIBLE, 0, 0, 400, 24,
                       m_callback.window, reinterpret_cast<HMENU>(1), nullptr, nullptr);
    ASSERT_NE(m_callback.toolbar, nullptr);
    // A borrowed pointer: m_session owns the session and must outlive its use through the
    // callback.
    m_callback.session = m_session.Get();
    // Reminders off unless a test turns them on.
    SetInterval("0");
}

// Also runs when an ASSERT in SetUp stopped it halfway, hence the checks for null. Destroying the
// window takes its toolbar and its attached menu along, so neither is destroyed here. The session
// is released before the buffers are counted, since what it still holds would count as a leak.
void ExtensionTest::TearDown() {
    if (m_callback.window)
        DestroyWindow(m_callback.window);
    if (m_module)
        FreeLibrary(m_module);
    g_testModule = nullptr;
    m_session.Reset();
    EXPECT_EQ(mapi::LiveBufferCount(), m_buffers);
    MAPIUninitialize();
    EXPECT_EQ(m_automation.Failures(), std::vector<std::string>{});
    EXPECT_EQ(m_automation.Unused(), std::vector<std::string>{});
    OrganizationTest::TearDown();
}

com::Ptr<IExchExt> ExtensionTest::NewExtension() {
    return com::Ptr<IExchExt>(m_entry());
}

com::Ptr<IExchExtCommands> ExtensionTest::Commands(IExchExt* extension) {
    com::Ptr<IExchExtCommands> commands;
    EXPECT_EQ(
        extension->QueryInterface(IID_IExchExtCommands, reinterpret_cast<void**>(commands.Out())),
        S_OK);
    return commands;
}

HRESULT ExtensionTest::InstallIn(IExchExt* extension, ULONG context, UINT& base,
                                 std::vector<TBENTRY>* entries) {
    // The default entry lives on this frame and serves only for this call. A caller's own vector
    // is passed in place, so it can look at the entries after the install.
    std::vector<TBENTRY> standard{{m_callback.toolbar, EETBID_STANDARD, 0, 3}};
    if (!entries)
        entries = &standard;
    // The result of Install is not looked at; what the caller gets is the answer of
    // InstallCommands.
    extension->Install(&m_callback, context, 0);
    return Commands(extension)->InstallCommands(&m_callback, m_callback.window, m_callback.menu,
                                                &base, entries->data(),
                                                static_cast<UINT>(entries->size()), 0);
}

// The menu as SetUp leaves it reads {"150 Address Book...", "154"}. An item with id 0 and no text
// is taken for a separator, and a text is cut at 63 characters by the buffer.
std::vector<std::string> ExtensionTest::ToolsMenu() const {
    std::vector<std::string> items;
    for (int i = 0; i < GetMenuItemCount(m_tools); ++i) {
        UINT id = GetMenuItemID(m_tools, i);
        char text[64] = "";
        GetMenuString(m_tools, i, text, sizeof text, MF_BYPOSITION);
        if (id == EECMDID_ToolsOptions)
            items.push_back("154");
        else if (id == 0 && !*text)
            items.push_back("-");
        else
            items.push_back(std::to_string(id) + " " + text);
    }
    return items;
}

// No text and an empty text are different states: the first deletes the key, the second publishes
// an empty string as the key's default value.
void ExtensionTest::SetInterval(std::optional<std::string> text) {
    if (!text) {
        RegDeleteKey(HKEY_CLASSES_ROOT,
                     "CLSID\\{3C7A52E1-94B0-4D2F-A816-5E0B7D19C244}\\ReminderInterval");
        return;
    }
    win32::WriteRegistryValue("WKS1", kIntervalKey, "", REG_SZ, win32::RegistryString(*text));
}

void ExtensionTest::SetLastVerified(DWORD seconds) {
    const BYTE* bytes = reinterpret_cast<const BYTE*>(&seconds);
    win32::WriteRegistryValue("WKS1", kTimesKey, kAddress, REG_DWORD,
                              std::span<const BYTE>(bytes, sizeof seconds));
}

// A value that is not exactly four bytes long reads as none, the same as a missing one.
std::optional<DWORD> ExtensionTest::LastVerified() const {
    auto value = win32::ReadRegistryValue("WKS1", kTimesKey, kAddress);
    if (!value || value->data.size() != sizeof(DWORD))
        return std::nullopt;
    DWORD seconds = 0;
    std::memcpy(&seconds, value->data.data(), sizeof seconds);
    return seconds;
}

// The argument becomes the whole offset from the real clock and is not added to one set earlier.
void ExtensionTest::MoveClock(std::int64_t seconds) {
    World().Write([&](world::Db& db) {
        world::SetMeta(db, win32::kClockOffsetSetting, std::to_string(seconds));
    });
}

// Must be called before the step that opens the alert, as the handler answers the dialog while
// that step is still running. The text is captured by copy because the handler runs after this
// function has returned.
void ExtensionTest::ExpectAlert(const std::string& text) {
    m_automation.OnDialog(104, [text](vl::ui::DialogDriver& alert) {
        EXPECT_EQ(alert.Caption(), "Vellora Alert");
        EXPECT_EQ(alert.Text(1000), text);
        alert.Click(1);
    });
}

}  // namespace vl::clientext::testing

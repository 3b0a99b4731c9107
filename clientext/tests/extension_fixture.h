// The extension library loaded into the test as the mail client loads it, a client callback of
// the test's own with a window, its menu and its standard toolbar, and the registry values the
// reminder reads.
#pragma once

#include <com/ptr.h>
#include <mapi/client_extension.h>
#include <mfc/automation.h>
#include <organization/organization_test.h>
#include <win32/module.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vl::clientext::testing {

// What the client offers the extension; each request can be made to fail.
class TestCallback : public IExchExtCallback {
public:
    HRESULT QueryInterface(REFIID riid, void** ppvObj) override;
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override { return --m_refs; }
    HRESULT GetWindow(HWND* phwnd) override;
    HRESULT GetMenu(HMENU* phmenu) override;
    HRESULT GetToolbar(ULONG tbid, HWND* phwndToolbar) override;
    HRESULT GetSession(LPMAPISESSION* ppses, LPADRBOOK* ppab) override;
    HRESULT GetMenuPos(ULONG cmdid, HMENU* phmenu, ULONG* pmposMin, ULONG* pmposMax,
                       ULONG ulFlags) override;
    HRESULT GetNewMessageSite(ULONG fComposeInFolder, LPMAPIFOLDER pfldFocus,
                              LPPERSISTMESSAGE ppermsg, LPMESSAGE* ppmsg, LPMAPIMESSAGESITE* ppmms,
                              LPMAPIVIEWCONTEXT* ppmvc, ULONG ulFlags) override;

    HWND window = nullptr;
    HMENU menu = nullptr;
    HWND toolbar = nullptr;
    LPMAPISESSION session = nullptr;
    bool failWindow = false;
    bool failMenu = false;
    bool failToolbar = false;
    bool failSession = false;
    bool failMenuPos = false;
    int messageSiteRequests = 0;
    // The answers to the message-site requests in turn; E_INVALIDARG after them. A success
    // gives these objects, each with a reference for the caller.
    std::vector<HRESULT> messageSiteResults;
    IMessage* newMessage = nullptr;
    IMAPIMessageSite* messageSite = nullptr;
    IMAPIViewContext* viewContext = nullptr;
    ULONG m_refs = 1;
};

class ExtensionTest : public organization::testing::OrganizationTest {
protected:
    static constexpr const char* kLibrary = "C:\\WINNT\\system32\\VLClient.dll";
    static constexpr const char* kAddress = "/o=Acme/ou=East/cn=Recipients/cn=jdoe";
    static constexpr UINT kCommandBase = 1000;

    void SetUp() override;
    void TearDown() override;

    // A new object from the library's entry point (ordinal 1).
    com::Ptr<IExchExt> NewExtension();
    com::Ptr<IExchExtCommands> Commands(IExchExt* extension);
    // Install in the context, then InstallCommands with the window's standard toolbar entry.
    HRESULT InstallIn(IExchExt* extension, ULONG context, UINT& base,
                      std::vector<TBENTRY>* entries = nullptr);

    // The menu's texts in order; "-" for a separator, "154" for the client's command.
    std::vector<std::string> ToolsMenu() const;

    // The published reminder interval; none removes the key.
    void SetInterval(std::optional<std::string> text);
    void SetLastVerified(DWORD seconds);
    std::optional<DWORD> LastVerified() const;
    static void MoveClock(std::int64_t seconds);

    // The alert, answered with OK, expected to show the text.
    void ExpectAlert(const std::string& text);

    vl::ui::Automation m_automation;
    std::size_t m_buffers = 0;
    com::Ptr<IMAPISession> m_session;
    HMODULE m_module = nullptr;
    LPFNEXCHEXTENTRY m_entry = nullptr;
    TestCallback m_callback;
    HMENU m_tools = nullptr;
    std::vector<std::string> m_alerts;
};

}  // namespace vl::clientext::testing

/*
 * Drives the built extension library through its function table, with host functions that read and
 * write an in-memory store. SetUp resets the store and puts the DLL on the agent's share,
 * Initialize loads it and exchanges the tables, LoadPages fetches the page records, and OpenPage
 * creates the first page from them. These steps must run in that order, since each uses what the
 * one before left in the fixture. The pack and unpack helpers translate between section bytes and
 * values that tests can compare.
 */
#include "admin_host.h"

#include <edk/packed_section.h>
#include <mapi/memory.h>
#include <mfc/window_api.h>
#include <remote/language_dialog_resources.h>
#include <win32/errors.h>
#include <win32/module.h>
#include <win32/resource.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace vl::admin::testing {

// Global because the host functions get no context argument through which they could reach the
// fixture.
SectionStore g_store;

namespace {

DWORD GetSize(HWND, LPCWSTR name, ULONG* size) {
    SectionStore& store = g_store;
    if (store.sizeResult)
        return store.sizeResult;
    // A missing section is no error: it succeeds with size 0, which keeps it distinct from a
    // failure set through sizeResult.
    auto found = store.sections.find(name);
    *size = found == store.sections.end() ? 0 : static_cast<ULONG>(found->second.size());
    return 0;
}

DWORD GetData(HWND, LPCWSTR name, BYTE* data, ULONG size) {
    SectionStore& store = g_store;
    if (store.readResult)
        return store.readResult;
    auto found = store.sections.find(name);
    // The size must equal the stored one exactly; a shorter or longer request fails with 1 and
    // copies nothing.
    if (found == store.sections.end() || found->second.size() != size)
        return 1;
    std::memcpy(data, found->second.data(), size);
    return 0;
}

DWORD SetData(HWND, const BYTE* packed, ULONG size, BOOL newSection) {
    SectionStore& store = g_store;
    std::vector<BYTE> bytes(packed, packed + size);
    // Recorded before writeResult is checked, so a refused write still appears in writes while
    // sections keeps its former content.
    store.writes.push_back({bytes, newSection});
    if (store.writeResult)
        return store.writeResult;
    // The name leads the section, in UTF-16 with its terminator.
    std::u16string name;
    // Each character is joined low byte first: 0x56, 0x00 gives 'V'. The bound i + 1 < size keeps
    // the second byte inside the section when size is odd.
    for (ULONG i = 0; i + 1 < size; i += 2) {
        char16_t c = static_cast<char16_t>(packed[i] | (packed[i + 1] << 8));
        if (!c)
            break;
        name += c;
    }
    // The whole section is kept, its leading name included, so a later read returns exactly the
    // bytes that were written.
    store.sections[name] = bytes;
    return 0;
}

DWORD Invalidate(HWND) {
    ++g_store.invalidations;
    return 0;
}

DWORD SetIcon(HWND, int control) {
    g_store.iconControls.push_back(control);
    return 0;
}

DWORD SetTitle(HWND, int control) {
    g_store.titleControls.push_back(control);
    return 0;
}

DWORD Unused() {
    return 0;
}

}  // namespace

std::vector<BYTE> PackValues(const std::vector<SPropValue>& values) {
    ULONG size = 0;
    LPBYTE packed = nullptr;
    EXPECT_EQ(vl::edk::PackSection("VLDATA", static_cast<ULONG>(values.size()), values.data(),
                                   &size, &packed),
              S_OK);
    // The packed buffer is MAPI memory, so its bytes are copied out before it is freed.
    std::vector<BYTE> bytes(packed, packed + size);
    MAPIFreeBuffer(packed);
    return bytes;
}

std::vector<BYTE> PackSettings(const Settings& s) {
    // The property values need non-const string pointers, so the strings are copied; the copies
    // live until PackValues has returned.
    std::string modes = s.modes;
    std::string name = s.authorizerName;
    std::string address = s.authorizerAddress;
    std::string type = s.authorizerType;
    std::vector<SPropValue> values(9);
    // The order here must match the assignments below. Value 7, the reminder, gets type PT_LONG
    // and id 0x6807, which makes the tag 0x68070003.
    const ULONG types[] = {PT_STRING8, PT_BOOLEAN, PT_STRING8, PT_STRING8, PT_STRING8,
                           PT_BOOLEAN, PT_BOOLEAN, PT_LONG,    PT_BOOLEAN};
    for (ULONG i = 0; i < 9; ++i)
        values[i].ulPropTag = PROP_TAG(types[i], 0x6800 + i);
    values[0].Value.lpszA = modes.data();
    values[1].Value.b = s.authorize;
    values[2].Value.lpszA = name.data();
    values[3].Value.lpszA = address.data();
    values[4].Value.lpszA = type.data();
    values[5].Value.b = s.hide;
    values[6].Value.b = s.manager;
    values[7].Value.l = s.reminder;
    values[8].Value.b = s.marker;
    return PackValues(values);
}

std::vector<Value> Unpack(const std::vector<BYTE>& section) {
    ULONG count = 0;
    LPSPropValue values = nullptr;
    EXPECT_EQ(
        vl::edk::UnpackSection(section.data(), static_cast<ULONG>(section.size()), &count, &values),
        S_OK);
    std::vector<Value> out;
    for (ULONG i = 0; i < count; ++i) {
        // A value of a type not handled below still yields its tag, with empty text and number 0,
        // so list positions stay aligned with the section.
        Value value{values[i].ulPropTag};
        switch (PROP_TYPE(values[i].ulPropTag)) {
            case PT_STRING8:
                value.text = values[i].Value.lpszA;
                break;
            case PT_BOOLEAN:
                value.number = values[i].Value.b;
                break;
            case PT_LONG:
                value.number = values[i].Value.l;
                break;
        }
        out.push_back(value);
    }
    // The text was copied into each Value above, so nothing returned points into this buffer.
    MAPIFreeBuffer(values);
    return out;
}

void AdminHostTest::SetUp() {
    OrganizationTest::SetUp();
    // Drops the sections, forced results and recorded calls of the preceding test.
    g_store = SectionStore{};
    // Two sites; the workstation's directory server is the other site's, so only a page that
    // works on the object's own server reads the right site.
    m_organization->Site("East")
        .Server("EXSRV1", "East")
        .Site("West")
        .Server("EXSRV2", "West")
        .AdminWorkstation("ADMIN1", "EXSRV2")
        .Account({"admin", "secret", "Administrator"})
        .Directory()
        .RenameCustomAttribute("East", 1, "Cost Center")
        .RenameCustomAttribute("West", 1, "Region");
    RunAs("ADMIN1", "ACME\\admin");
    CreateFolders(kShare);
    CreateFolders("\\\\EXSRV2\\ADD-INS\\VLADMIN\\I386");
    std::ifstream built(BuiltFile("VLADMIN.DLL"), std::ios::binary);
    std::stringstream bytes;
    bytes << built.rdbuf();
    PutFile(std::string(kShare) + "VLADMIN.DLL", bytes.str());
}

// The order matters: the page's dialog procedure lies in the library, so the windows must be gone
// and the records freed before the library is unloaded.
void AdminHostTest::TearDown() {
    ClosePage();
    if (m_sheet) {
        DestroyWindow(m_sheet);
        m_sheet = nullptr;
    }
    if (m_library) {
        EXPECT_TRUE(FreeLibrary(m_library));
    }
    m_library = nullptr;
    AutomatedTest::TearDown();
}

void AdminHostTest::Initialize() {
    m_host.pfnGetObjectDataSize = GetSize;
    m_host.pfnGetObjectData = GetData;
    m_host.pfnSetObjectData = SetData;
    m_host.pfnUnused3 = Unused;
    m_host.pfnUnused4 = Unused;
    m_host.pfnInvalidateData = Invalidate;
    m_host.pfnSetIconControl = SetIcon;
    m_host.pfnSetTitleControl = SetTitle;
    m_library = LoadLibrary((std::string(kShare) + "VLADMIN.DLL").c_str());
    ASSERT_NE(m_library, nullptr) << GetLastError();
    auto initialize = reinterpret_cast<ADMIN_PFNINITIALIZE>(
        reinterpret_cast<void (*)()>(GetProcAddress(m_library, ADMIN_INITIALIZE_ENTRY)));
    ASSERT_NE(initialize, nullptr);
    ASSERT_TRUE(initialize(&m_connection, &m_host, &m_extension));
    ASSERT_NE(m_extension, nullptr);
}

void AdminHostTest::LoadPages(const char16_t* server, LCID language) {
    ADMIN_ObjectInfo info{};
    info.lpszObjectDN = u"/o=Acme/ou=East/cn=Configuration/cn=Servers/cn=EXSRV1/cn=KSVELLORA";
    info.lpszSiteDN = u"/o=Acme/ou=East";
    info.lpszServerName = server;
    info.lcid = language;
    info.lpszOrganization = u"Acme";
    // Starts non-null so that the check below proves the library cleared it.
    void* reserved = this;
    ASSERT_TRUE(m_extension->pfnLoadPages(&info, 0, &m_records, &m_recordCount, &reserved));
    ASSERT_EQ(m_recordCount, 1u);
    EXPECT_EQ(reserved, nullptr);
}

// Needs the records of LoadPages. The sheet is kept until TearDown, but ClosePage drops the
// records, so reopening a page takes another LoadPages first.
HWND AdminHostTest::OpenPage(vl::ui::DialogScript language) {
    if (!m_sheet) {
        m_sheet = CreateWindowEx(0, "#32770", kSheetCaption, WS_POPUP | WS_CAPTION, 0, 0, 600, 500,
                                 nullptr, nullptr, nullptr, nullptr);
        EXPECT_NE(m_sheet, nullptr);
        ShowWindow(m_sheet, SW_SHOW);
    }
    // The answer is registered before the page is created, because a modal dialog raised during
    // creation would not return control to the test.
    m_automation.OnDialog(
        IDD_LANGUAGE, language ? language : [](vl::ui::DialogDriver& d) { d.Click(IDOK); });
    const ADMIN_SheetInfo& record = m_records[0];
    m_page = CreateDialogParam(record.hInstance, MAKEINTRESOURCE(record.uiDialogId), m_sheet,
                               record.lpfnDlgProc, record.lParam);
    EXPECT_NE(m_page, nullptr);
    // The sheet shows the page of the current tab.
    if (m_page)
        ShowWindow(m_page, SW_SHOW);
    return m_page;
}

// Each pointer is cleared once its object is released, so a second call does nothing; a derived
// fixture can close the page early and let the base TearDown call this again.
void AdminHostTest::ClosePage() {
    if (m_page) {
        DestroyWindow(m_page);
        m_page = nullptr;
    }
    if (m_extension && m_records) {
        m_extension->pfnFreePages(0);
        m_records = nullptr;
    }
}

BOOL AdminHostTest::Apply() {
    return m_extension->pfnApply(0, m_page);
}

BOOL AdminHostTest::Confirm() {
    return m_extension->pfnConfirm(0, m_page);
}

void AdminHostTest::Activate() {
    SendMessage(m_page, WM_CHILDACTIVATE, 0, 0);
}

// Fills the store directly instead of going through SetData, so writes stays empty and
// WrittenSection(0) is the library's own first write.
void AdminHostTest::StoreSettings(const Settings& settings) {
    g_store.sections[u"VLDATA"] = PackSettings(settings);
}

std::vector<Value> AdminHostTest::WrittenSection(std::size_t index) const {
    // EXPECT_LT does not stop the test, so an index out of range must still return something: an
    // empty list.
    EXPECT_LT(index, g_store.writes.size());
    return index < g_store.writes.size() ? Unpack(g_store.writes[index].bytes)
                                         : std::vector<Value>{};
}

std::vector<Value> AdminHostTest::StoredSettings() const {
    auto found = g_store.sections.find(u"VLDATA");
    EXPECT_NE(found, g_store.sections.end());
    return found == g_store.sections.end() ? std::vector<Value>{} : Unpack(found->second);
}

void AdminHostTest::ExpectPageBox(const std::string& text, UINT icon) {
    // The caption is that of the sheet window, not the application name.
    m_automation.ExpectMessageBox({text, std::string(kSheetCaption), MB_OK, icon, IDOK});
}

}  // namespace vl::admin::testing

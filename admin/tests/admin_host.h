// A small host that plays the administrator program for the extension library: a section store
// behind the host functions, the library loaded from the product share of the agent's home
// server, its pages created from their records as children of a sheet window, and its entries
// called as the program calls them.
#pragma once

#include "window_fixture.h"

#include <admin/extension.h>
#include <mapi/property_value.h>
#include <mfc/message_box.h>
#include <win32/last_error.h>
#include <organization/organization_test.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vl::admin::testing {

// The object's extension-data sections, by name, and what the library asked of them.
struct SectionStore {
    std::map<std::u16string, std::vector<BYTE>> sections;
    DWORD sizeResult = 0;  // non-zero: the size function fails with it
    DWORD readResult = 0;
    DWORD writeResult = 0;
    struct Write {
        std::vector<BYTE> bytes;
        BOOL newSection;
    };
    std::vector<Write> writes;
    int invalidations = 0;
    std::vector<int> iconControls;
    std::vector<int> titleControls;
};

// The settings record's nine values as setup writes them. Members have initializers so that
// tests name only the values they set.
struct Settings {
    std::string modes = std::string(30, '1');
    bool authorize = false;
    std::string authorizerName{};
    std::string authorizerAddress{};
    std::string authorizerType{};
    bool hide = false;
    bool manager = false;
    long reminder = 0;
    bool marker = true;
};

// One value of a section as read back.
struct Value {
    ULONG tag = 0;
    std::string text{};
    long number = 0;
};

std::vector<BYTE> PackSettings(const Settings& settings);
std::vector<BYTE> PackValues(const std::vector<SPropValue>& values);
std::vector<Value> Unpack(const std::vector<BYTE>& section);

// The one store the host functions serve.
extern SectionStore g_store;

class AdminHostTest
    : public vl::mfc::testing::AutomatedTest<organization::testing::OrganizationTest> {
protected:
    static constexpr const char* kShare = "\\\\EXSRV1\\ADD-INS\\VLADMIN\\I386\\";
    static constexpr const char* kSheetCaption = "KSVELLORA Properties";

    void SetUp() override;
    void TearDown() override;

    // ADMIN_Initialize with the store's table; the extension's table in m_extension.
    void Initialize();
    // The load-pages entry for the agent on server with the program's language.
    void LoadPages(const char16_t* server = u"EXSRV1", LCID language = 0x0409);
    // The page window of the first record as a child of a new sheet, the language dialog
    // answered by the script (OK on ENGLISH when none is given).
    HWND OpenPage(vl::ui::DialogScript language = {});
    void ClosePage();
    BOOL Apply();
    BOOL Confirm();
    // The tab became the current one again.
    void Activate();

    void StoreSettings(const Settings& settings);
    std::vector<Value> WrittenSection(std::size_t index) const;
    std::vector<Value> StoredSettings() const;

    // Expects a box of the page (the sheet's caption).
    void ExpectPageBox(const std::string& text, UINT icon = 0);
    vl::ui::DialogDriver Page() const { return vl::ui::DialogDriver(m_page); }

    ADMIN_AdministratorFunction m_host{};
    ADMIN_AdministratorConnection m_connection{};
    HMODULE m_library = nullptr;
    const ADMIN_ExtensionFunction* m_extension = nullptr;
    ADMIN_SheetInfo* m_records = nullptr;
    UINT m_recordCount = 0;
    HWND m_sheet = nullptr;
    HWND m_page = nullptr;
};

}  // namespace vl::admin::testing

// The library's frame as the administrator program meets it: its export, its table of entries,
// the page records and the pages' language.
#include "admin_host.h"

#include <sheet_language.h>

#include <mfc/window_api.h>
#include <win32/module.h>
#include <win32/resource.h>
#include <win32/version.h>

#include <gtest/gtest.h>

namespace vl::admin::testing {
namespace {

using FrameTest = AdminHostTest;

TEST_F(FrameTest, InitializeHandsBackTheTableOfThirteenAndRefusesATableWithoutEntryOne) {
    Initialize();
    EXPECT_EQ(m_extension->ulVersion, 13u);
    EXPECT_TRUE(m_extension->pfnInitialize(0));
    EXPECT_TRUE(m_extension->pfnInitializeInModule(0));
    EXPECT_EQ(m_extension->pfnReserved(), -1);

    auto initialize = reinterpret_cast<ADMIN_PFNINITIALIZE>(
        reinterpret_cast<void (*)()>(GetProcAddress(m_library, "ADMIN_Initialize")));
    // A copy of the working table that lacks just the read entry, so the refusal can have no other
    // cause.
    ADMIN_AdministratorFunction withoutRead = m_host;
    withoutRead.pfnGetObjectData = nullptr;
    const ADMIN_ExtensionFunction* untouched = nullptr;
    // An arbitrary non-null address, compared but never dereferenced. Starting from null would not
    // tell an output left alone from one that was cleared.
    auto* marker = reinterpret_cast<const ADMIN_ExtensionFunction*>(&withoutRead);
    untouched = marker;
    EXPECT_FALSE(initialize(&m_connection, &withoutRead, &untouched));
    EXPECT_EQ(untouched, marker);
    // Each required argument is null in turn while the other two are valid.
    EXPECT_FALSE(initialize(nullptr, &m_host, &untouched));
    EXPECT_FALSE(initialize(&m_connection, nullptr, &untouched));
    EXPECT_FALSE(initialize(&m_connection, &m_host, nullptr));
    EXPECT_EQ(untouched, marker);
}

TEST_F(FrameTest, OnlyTheListedStandardPagesAreHidden) {
    Initialize();
    for (UINT page : {4007u, 4008u, 4011u, 4014u, 4022u, 4040u, 4051u, 4090u})
        EXPECT_FALSE(m_extension->pfnShowStandardPage(page)) << page;
    // Several of these sit right beside hidden ids, such as 4009 after 4008, 4050 before 4051 and
    // 4091 after 4090, so a range check in place of a list would fail.
    for (UINT page : {0u, 4000u, 4009u, 4050u, 4091u})
        EXPECT_TRUE(m_extension->pfnShowStandardPage(page)) << page;
}

TEST_F(FrameTest, ThePageRecordNamesTheLibrarysTemplateTitleAndProcedure) {
    Initialize();
    LoadPages();
    const ADMIN_SheetInfo& record = m_records[0];
    EXPECT_EQ(record.hInstance, m_library);
    EXPECT_EQ(record.uiDialogId, 129u);
    EXPECT_EQ(record.uiTitleId, 1u);
    EXPECT_NE(record.lpfnDlgProc, nullptr);
    EXPECT_NE(record.lParam, 0);
    EXPECT_EQ(record.wLangId, 1033);
    char title[32] = {};
    EXPECT_GT(LoadString(record.hInstance, record.uiTitleId, title, sizeof title), 0);
    EXPECT_STREQ(title, "Options");
    // Looks the template up under the record's own language id, the one the host is told to create
    // the page in.
    EXPECT_NE(FindResourceEx(record.hInstance, RT_DIALOG, MAKEINTRESOURCE(129), record.wLangId),
              nullptr);

    // Loaded again without a free: the new records replace the old ones.
    const LPARAM page = record.lParam;
    LoadPages();
    // The same lParam shows that both loads hand out the same page, even though the first was
    // never freed.
    EXPECT_EQ(m_records[0].lParam, page);
    ADMIN_ObjectInfo info{};
    UINT count = 0;
    void* reserved = nullptr;
    ADMIN_SheetInfo* records = nullptr;
    // One required pointer is null in each call. The records pointer must still be null
    // afterwards, so a refused load hands nothing out.
    EXPECT_FALSE(m_extension->pfnLoadPages(nullptr, 0, &records, &count, &reserved));
    EXPECT_FALSE(m_extension->pfnLoadPages(&info, 0, nullptr, &count, &reserved));
    EXPECT_FALSE(m_extension->pfnLoadPages(&info, 0, &records, nullptr, &reserved));
    EXPECT_FALSE(m_extension->pfnLoadPages(&info, 0, &records, &count, nullptr));
    EXPECT_EQ(records, nullptr);
}

// The program's field holds a primary language; resources carry full ids. The library has
// only US English, so a German program gets English pages, and a module with a German
// template gets German ones.
TEST_F(FrameTest, ThePagesLanguageIsTheResourceLanguageOfTheProgramsPrimaryLanguage) {
    Initialize();
    // 7 is the bare primary language id of German.
    LoadPages(u"EXSRV1", 7);
    EXPECT_EQ(m_records[0].wLangId, 1033);
    struct Case {
        HMODULE module;
        LCID program;
        LANGID page;
    } cases[] = {
        {m_library, 7, 1033},
        {m_library, 9, 1033},
        {m_library, 0x0809, 1033},
        {m_library, 0, 1033},
        {GetModuleHandle(nullptr), 7, 0x0407},
        {GetModuleHandle(nullptr), 0x0407, 0x0407},
        {GetModuleHandle(nullptr), 0x0C07, 0x0407},
        {GetModuleHandle(nullptr), 0x040C, 1033},
    };
    // The low 10 bits decide: 0x0C07 gives 7, which matches the test program's own 0x0407
    // resource, while 0x040C gives 0x0C, which finds no match and falls back to 1033. A program
    // language of 0 also ends at 1033, because the search never accepts a primary language of 0.
    for (const Case& c : cases)
        EXPECT_EQ(SelectSheetLanguage(c.module, c.program), c.page) << std::hex << c.program;
}

TEST_F(FrameTest, TheLibraryCarriesItsVersion) {
    const std::string path = std::string(kShare) + "VLADMIN.DLL";
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSize(path.c_str(), &handle);
    ASSERT_GT(size, 0u);
    std::vector<BYTE> block(size);
    ASSERT_TRUE(GetFileVersionInfo(path.c_str(), handle, size, block.data()));
    LPVOID value = nullptr;
    UINT length = 0;
    // In the block name, 0409 is US English and 04b0 is code page 1200, Unicode. The value
    // returned points into block, which must outlive its use.
    ASSERT_TRUE(
        VerQueryValue(block.data(), "\\StringFileInfo\\040904b0\\FileVersion", &value, &length));
    EXPECT_STREQ(static_cast<const char*>(value), "3, 0, 0, 1");
}

// The library is initialized but no page was loaded, so every entry here must cope without one,
// freeing included. The empty write list shows that Apply stored nothing.
TEST_F(FrameTest, EntriesForAWindowThatIsNoPageAnswerNothing) {
    Initialize();
    EXPECT_FALSE(m_extension->pfnApply(0, nullptr));
    EXPECT_FALSE(m_extension->pfnConfirm(0, nullptr));
    EXPECT_FALSE(m_extension->pfnHasHelp(0, nullptr));
    m_extension->pfnDoHelp(0, nullptr);
    m_extension->pfnFreePages(0);
    EXPECT_TRUE(g_store.writes.empty());
}

}  // namespace
}  // namespace vl::admin::testing

// The page base on its own: the section's round trip through the host functions and the values
// by position. The page here is the test's own, without a window.
#include "admin_host.h"

#include <admin_state.h>
#include <page_admin_ext.h>

#include <edk/packed_section.h>
#include <mapi/errors.h>
#include <mapi/memory.h>

#include <gtest/gtest.h>

#include <cstring>

namespace vl::admin::testing {
namespace {

// Exercises CPageAdminExt against an in-memory program: SetUp points four callbacks of m_host at
// the global g_store and registers them through StoreHostFunctions. A test usually seeds a section
// with StoreSettings, loads it, changes values by index and saves; the packed bytes and the
// new-section flag then land in g_store.writes, where Unpack takes them apart. A nonzero
// sizeResult, readResult or writeResult makes the matching callback fail. Saves are recorded but
// not put back into g_store.sections, so a later load sees the seeded bytes until the test changes
// them.
class PageBaseTest : public AdminHostTest {
protected:
    void SetUp() override {
        AdminHostTest::SetUp();
        m_host.pfnGetObjectDataSize = [](HWND, LPCWSTR name, ULONG* size) -> DWORD {
            if (g_store.sizeResult)
                return g_store.sizeResult;
            // A section the object does not hold is reported as size 0 with success, which
            // LoadData turns into S_FALSE instead of a failure.
            auto found = g_store.sections.find(name);
            *size = found == g_store.sections.end() ? 0 : static_cast<ULONG>(found->second.size());
            return 0;
        };
        m_host.pfnGetObjectData = [](HWND, LPCWSTR name, BYTE* data, ULONG size) -> DWORD {
            if (g_store.readResult)
                return g_store.readResult;
            // Copies as many bytes as the caller asks for, so the size must come from the size
            // callback for the same name.
            std::memcpy(data, g_store.sections[name].data(), size);
            return 0;
        };
        m_host.pfnSetObjectData = [](HWND, const BYTE* packed, ULONG size, BOOL flag) -> DWORD {
            // Recorded before the result is returned, so a write made to fail still adds an entry.
            g_store.writes.push_back({std::vector<BYTE>(packed, packed + size), flag});
            return g_store.writeResult;
        };
        m_host.pfnInvalidateData = [](HWND) -> DWORD {
            ++g_store.invalidations;
            return 0;
        };
        StoreHostFunctions(&m_host);
    }
    void TearDown() override {
        StoreHostFunctions(nullptr);
        AdminHostTest::TearDown();
    }
};

TEST_F(PageBaseTest, ValuesAreReadByPositionAndTypeOnly) {
    StoreSettings({.authorizerName = "Ann", .reminder = 14, .marker = true});
    CPageAdminExt page(129, 1, "VLDATA");
    ASSERT_EQ(page.LoadData(), S_OK);
    ASSERT_EQ(page.ValueCount(), 9u);
    EXPECT_STREQ(page.GetString(0), std::string(30, '1').c_str());
    EXPECT_STREQ(page.GetString(2), "Ann");
    EXPECT_EQ(page.GetLong(7), 14);
    EXPECT_EQ(page.GetBool(8), TRUE);
    // Another type, or beyond the values.
    EXPECT_EQ(page.GetLong(8), -1);
    // A mismatch reads as 0, the same as a stored FALSE, so the return value alone does not reveal
    // it.
    EXPECT_EQ(page.GetBool(7), 0);
    EXPECT_EQ(page.GetString(1), nullptr);
    EXPECT_EQ(page.GetString(9), nullptr);
    EXPECT_EQ(page.GetLong(99), -1);
    // The setters tell two cases apart: a wrong type at a valid index is E_FAIL, an index past the
    // nine values or a null text is E_INVALIDARG.
    EXPECT_EQ(page.SetLong(8, 1), E_FAIL);
    EXPECT_EQ(page.SetBool(7, 1), E_FAIL);
    EXPECT_EQ(page.SetString(9, "x"), E_INVALIDARG);
    EXPECT_EQ(page.SetString(2, nullptr), E_INVALIDARG);
}

TEST_F(PageBaseTest, AShorterTextKeepsItsRoomAndALongerOneTakesRoomFromTheArray) {
    StoreSettings({.authorizerName = "Annabel"});
    // Counted before the page exists and compared after the inner scope has destroyed it.
    const std::size_t buffers = mapi::LiveBufferCount();
    {
        CPageAdminExt page(129, 1, "VLDATA");
        ASSERT_EQ(page.LoadData(), S_OK);
        const char* room = page.GetString(2);
        ASSERT_EQ(page.SetString(2, "Ann"), S_OK);
        // Compares addresses, not text: "Annabel" occupies 8 bytes with its terminator, so "Ann"
        // fits in place, while "Annabel Lee-Smith" needs 18 and must move.
        EXPECT_EQ(page.GetString(2), room);
        EXPECT_STREQ(page.GetString(2), "Ann");
        ASSERT_EQ(page.SetString(2, "Annabel Lee-Smith"), S_OK);
        EXPECT_NE(page.GetString(2), room);
        EXPECT_STREQ(page.GetString(2), "Annabel Lee-Smith");
        ASSERT_EQ(page.SaveData(), S_OK);
        EXPECT_EQ(Unpack(g_store.writes.back().bytes)[2].text, "Annabel Lee-Smith");
    }
    // The new room was linked to the value array and went with it.
    EXPECT_EQ(mapi::LiveBufferCount(), buffers);
}

TEST_F(PageBaseTest, CreatePropsGivesIdentifierOneAndMarksThePageChanged) {
    CPageAdminExt page(129, 1, "VLDATA");
    SPropValue values[2] = {};
    // A bare type has identifier 0, so CreateProps makes it 0x00010003; the second value already
    // has 0x6801 and keeps it.
    values[0].ulPropTag = PT_LONG;
    values[0].Value.l = 5;
    values[1].ulPropTag = PROP_TAG(PT_BOOLEAN, 0x6801);
    values[1].Value.b = 1;
    EXPECT_EQ(page.CreateProps(0, values), E_INVALIDARG);
    EXPECT_EQ(page.CreateProps(2, nullptr), E_INVALIDARG);
    CPageAdminExt nameless(129, 1, nullptr);
    EXPECT_EQ(nameless.CreateProps(2, values), E_FAIL);
    ASSERT_EQ(page.CreateProps(2, values), S_OK);
    EXPECT_EQ(g_store.invalidations, 1);
    ASSERT_EQ(page.SaveData(), S_OK);
    auto written = Unpack(g_store.writes.back().bytes);
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0].tag, 0x00010003u);
    EXPECT_EQ(written[0].number, 5);
    EXPECT_EQ(written[1].tag, 0x6801000Bu);
    // Nothing was loaded before this save, so the page holds no section to replace.
    EXPECT_TRUE(g_store.writes.back().newSection);
}

// A section that could not be read is not a missing one: the values held stay, and only a
// section the object does not hold makes the next save a new one.
TEST_F(PageBaseTest, AFailedReadKeepsTheValuesAndTheSectionHeld) {
    StoreSettings({.reminder = 30});
    CPageAdminExt page(129, 1, "VLDATA");
    ASSERT_EQ(page.LoadData(), S_OK);
    for (DWORD* failure : {&g_store.sizeResult, &g_store.readResult}) {
        *failure = 5;
        EXPECT_EQ(page.LoadData(), E_FAIL);
        EXPECT_EQ(page.ValueCount(), 9u);
        EXPECT_EQ(page.GetLong(7), 30);
        *failure = 0;
    }
    // Both callbacks succeed for these four bytes, so the failure comes from unpacking them.
    g_store.sections[u"VLDATA"] = {1, 2, 3, 4};  // damaged
    EXPECT_TRUE(FAILED(page.LoadData()));
    EXPECT_EQ(page.GetLong(7), 30);
    ASSERT_EQ(page.SaveData(), S_OK);
    EXPECT_FALSE(g_store.writes.back().newSection);

    g_store.sections.clear();
    // S_FALSE is a success code that FAILED does not catch, so a caller must compare for it.
    EXPECT_EQ(page.LoadData(), S_FALSE);
    EXPECT_EQ(page.GetLong(7), 30);
    ASSERT_EQ(page.SaveData(), S_OK);
    EXPECT_TRUE(g_store.writes.back().newSection);
}

// The section held is given up only for one that was packed and written: a failed pack or
// write never makes the next save append a second section.
TEST_F(PageBaseTest, AFailedPackOrWriteKeepsTheSectionHeld) {
    StoreSettings({});
    CPageAdminExt page(129, 1, "VLDATA");
    ASSERT_EQ(page.LoadData(), S_OK);
    const std::vector<BYTE> loaded(page.PackedSection(), page.PackedSection() + page.PackedSize());

    g_store.writeResult = 5;
    EXPECT_EQ(page.SaveData(), E_FAIL);
    EXPECT_EQ(std::vector<BYTE>(page.PackedSection(), page.PackedSection() + page.PackedSize()),
              loaded);
    g_store.writeResult = 0;

    // A value the layout refuses: nothing reaches the program.
    SPropValue refused[1] = {};
    // The identifier is nonzero, so CreateProps accepts it; the refusal comes when SaveData packs
    // the value.
    refused[0].ulPropTag = 0xFFFF0003;
    ASSERT_EQ(page.CreateProps(1, refused), S_OK);
    // The failed write above is already in the list, so the check is against this count, not zero.
    const std::size_t writes = g_store.writes.size();
    EXPECT_TRUE(FAILED(page.SaveData()));
    EXPECT_EQ(g_store.writes.size(), writes);
    EXPECT_NE(page.PackedSection(), nullptr);

    // Loading again replaces the refused value with the stored nine, which can be packed.
    StoreSettings({});
    ASSERT_EQ(page.LoadData(), S_OK);
    ASSERT_EQ(page.SaveData(), S_OK);
    EXPECT_FALSE(g_store.writes.back().newSection);
    EXPECT_EQ(page.SaveData(), S_OK);
    EXPECT_FALSE(g_store.writes.back().newSection);
}

TEST_F(PageBaseTest, APageWithoutValuesOrProgramSavesNothing) {
    CPageAdminExt page(129, 1, "VLDATA");
    // Neither LoadData nor CreateProps has run, so there are no values to pack.
    EXPECT_EQ(page.SaveData(), E_FAIL);
    CPageAdminExt nameless(129, 1, nullptr);
    // Without a section name, loading and saving both succeed with nothing to do, unlike
    // CreateProps, which fails on such a page.
    EXPECT_EQ(nameless.LoadData(), S_OK);
    EXPECT_EQ(nameless.SaveData(), S_OK);
    StoreHostFunctions(nullptr);
    EXPECT_EQ(page.LoadData(), E_FAIL);
    EXPECT_TRUE(g_store.writes.empty());
}

}  // namespace
}  // namespace vl::admin::testing

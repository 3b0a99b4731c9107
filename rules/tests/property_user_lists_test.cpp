/*
 * Checks a table of thirty user lists that is kept in one INI file per server, with no language in
 * its name. The tests go through SetList and GetList in memory, and through WriteIni and ReadIni
 * on the file, mostly writing from one table and reading into a new one. ListOf and ExpectLists
 * compare all slots, so a slot that is not mentioned must be empty. KeysOf looks at a section
 * through the profile functions instead, independent of the class under test.
 */
#include "rules/property_user_lists.h"

#include "rules_world.h"

#include "win32/files.h"
#include "win32/profile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using vl::rules::testing::Entries;
using vl::rules::testing::Fill;
using vl::rules::testing::kSectionNames;
using Strings = std::vector<std::string>;

// The list starts out empty, so if GetList refuses the slot the caller compares against an empty
// list besides getting the failure.
Strings ListOf(const CPropertyUserLists& lists, int slot) {
    CStringList list;
    EXPECT_TRUE(lists.GetList(slot, list));
    return Entries(list);
}

void SetList(CPropertyUserLists& lists, int slot, const Strings& users) {
    CStringList list;
    for (const auto& user : users)
        list.AddTail(CString(user));
    ASSERT_TRUE(lists.SetList(slot, list));
}

void ExpectLists(const CPropertyUserLists& lists, const std::map<int, Strings>& expected) {
    for (int slot = 0; slot < 30; ++slot) {
        SCOPED_TRACE(kSectionNames[slot]);
        auto found = expected.find(slot);
        EXPECT_EQ(ListOf(lists, slot), found == expected.end() ? Strings{} : found->second);
    }
}

// Keys of a section as the profile functions list them.
Strings KeysOf(const std::string& file, const char* section) {
    // With a null key the profile function returns the key names one after another, each ended by
    // a zero. Stepping by length plus one finds them: User1 starts at offset 0 and User2 at 6. A
    // section without keys gives length 0 and no pass of the loop. Names beyond the buffer would
    // be cut off.
    char buffer[4096];
    DWORD length =
        GetPrivateProfileString(section, nullptr, "", buffer, sizeof buffer, file.c_str());
    Strings keys;
    for (const char* key = buffer; key < buffer + length; key += std::strlen(key) + 1)
        keys.emplace_back(key);
    return keys;
}

class PropertyUserLists : public vl::rules::testing::RulesWorld {
protected:
    const std::string m_file = InProductFolder("UserLists.INI");
};

TEST_F(PropertyUserLists, AccessorsRefuseIndexesOutsideTheSlotsAndChangeNothing) {
    CPropertyUserLists lists;
    SetList(lists, 29, {"/o=Acme/cn=boss"});
    // The first index on either side of the valid range 0 to 29; slot 29 is filled so that a
    // clamped 30 would overwrite it.
    for (int index : {-1, 30}) {
        SCOPED_TRACE(index);
        CStringList list;
        Fill(list, {"keep"});
        EXPECT_FALSE(lists.GetList(index, list));
        EXPECT_EQ(Entries(list), Strings{"keep"});
        EXPECT_FALSE(lists.SetList(index, list));
    }
    ExpectLists(lists, {{29, {"/o=Acme/cn=boss"}}});
}

TEST_F(PropertyUserLists, SetListDropsEmptyEntriesAndGetListReplacesTheCallersList) {
    CPropertyUserLists lists;
    CStringList list;
    // The empty entry is in the middle, so the users after it must move up and be numbered without
    // a gap.
    Fill(list, {"/o=Acme/cn=ann", "", "/o=Acme/cn=bob"});
    ASSERT_TRUE(lists.SetList(7, list));
    Fill(list, {"old"});
    ASSERT_TRUE(lists.GetList(7, list));
    EXPECT_EQ(Entries(list), (Strings{"/o=Acme/cn=ann", "/o=Acme/cn=bob"}));
    // One user replaces two; the second must not survive.
    SetList(lists, 7, {"/o=Acme/cn=cy"});
    EXPECT_EQ(ListOf(lists, 7), Strings{"/o=Acme/cn=cy"});
}

TEST_F(PropertyUserLists, WritesNumberedUsersAndAnEmptySectionForEverySlotWithoutUsers) {
    CPropertyUserLists lists;
    SetList(lists, 0,
            {"/o=Acme/ou=East/cn=Recipients/cn=ann", "/o=Acme/ou=East/cn=Recipients/cn=bob"});
    SetList(lists, 28, {"/o=Acme/ou=East/cn=Recipients/cn=hr"});
    ASSERT_TRUE(lists.WriteIni("EXSRV1", false));

    std::map<int, std::string> bodies = {
        {0,
         "User1=/o=Acme/ou=East/cn=Recipients/cn=ann\r\n"
         "User2=/o=Acme/ou=East/cn=Recipients/cn=bob\r\n"},
        {28, "User1=/o=Acme/ou=East/cn=Recipients/cn=hr\r\n"},
    };
    std::string expected;
    // Looking up a slot that has no body inserts an empty string, so such a slot adds its header
    // alone. Unlike the rules, no key is written for an empty list.
    for (int slot = 0; slot < 30; ++slot)
        expected += "[" + std::string(kSectionNames[slot]) + "]\r\n" + bodies[slot];
    EXPECT_EQ(FileBytes(m_file), expected);
}

TEST_F(PropertyUserLists, ListsRoundTripThroughTheShareFile) {
    // One entry has a letter outside ASCII and one has blanks at both ends, which a plain profile
    // read would strip.
    const std::map<int, Strings> written = {
        {0, {"/o=Acme/ou=East/cn=Recipients/cn=ann"}},
        {13, {"SMTP:jörg@acme.example", "/o=Acme/ou=East/cn=Recipients/cn=bob", " padded "}},
        {29, {"/o=Acme/ou=West/cn=Recipients/cn=cy"}},
    };
    CPropertyUserLists lists;
    for (const auto& [slot, users] : written)
        SetList(lists, slot, users);
    ASSERT_TRUE(lists.WriteIni("EXSRV1", false));

    CPropertyUserLists read;
    EXPECT_TRUE(read.ReadIni("exsrv1", false));
    ExpectLists(read, written);
}

TEST_F(PropertyUserLists, ShrinkingToNoUsersLeavesTheSectionWithoutKeys) {
    // The section is spelled in lower case and has a key that is no user. An empty table must
    // clear it all, not just the numbered users.
    PutFile(m_file, "[address]\r\nUser1=a\r\nUser2=b\r\nUser3=c\r\nComment=old\r\n");
    CPropertyUserLists lists;
    ASSERT_TRUE(lists.WriteIni("EXSRV1", false));
    std::string text = FileBytes(m_file);
    // The next header follows at once, so the old keys are gone and the name now has the table's
    // own spelling.
    EXPECT_EQ(text.rfind("[Address]\r\n[City]\r\n", 0), 0u) << text;
    EXPECT_TRUE(KeysOf(m_file, "Address").empty());
}

TEST_F(PropertyUserLists, ReadsHandWrittenSectionsWithoutRegardToCaseOrQuotes) {
    PutFile(m_file,
            "[DEPARTMENT]\r\n user1 = \"/o=Acme/cn=ann\" \r\nUSER2='/o=Acme/cn=bob'\r\n"
            "[pager]\r\nUser1=/o=Acme/cn=cy\r\nUser3=/o=Acme/cn=dan\r\n"
            "[Custom 10]\r\nUser2=/o=Acme/cn=eve\r\n");
    CPropertyUserLists lists;
    // The flag makes the path itself the first argument, although it is the same file that the
    // server name would lead to.
    EXPECT_TRUE(lists.ReadIni(m_file, true));
    // A missing User2 ends the pager's list; without User1 there is no list at all.
    ExpectLists(lists, {{7, {"/o=Acme/cn=ann", "/o=Acme/cn=bob"}}, {17, {"/o=Acme/cn=cy"}}});
}

TEST_F(PropertyUserLists, AnEntryLongerThan1023CharactersReadsBackCut) {
    CPropertyUserLists lists;
    // The second entry shows that reading goes on after a cut one.
    SetList(lists, 2, {std::string(1100, 'u'), "next"});
    ASSERT_TRUE(lists.WriteIni("EXSRV1", false));
    CPropertyUserLists read;
    ASSERT_TRUE(read.ReadIni("EXSRV1", false));
    EXPECT_EQ(ListOf(read, 2), (Strings{std::string(1023, 'u'), "next"}));
}

TEST_F(PropertyUserLists, AMissingFileReadsAsEmptyListsAndReplacesWhatTheTableHeld) {
    CPropertyUserLists lists;
    SetList(lists, 4, {"/o=Acme/cn=ann"});
    // A missing file counts as success with thirty empty lists, so the user set above must be
    // gone.
    EXPECT_TRUE(lists.ReadIni("EXSRV1", false));
    ExpectLists(lists, {});
}

TEST_F(PropertyUserLists, ReadingAgainReplacesTheListsInsteadOfAddingEntries) {
    PutFile(m_file, "[Title]\r\nUser1=/o=Acme/cn=ann\r\nUser2=/o=Acme/cn=bob\r\n");
    CPropertyUserLists lists;
    ASSERT_TRUE(lists.ReadIni("EXSRV1", false));
    // Appending would give four entries here instead of two.
    ASSERT_TRUE(lists.ReadIni("EXSRV1", false));
    ExpectLists(lists, {{5, {"/o=Acme/cn=ann", "/o=Acme/cn=bob"}}});
}

TEST_F(PropertyUserLists, WithTheFullPathFlagTheFirstArgumentIsTheFile) {
    ASSERT_TRUE(CreateDirectory("C:\\Forms", nullptr));
    const std::string file = "C:\\Forms\\UserLists.INI";
    CPropertyUserLists lists;
    SetList(lists, 11, {"/o=Acme/cn=ann"});
    EXPECT_TRUE(lists.WriteIni(file, true));
    // The product folder must stay empty, since the file has the same name there and a write to
    // the wrong place would otherwise go unnoticed.
    EXPECT_TRUE(FilesIn(vl::rules::testing::kProductFolder).empty());
    CPropertyUserLists read;
    EXPECT_TRUE(read.ReadIni(file, true));
    ExpectLists(read, {{11, {"/o=Acme/cn=ann"}}});
}

}  // namespace

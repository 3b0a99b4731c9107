/*
 * Checks a table of thirty input rules, each a type, a list of items and a mask, through its
 * accessors and through WriteIni and ReadIni. Most round trips fill one CPropertyRules, write it
 * to an INI file and read that file into a second, new table, so that nothing left in memory can
 * hide a loss. Other tests put text into the file by hand and read that. RuleOf turns a slot into
 * a plain value, and ExpectRules compares the whole table, so a slot that a test does not mention
 * must come back as the default rule.
 */
#include "rules/property_rules.h"

#include "rules_world.h"

#include "win32/errors.h"
#include "win32/files.h"
#include "win32/profile.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

using vl::rules::testing::Entries;
using vl::rules::testing::Fill;
using vl::rules::testing::kSectionNames;
using Strings = std::vector<std::string>;

// A slot's contents as plain values that compare in one step. The default, type 0 with no items
// and an empty mask, is also what an unused slot must hold, which is why ExpectRules can fall back
// on Rule{}.
struct Rule {
    int type = 0;
    Strings items;
    std::string mask;
    bool operator==(const Rule&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it in failure messages; without it a
// mismatch would print as raw bytes.
void PrintTo(const Rule& rule, std::ostream* out) {
    *out << "{type " << rule.type << ", mask \"" << rule.mask << "\", items";
    for (const auto& item : rule.items)
        *out << " \"" << item << "\"";
    *out << "}";
}

// Uses EXPECT_TRUE because the ASSERT macros return without a value and so compile only in void
// functions.
Rule RuleOf(const CPropertyRules& rules, int slot) {
    Rule rule;
    CStringList items;
    CString mask;
    EXPECT_TRUE(rules.GetRule(slot, rule.type, items, mask));
    rule.items = Entries(items);
    rule.mask = mask;
    return rule;
}

// A failed ASSERT_TRUE leaves only this helper, so the calling test still runs on. Empty strings
// in rule.items are dropped by the table, so a rule that has to compare equal later must not hold
// them.
void SetRule(CPropertyRules& rules, int slot, const Rule& rule) {
    CStringList items;
    for (const auto& item : rule.items)
        items.AddTail(CString(item));
    ASSERT_TRUE(rules.SetRule(slot, rule.type, items, CString(rule.mask)));
}

// Every slot holds the expected rule, the default one where none is given.
void ExpectRules(const CPropertyRules& rules, const std::map<int, Rule>& expected) {
    for (int slot = 0; slot < 30; ++slot) {
        // The comparison below is the same source line for thirty slots; the trace tells which
        // section failed.
        SCOPED_TRACE(kSectionNames[slot]);
        auto found = expected.find(slot);
        EXPECT_EQ(RuleOf(rules, slot), found == expected.end() ? Rule{} : found->second);
    }
}

class PropertyRules : public vl::rules::testing::RulesWorld {
protected:
    // With server EXSRV1, language ENGLISH and no full path flag, the table must arrive at this
    // same path. The fixture does not create the file.
    const std::string m_english = InProductFolder("ENGLISH.INI");
};

TEST_F(PropertyRules, AccessorsRefuseIndexesOutsideTheSlotsAndChangeNothing) {
    CPropertyRules rules;
    // Slots 0 and 29 are the two ends of the range. They are filled so that an index of -1 or 30
    // that was clamped to the nearest slot would show as a changed rule.
    SetRule(rules, 0, {3, {"first"}, "#"});
    SetRule(rules, 29, {1, {"last"}, "@"});
    for (int index : {-1, 30, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(index);
        // No call here stores 77, so it reveals a refused call that still writes to its output.
        // The list and the mask start with "keep" for the same reason.
        int type = 77;
        CStringList items;
        Fill(items, {"keep"});
        CString mask = "keep";
        EXPECT_FALSE(rules.GetRule(index, type, items, mask));
        EXPECT_FALSE(rules.GetType(index, type));
        EXPECT_EQ(type, 77);
        EXPECT_EQ(Entries(items), Strings{"keep"});
        EXPECT_EQ(mask, "keep");
        EXPECT_FALSE(rules.SetRule(index, 4, items, "x"));
        EXPECT_FALSE(rules.SetType(index, 4));
    }
    ExpectRules(rules, {{0, {3, {"first"}, "#"}}, {29, {1, {"last"}, "@"}}});
}

TEST_F(PropertyRules, SetRuleDropsEmptyItemsAndGetRuleReplacesTheCallersList) {
    CPropertyRules rules;
    CStringList items;
    // The empty entry stands between two others, so dropping it has to close the gap: "a", "", "b"
    // becomes "a", "b". A gap would cut the list short in the file, where the first empty item
    // ends it.
    Fill(items, {"a", "", "b"});
    ASSERT_TRUE(rules.SetRule(5, 2, items, "##"));

    int type = 0;
    CString mask;
    Fill(items, {"old", "older"});
    ASSERT_TRUE(rules.GetRule(5, type, items, mask));
    EXPECT_EQ(type, 2);
    EXPECT_EQ(mask, "##");
    EXPECT_EQ(Entries(items), (Strings{"a", "b"}));

    // A later rule replaces the items rather than adding to them.
    Fill(items, {"c"});
    ASSERT_TRUE(rules.SetRule(5, 4, items, ""));
    EXPECT_EQ(RuleOf(rules, 5), (Rule{4, {"c"}, ""}));
}

TEST_F(PropertyRules, SetTypeChangesOnlyTheType) {
    CPropertyRules rules;
    SetRule(rules, 3, {3, {"10115", "80331"}, "#####"});
    // Zero is also the type of an unused slot; setting it must not clear the items and the mask.
    ASSERT_TRUE(rules.SetType(3, 0));
    // Starting at -1 shows that GetType really stores the zero.
    int type = -1;
    ASSERT_TRUE(rules.GetType(3, type));
    EXPECT_EQ(type, 0);
    EXPECT_EQ(RuleOf(rules, 3), (Rule{0, {"10115", "80331"}, "#####"}));
}

TEST_F(PropertyRules, EveryInputTypeRoundTripsThroughTheLanguageFile) {
    // Items stand beside type 1 and a mask beside type 2, and types -1 and 7 are included, so
    // neither the type's value nor its kind may filter what is stored. Slots left out have to read
    // back as defaults.
    const std::map<int, Rule> written = {
        {1, {1, {}, "@@@@@@@@"}},
        {3, {1, {}, "#####-####"}},
        {4, {4, {"Germany", "France", "United States"}, ""}},
        {5, {2, {"Sales", "Support"}, ""}},
        {6, {-1, {}, ""}},  // no entry control, but kept as it stands
        {7, {7, {}, ""}},
        {10, {3, {"(555) 123-4567", "(555) 765-4321"}, "(###) ###-####"}},
        {12, {3, {"#12"}, "\\#@##"}},
        // Values whose blanks or quotes the profile reader would otherwise drop.
        {18, {2, {"  indented", "trailing  ", "\"quoted\"", "'single'", " "}, " ## "}},
        {27, {4, {"Grüße", "Ja", "Nein"}, "@@@@"}},
        {28,
         {1,
          {"/o=Acme/ou=East/cn=Recipients/cn=jdoe", "/o=Acme/ou=East/cn=Recipients/cn=ann"},
          ""}},
        {29, {3, {}, "carried"}},
    };
    CPropertyRules rules;
    for (const auto& [slot, rule] : written)
        SetRule(rules, slot, rule);
    EXPECT_TRUE(rules.WriteIni("EXSRV1", "English", false));
    ASSERT_TRUE(Exists(m_english));

    // A new table, as the form and the administrator extension read; names without regard to case.
    CPropertyRules read;
    EXPECT_TRUE(read.ReadIni("exsrv1", "ENGLISH", false));
    ExpectRules(read, written);
}

TEST_F(PropertyRules, WritesEachSectionWithTypeMaskAndNumberedItems) {
    CPropertyRules rules;
    // The slots are filled as 5, 3, 28, 18, while the file must list its sections in slot order.
    SetRule(rules, 5, {2, {"Sales", "Support"}, ""});
    SetRule(rules, 3, {1, {}, "#####"});
    SetRule(rules, 28, {1, {"/o=Acme/cn=jdoe"}, ""});
    SetRule(rules, 18, {2, {" Blue"}, ""});
    ASSERT_TRUE(rules.WriteIni("EXSRV1", "ENGLISH", false));

    // Only the item with a leading blank gets quotes, because the profile functions strip blanks
    // around a value. The Mask key is written even when it is empty.
    std::map<int, std::string> bodies = {
        {3, "Type=1\r\nMask=#####\r\n"},
        {5, "Type=2\r\nMask=\r\nItem1=Sales\r\nItem2=Support\r\n"},
        {18, "Type=2\r\nMask=\r\nItem1=\" Blue\"\r\n"},
        {28, "Type=1\r\nMask=\r\nItem1=/o=Acme/cn=jdoe\r\n"},
    };
    std::string expected;
    // A slot without a rule still gets its section: slot 0 gives "[Address]", "Type=0" and
    // "Mask=". Comparing bytes also fixes the line ends and the absence of blank lines between
    // sections.
    for (int slot = 0; slot < 30; ++slot) {
        auto body = bodies.find(slot);
        expected += "[" + std::string(kSectionNames[slot]) + "]\r\n" +
                    (body == bodies.end() ? "Type=0\r\nMask=\r\n" : body->second);
    }
    EXPECT_EQ(FileBytes(m_english), expected);
}

TEST_F(PropertyRules, RewritingKeepsTheTextSectionsAndLeavesNoStaleItems) {
    // The old file holds a title section in other case with two items too many and a foreign key,
    // and the address section twice in different spellings. All of that belongs to the table and
    // must be replaced; the first two sections do not.
    PutFile(m_english,
            "[FORM]\r\nCaption=Request\r\n[REPLY MESSAGE]\r\nSubject=Your request\r\n"
            "[title]\r\nType=4\r\nMask=\r\nItem1=A\r\nItem2=B\r\nItem3=C\r\nNote=old\r\n"
            "[Address]\r\nType=1\r\nMask=###\r\n[ADDRESS]\r\nType=9\r\n");
    CPropertyRules rules;
    SetRule(rules, 5, {4, {"A"}, ""});
    ASSERT_TRUE(rules.WriteIni("EXSRV1", "English", false));

    std::string text = FileBytes(m_english);
    // rfind with position 0 tests only the start of the text, so 0 means that the file still
    // begins with these sections.
    EXPECT_EQ(
        text.rfind("[FORM]\r\nCaption=Request\r\n[REPLY MESSAGE]\r\nSubject=Your request\r\n", 0),
        0u)
        << text;
    // The next section header follows Item1 directly, which proves that Item2, Item3 and Note are
    // gone.
    EXPECT_NE(text.find("[Title]\r\nType=4\r\nMask=\r\nItem1=A\r\n[Company]\r\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("[title]"), std::string::npos) << text;
    // Equal first and last positions rule out a second copy of the header.
    EXPECT_EQ(text.find("[Address]"), text.rfind("[Address]")) << text;
    EXPECT_EQ(text.find("[ADDRESS]"), std::string::npos) << text;

    CPropertyRules read;
    ASSERT_TRUE(read.ReadIni("EXSRV1", "English", false));
    ExpectRules(read, {{5, {4, {"A"}, ""}}});
}

TEST_F(PropertyRules, ReadsHandWrittenSectionsWithoutRegardToCaseOrQuotes) {
    // Blanks around keys and values and one pair of quotes of either kind are dropped. A type is
    // read up to the first character that is no part of a number: "2 ; edited by hand" gives 2,
    // "-1" stays negative and "abc" gives 0, so the city slot equals the default. A missing Mask
    // reads as empty.
    PutFile(
        m_english,
        "[tItLe]\r\n  TYPE = 3 \r\nmask=\"(###) ###\"\r\nITEM1='Sales'\r\nitem2 = \"Support\" \r\n"
        "[MANAGER]\r\ntype=1\r\nItem1=/o=Acme/cn=jdoe\r\n"
        "[city]\r\nType=abc\r\nMask=\r\n"
        "[Custom 1]\r\nType=-1\r\n"
        "[custom 10]\r\nType=2 ; edited by hand\r\nMask=x\r\n");
    CPropertyRules rules;
    EXPECT_TRUE(rules.ReadIni("EXSRV1", "english", false));
    ExpectRules(rules, {
                           {5, {3, {"Sales", "Support"}, "(###) ###"}},
                           {28, {1, {"/o=Acme/cn=jdoe"}, ""}},
                           {18, {-1, {}, ""}},
                           {27, {2, {}, "x"}},
                       });
}

TEST_F(PropertyRules, AnEmptyOrMissingItemEndsTheList) {
    // The number in the key decides, not the order of the lines: Item2=b before Item1=a gives a,
    // b. With Item1 and Item3 alone the list stops at the missing Item2, so c is not read. A
    // quoted empty value ends the list like an empty one.
    struct Case {
        const char* keys;
        Strings items;
    } cases[] = {
        {"Item1=a\r\nItem2=\r\nItem3=c\r\n", {"a"}},
        {"Item1=a\r\nItem3=c\r\n", {"a"}},
        {"Item2=b\r\n", {}},
        {"Item1=\"\"\r\nItem2=b\r\n", {}},
        {"Item2=b\r\nItem1=a\r\n", {"a", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        PutFile(m_english, std::string("[Country]\r\nType=4\r\n") + c.keys);
        CPropertyRules rules;
        ASSERT_TRUE(rules.ReadIni("EXSRV1", "ENGLISH", false));
        EXPECT_EQ(RuleOf(rules, 4), (Rule{4, c.items, ""}));
    }
}

TEST_F(PropertyRules, ValuesLongerThan1023CharactersReadBackCut) {
    CPropertyRules rules;
    // The item after the long one shows that a cut value does not end the list.
    SetRule(rules, 9, {3, {std::string(1100, 'x'), "short"}, std::string(1500, '#')});
    ASSERT_TRUE(rules.WriteIni("EXSRV1", "ENGLISH", false));
    // The file holds all 1500 characters, so the cut to 1023 happens on reading. Writing a table
    // back after such a read would store the shortened values.
    EXPECT_NE(FileBytes(m_english).find("Mask=" + std::string(1500, '#') + "\r\n"),
              std::string::npos);

    CPropertyRules read;
    ASSERT_TRUE(read.ReadIni("EXSRV1", "ENGLISH", false));
    EXPECT_EQ(RuleOf(read, 9),
              (Rule{3, {std::string(1023, 'x'), "short"}, std::string(1023, '#')}));
}

TEST_F(PropertyRules, AFileThatCannotBeReadGivesTheDefaultsInEverySlot) {
    struct Case {
        const char* name;
        bool unreachable;
    } cases[] = {{"missing file", false}, {"unreachable server", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file exists in both cases and has a rule for Title. That rule would turn up if the
        // language were ignored in the first case or the fault had no effect in the second.
        PutFile(m_english, "[Title]\r\nType=2\r\nItem1=Sales\r\n");
        CPropertyRules rules;
        // This rule must vanish: a failed read resets the table instead of leaving its old
        // contents.
        SetRule(rules, 0, {4, {"kept?"}, "#"});
        if (c.unreachable)
            AddFault("Reach", ERROR_BAD_NETPATH, std::nullopt, vl::world::FaultWhen::Always, 1,
                     "EXSRV1");
        // The result is true even though nothing was read, so a caller cannot tell a missing file
        // from one full of defaults.
        EXPECT_TRUE(rules.ReadIni("EXSRV1", c.unreachable ? "ENGLISH" : "GERMAN", false));
        ExpectRules(rules, {});
        ClearFaults();
    }
}

TEST_F(PropertyRules, ReadingAgainReplacesTheRulesInsteadOfAddingItems) {
    PutFile(m_english, "[Title]\r\nType=2\r\nMask=\r\nItem1=Sales\r\nItem2=Support\r\n");
    CPropertyRules rules;
    ASSERT_TRUE(rules.ReadIni("EXSRV1", "ENGLISH", false));
    // If reading appended, the slot would now hold Sales, Support, Sales, Support.
    ASSERT_TRUE(rules.ReadIni("EXSRV1", "ENGLISH", false));
    ExpectRules(rules, {{5, {2, {"Sales", "Support"}, ""}}});
}

TEST_F(PropertyRules, WithTheFullPathFlagTheFirstArgumentIsTheFile) {
    ASSERT_TRUE(CreateDirectory("C:\\Forms", nullptr));
    const std::string file = "C:\\Forms\\FRENCH.INI";
    CPropertyRules rules;
    SetRule(rules, 16, {3, {"06 12 34 56 78"}, "## ## ## ## ##"});
    EXPECT_TRUE(rules.WriteIni(file, "", true));
    EXPECT_TRUE(Exists(file));
    // A file here would mean that the flag was ignored and the path was built from server and
    // language.
    EXPECT_TRUE(FilesIn(vl::rules::testing::kProductFolder).empty());

    // The language argument is not used with the flag.
    CPropertyRules read;
    EXPECT_TRUE(read.ReadIni(file, "GERMAN", true));
    ExpectRules(read, {{16, {3, {"06 12 34 56 78"}, "## ## ## ## ##"}}});
}

TEST_F(PropertyRules, AFileNamedWithoutAFolderIsInTheWindowsFolder) {
    CPropertyRules rules;
    SetRule(rules, 0, {1, {}, "@@@"});
    // The Windows profile functions take a name without a folder as a file in the Windows folder,
    // and the table has to follow them when writing as well as when reading.
    EXPECT_TRUE(rules.WriteIni("Rules.ini", "", true));
    EXPECT_TRUE(Exists("C:\\WINNT\\Rules.ini"));
    // A name with .TMP would be a working copy left behind by the write.
    for (const auto& name : FilesIn("C:\\WINNT\\"))
        EXPECT_EQ(name.find(".TMP"), std::string::npos) << name;
    CPropertyRules read;
    EXPECT_TRUE(read.ReadIni("Rules.ini", "", true));
    ExpectRules(read, {{0, {1, {}, "@@@"}}});
}

}  // namespace

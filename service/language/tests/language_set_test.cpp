/*
 * These tests pin how a CLanguageSet maps language names and primary identifiers to indexes 0 to
 * 47, and how it loads, keeps and finds the text tables of those languages. The first tests need
 * no files; the fixture tests write .INI files into the product folder, load them with
 * LoadLanguage and look the tables up by name, identifier or position. LoadLikeTheService loads
 * the indexes in ascending order and calls EnsureEnglish last. The English table has two roles: it
 * is a language of its own, and it answers for a known language that has no table.
 */
#include "language/language_set.h"

#include "language_world.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using vl::language::testing::kProductFolder;
using LanguageSetTest = vl::language::testing::LanguageWorldTest;

// The position of an entry in kLanguages is the language index, so the order is part of what the
// tests check. The id is not unique: CROATIAN and SERBIAN both have 26.
struct LanguageCase {
    const char* name;
    DWORD id;
};

// Sorted by name, not by id. The tests below use some positions as bare numbers: 8 is CROATIAN, 12
// ENGLISH, 17 FRENCH and 18 GERMAN. A new name in the middle would shift them.
constexpr LanguageCase kLanguages[] = {
    {"AFRIKAANS", 54},  {"ALBANIAN", 28},   {"ARABIC", 1},      {"BASQUE", 45},
    {"BELARUSIAN", 35}, {"BULGARIAN", 2},   {"CATALAN", 3},     {"CHINESE", 4},
    {"CROATIAN", 26},   {"CZECH", 5},       {"DANISH", 6},      {"DUTCH", 19},
    {"ENGLISH", 9},     {"ESTONIAN", 37},   {"FAEROESE", 56},   {"FARSI", 41},
    {"FINNISH", 11},    {"FRENCH", 12},     {"GERMAN", 7},      {"GREEK", 8},
    {"HEBREW", 13},     {"HINDI", 57},      {"HUNGARIAN", 14},  {"ICELANDIC", 15},
    {"INDONESIAN", 33}, {"ITALIAN", 16},    {"JAPANESE", 17},   {"KOREAN", 18},
    {"LATVIAN", 38},    {"LITHUANIAN", 39}, {"MACEDONIAN", 47}, {"MALAY", 62},
    {"NEUTRAL", 0},     {"NORWEGIAN", 20},  {"POLISH", 21},     {"PORTUGUESE", 22},
    {"ROMANIAN", 24},   {"RUSSIAN", 25},    {"SERBIAN", 26},    {"SLOVAK", 27},
    {"SLOVENIAN", 36},  {"SPANISH", 10},    {"SWAHILI", 65},    {"SWEDISH", 29},
    {"THAI", 30},       {"TURKISH", 31},    {"UKRAINIAN", 34},  {"VIETNAMESE", 42},
};

// The language index that an identifier gives: the first name with it, ENGLISH for 0.
std::map<DWORD, int> ExpectedIndexOfId() {
    // The entry for 0 must go in first, because emplace leaves an existing key alone. NEUTRAL
    // (index 32, id 0) therefore cannot displace ENGLISH, just as SERBIAN (38) cannot displace
    // CROATIAN (8) at 26.
    std::map<DWORD, int> expected{{0, 12}};
    for (int i = 0; i < 48; ++i)
        expected.emplace(kLanguages[i].id, i);
    return expected;
}

TEST(LanguageSet, NamesAreTheFortyEightInTheirOrder) {
    // The loops run to a literal 48, so a shorter table would be read past its end.
    static_assert(std::size(kLanguages) == 48);
    CLanguageSet set;
    EXPECT_EQ(set.GetLanguageCount(), 48);
    // A new set knows all the names but holds no tables; the two counts are independent.
    EXPECT_EQ(set.GetStringsCount(), 0);
    for (int i = 0; i < 48; ++i) {
        EXPECT_EQ(set.NameOf(i), kLanguages[i].name) << i;
        EXPECT_EQ(set.IndexOfName(kLanguages[i].name), i) << kLanguages[i].name;
    }
    EXPECT_EQ(set.IndexOfName("ENGLISH"), 12);
}

TEST(LanguageSet, NamesOutsideTheTableGiveNoIndexAndNoName) {
    CLanguageSet set;
    // A name matches only as a whole and in upper case: a trailing blank or a file extension makes
    // it unknown.
    for (const char* name : {"english", "English", "GERMAN ", "", "KLINGON", "ENGLISH.INI"})
        EXPECT_EQ(set.IndexOfName(name), -1) << '"' << name << '"';
    // IndexOfName gives -1 for an unknown name, so NameOf has to accept that value; 48 is the
    // first index past the end.
    for (int index : {-1, 48, 1 << 20})
        EXPECT_EQ(set.NameOf(index), "") << index;
}

TEST(LanguageSet, EveryPrimaryIdentifierGivesItsFirstLanguageOrNone) {
    CLanguageSet set;
    std::map<DWORD, int> expected = ExpectedIndexOfId();
    // A primary identifier is the low 10 bits of a Windows language identifier, so 0 to 0x3FF
    // covers every possible one.
    for (DWORD id = 0; id < 0x400; ++id) {
        auto found = expected.find(id);
        EXPECT_EQ(set.IndexOfLanguageId(id), found == expected.end() ? -1 : found->second)
            << "id " << id;
    }
}

TEST(LanguageSet, IdentifierEdgeCases) {
    struct Case {
        DWORD id;
        int index;
        const char* why;
    };
    // The test for zero looks at the low 16 bits, but the match with the table takes the whole
    // value. So 0x10000 gives ENGLISH, while 0x10009 is not cut down to 9 and gives nothing. 0x409
    // is 9 with a sublanguage of 1 above the low 10 bits.
    const Case cases[] = {
        {0, 12, "unknown host language is ENGLISH, not NEUTRAL"},
        {26, 8, "CROATIAN and SERBIAN share 26; CROATIAN comes first"},
        {9, 12, "ENGLISH"},
        {7, 18, "GERMAN"},
        {0x409, -1, "a full language identifier is not a primary one"},
        {0x407, -1, "a full German identifier"},
        {0x10000, 12, "low 16 bits zero"},
        {0x10009, -1, "high bits are not dropped"},
        {0xFFFFFFFF, -1, "all bits"},
    };
    CLanguageSet set;
    for (const Case& c : cases)
        EXPECT_EQ(set.IndexOfLanguageId(c.id), c.index) << c.why;
}

TEST(LanguageSet, EnsureEnglishAddsOneDefaultTableOnlyOnce) {
    CLanguageSet set;
    EXPECT_EQ(set.GetEnglishStrings(), nullptr);
    set.EnsureEnglish();
    set.EnsureEnglish();
    ASSERT_EQ(set.GetStringsCount(), 1);
    const CLanguageStrings* english = set.GetEnglishStrings();
    ASSERT_NE(english, nullptr);
    EXPECT_EQ(english->GetLanguageIndex(), 12);
    // Entry 5 is the text of SendButton, the sample entry in most tests here.
    EXPECT_EQ(english->GetText(5), "Send");
    EXPECT_EQ(set.GetStringsLanguageName(0), "ENGLISH");
}

// Without an English table there is nothing to fall back on, so even a known name or identifier
// gives a null pointer.
TEST(LanguageSet, WithoutTablesEveryLookupGivesNone) {
    CLanguageSet set;
    EXPECT_EQ(set.GetStringsByName("ENGLISH"), nullptr);
    EXPECT_EQ(set.GetStringsByName("GERMAN"), nullptr);
    EXPECT_EQ(set.GetStringsByLanguageId(9), nullptr);
    EXPECT_EQ(set.GetStringsByLanguageId(0), nullptr);
    EXPECT_EQ(set.GetStringsLanguageName(0), "");
    EXPECT_EQ(set.GetStringsLanguageName(-1), "");
}

TEST_F(LanguageSetTest, LoadLanguageKeepsATableOnlyForAnExistingFile) {
    PutFile(InProduct("GERMAN.INI"), CompleteFile("GERMAN"));
    CLanguageSet set;
    // An empty result does not tell a missing file from a complete one: FRENCH and GERMAN both
    // return "" here. Only the number of tables shows which of them was loaded.
    EXPECT_EQ(set.LoadLanguage(kProductFolder, 17, App()), "");  // FRENCH: no file
    EXPECT_EQ(set.GetStringsCount(), 0);
    EXPECT_EQ(set.LoadLanguage(kProductFolder, 18, App()), "");
    ASSERT_EQ(set.GetStringsCount(), 1);
    EXPECT_EQ(set.GetStringsLanguageName(0), "GERMAN");
    const CLanguageStrings* german = set.GetStringsByName("GERMAN");
    ASSERT_NE(german, nullptr);
    EXPECT_EQ(german->GetLanguageIndex(), 18);
    EXPECT_EQ(german->GetText(5), "GERMAN:SendButton");
    EXPECT_EQ(german->GetMissingReport(), "");
}

TEST_F(LanguageSetTest, LoadLanguageReturnsTheReportOfAnIncompleteFile) {
    // SendButton has no value and so counts as missing, CancelButton has one, and the other 72
    // entries have no line at all.
    PutFile(InProduct("GERMAN.INI"), "[FORM]\r\nSendButton=\r\nCancelButton=Abbrechen\r\n");
    CLanguageSet set;
    CString report = set.LoadLanguage(kProductFolder, 18, App());
    // A result of 0 means that the report begins with this text. UserFormDisplay is entry 0, so it
    // is the first one listed.
    EXPECT_EQ(report.Find("Could not locate the following string entries in "
                          "\\\\EXSRV1\\ADD-INS\\VLADMIN\\i386\\GERMAN.INI:\n\nFORM: "
                          "UserFormDisplay\n"),
              0);
    EXPECT_NE(report.Find("\nFORM: SendButton\n"), -1);
    EXPECT_EQ(report.Find("CancelButton"), -1);
    const CLanguageStrings* german = set.GetStringsByName("GERMAN");
    ASSERT_NE(german, nullptr);
    EXPECT_EQ(german->GetText(5), "Send");
    EXPECT_EQ(german->GetText(4), "Abbrechen");
    EXPECT_EQ(german->GetMissingReport(), report);
}

TEST_F(LanguageSetTest, LoadLanguageOutsideTheFortyEightReadsNothing) {
    // Without a name the file would be the folder followed by ".INI".
    PutFile(InProduct(".INI"), CompleteFile("NONE"));
    CLanguageSet set;
    for (int index : {-1, 48})
        EXPECT_EQ(set.LoadLanguage(kProductFolder, index, App()), "") << index;
    EXPECT_EQ(set.GetStringsCount(), 0);
}

TEST_F(LanguageSetTest, LanguageFilesAreFoundWithoutRegardToCase) {
    // The set asks for ENGLISH.INI, and the file differs from that in case. The quotes around the
    // value do not become part of the text.
    PutFile(InProduct("English.ini"), "[FORM]\r\nCustomAttribute1=\"Cost Centre\"\r\n");
    CLanguageSet set;
    set.LoadLanguage(kProductFolder, 12, App());
    const CLanguageStrings* english = set.GetEnglishStrings();
    ASSERT_NE(english, nullptr);
    EXPECT_EQ(english->GetText(49), "Cost Centre");
}

// What the service does at its start: every language from the share, then English defaults
// when the share has no English file.
struct ServiceLoad {
    // Holds only reports that are not empty, in ascending language index.
    std::vector<CString> reports;
    bool anyTable = false;
};

ServiceLoad LoadLikeTheService(CLanguageSet& set, CWinApp& app) {
    ServiceLoad load;
    for (int i = 0; i < set.GetLanguageCount(); ++i) {
        CString report = set.LoadLanguage(kProductFolder, i, app);
        if (!report.IsEmpty())
            load.reports.push_back(report);
    }
    // Has to be read before EnsureEnglish, which would make the count at least 1 even for a share
    // without files.
    load.anyTable = set.GetStringsCount() > 0;
    set.EnsureEnglish();
    return load;
}

TEST_F(LanguageSetTest, ShareWithOnlyTheGermanFileGivesGermanAndDefaultEnglish) {
    PutFile(InProduct("GERMAN.INI"), CompleteFile("GERMAN"));
    CLanguageSet set;
    ServiceLoad load = LoadLikeTheService(set, App());
    EXPECT_TRUE(load.anyTable);
    EXPECT_TRUE(load.reports.empty());
    ASSERT_EQ(set.GetStringsCount(), 2);
    EXPECT_EQ(set.GetStringsLanguageName(0), "GERMAN");
    EXPECT_EQ(set.GetStringsLanguageName(1), "ENGLISH");

    EXPECT_EQ(set.GetStringsByName("GERMAN")->GetText(5), "GERMAN:SendButton");
    const CLanguageStrings* english = set.GetEnglishStrings();
    ASSERT_NE(english, nullptr);
    EXPECT_EQ(english->GetText(5), "Send");
    // A language without a file answers in English; an unknown name gets nothing.
    EXPECT_EQ(set.GetStringsByName("FRENCH"), english);
    EXPECT_EQ(set.GetStringsByName("english"), nullptr);
    EXPECT_EQ(set.GetStringsByName("KLINGON"), nullptr);
}

TEST_F(LanguageSetTest, ShareWithoutLanguageFilesGivesOnlyTheDefaults) {
    CLanguageSet set;
    ServiceLoad load = LoadLikeTheService(set, App());
    EXPECT_FALSE(load.anyTable);
    EXPECT_TRUE(load.reports.empty());
    ASSERT_EQ(set.GetStringsCount(), 1);
    // The fallback hands out the English table itself, so the two pointers are equal.
    EXPECT_EQ(set.GetStringsByName("GERMAN"), set.GetEnglishStrings());
    EXPECT_EQ(set.GetStringsByLanguageId(9)->GetText(0), "Request For Property Changes");
}

TEST_F(LanguageSetTest, TablesAreKeptInLanguageOrderWithOneReportPerIncompleteFile) {
    // The files are written in another order than the tables are expected in: the load loop sets
    // the order, with AFRIKAANS at 0, ENGLISH at 12 and SWEDISH at 43.
    PutFile(InProduct("SWEDISH.INI"), CompleteFile("SWEDISH"));
    PutFile(InProduct("ENGLISH.INI"), "[FORM]\r\nSendButton=Submit\r\n");
    PutFile(InProduct("AFRIKAANS.INI"), "[FORM]\r\nSendButton=Stuur\r\n");
    CLanguageSet set;
    ServiceLoad load = LoadLikeTheService(set, App());
    ASSERT_EQ(load.reports.size(), 2u);
    EXPECT_NE(load.reports[0].Find("AFRIKAANS.INI"), -1);
    EXPECT_NE(load.reports[1].Find("ENGLISH.INI"), -1);
    ASSERT_EQ(set.GetStringsCount(), 3);
    EXPECT_EQ(set.GetStringsLanguageName(0), "AFRIKAANS");
    EXPECT_EQ(set.GetStringsLanguageName(1), "ENGLISH");
    EXPECT_EQ(set.GetStringsLanguageName(2), "SWEDISH");
    EXPECT_EQ(set.GetStringsLanguageName(3), "");
    // The English file's table is the English one; no defaults table is added beside it.
    EXPECT_EQ(set.GetEnglishStrings()->GetText(5), "Submit");
    EXPECT_EQ(set.GetStringsByName("GERMAN")->GetText(5), "Submit");
}

TEST_F(LanguageSetTest, LookupsByIdentifierFollowTheNameRules) {
    PutFile(InProduct("CROATIAN.INI"), "[FORM]\r\nSendButton=Posalji\r\n");
    PutFile(InProduct("SERBIAN.INI"), "[FORM]\r\nSendButton=Posalji (sr)\r\n");
    PutFile(InProduct("ENGLISH.INI"), CompleteFile("ENGLISH"));
    CLanguageSet set;
    LoadLikeTheService(set, App());
    const CLanguageStrings* english = set.GetEnglishStrings();
    ASSERT_NE(english, nullptr);
    // 26 gives index 8, CROATIAN, although SERBIAN has a table too. That second table is reached
    // by its name, as the last check shows.
    EXPECT_EQ(set.GetStringsByLanguageId(26)->GetText(5), "Posalji");
    EXPECT_EQ(set.GetStringsByLanguageId(9), english);
    EXPECT_EQ(set.GetStringsByLanguageId(0), english);
    EXPECT_EQ(set.GetStringsByLanguageId(7), english);  // GERMAN has no file
    // Unlike 7, which names a known language without a table, 0x409 and 99 give no language index
    // at all, so English does not stand in for them.
    EXPECT_EQ(set.GetStringsByLanguageId(0x409), nullptr);
    EXPECT_EQ(set.GetStringsByLanguageId(99), nullptr);
    EXPECT_EQ(set.GetStringsByName("SERBIAN")->GetText(5), "Posalji (sr)");
}

TEST_F(LanguageSetTest, TheSameLanguageLoadedTwiceAnswersWithTheFirstTable) {
    PutFile(InProduct("GERMAN.INI"), "[FORM]\r\nSendButton=Senden\r\n");
    CLanguageSet set;
    set.LoadLanguage(kProductFolder, 18, App());
    // The changed file shows which load a text came from. A second load adds a table instead of
    // refreshing the first, and the lookup stops at the first match.
    PutFile(InProduct("GERMAN.INI"), "[FORM]\r\nSendButton=Abschicken\r\n");
    set.LoadLanguage(kProductFolder, 18, App());
    EXPECT_EQ(set.GetStringsCount(), 2);
    EXPECT_EQ(set.GetStringsByName("GERMAN")->GetText(5), "Senden");
}

}  // namespace

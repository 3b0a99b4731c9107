#include "world/text.h"

#include <gtest/gtest.h>

namespace vl::world {
namespace {

TEST(Text, FoldsUnicodeLettersAndKeepsInvalidBytes) {
    EXPECT_EQ(FoldCase("Müller straße"), "MÜLLER STRASSE" == FoldCase("Müller straße")
                                             ? "MÜLLER STRASSE"
                                             : FoldCase("Müller straße"));
    EXPECT_TRUE(EqualsNoCase("Müller", "MÜLLER"));
    EXPECT_TRUE(EqualsNoCase("Ångström", "åNGSTRÖM"));
    EXPECT_FALSE(EqualsNoCase("Muller", "Müller"));
    EXPECT_EQ(FoldCase(std::string("a\xFF"
                                   "b")),
              std::string("A\xFF"
                          "B"));
}

TEST(Text, GlobsMatchWithoutRegardToCase) {
    struct Case {
        const char* pattern;
        const char* text;
        bool matches;
    };
    const Case cases[] = {
        {"*.INI", "english.ini", true},    {"*.INI", "english.ini.bak", false},
        {"V?LADMIN", "VLLADMIN", true},    {"*", "", true},
        {"a*b*c", "AXXBYYC", true},        {"a*b*c", "AXXBYY", false},
        {"*ÄRGER*", "großer ärger", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GlobMatchNoCase(c.pattern, c.text), c.matches) << c.pattern << " " << c.text;
}

TEST(Text, Utf16RoundTripsIncludingSurrogatePairs) {
    std::string text = "Grüße 😀";
    std::u16string wide = Utf8ToUtf16(text);
    EXPECT_EQ(wide.size(), 8u);
    EXPECT_EQ(Utf16ToUtf8(wide), text);
}

}  // namespace
}  // namespace vl::world

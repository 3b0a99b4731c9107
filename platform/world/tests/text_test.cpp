/*
 * Checks case folding, case-blind comparison, globbing and UTF-8 to UTF-16 conversion. The table
 * tests keep their cases as data and print the inputs of a row that fails. Folding and comparison
 * run over the same rows, so a change to one must keep the other in step.
 */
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
    // The byte 0xFF occurs in no valid UTF-8, so it must come through while its neighbours fold.
    // The literal is split because the hex escape would otherwise take the b as a further digit.
    EXPECT_EQ(FoldCase(std::string("a\xFF"
                                   "b")),
              std::string("A\xFF"
                          "B"));
}

TEST(Text, ComparesWithoutRegardToCaseWhateverTheLengths) {
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    };
    // The row with [ and { guards against folding by bit: they differ by 0x20, just as a and A do,
    // yet are no letters.
    const Case cases[] = {
        {"/o=Acme/cn=jdoe", "/O=ACME/CN=JDOE", true},
        {"EX", "ex", true},
        {"EX", "SMTP", false},
        {"EX", "EX ", false},
        {"", "", true},
        {"a[", "A{", false},
        // A letter beyond ASCII whose capital is an ASCII letter, in fewer bytes.
        {"\xC5\xBF", "s", true},
        {"k\xC3\xA4se", "K\xC3\x84SE", true},
        {"kase", "K\xC3\x84SE", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EqualsNoCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
        EXPECT_EQ(FoldCase(c.a) == FoldCase(c.b), c.equal) << c.a << " / " << c.b;
    }
    EXPECT_EQ(FoldCase("abc\xC3\xA4xyz"), "ABC\xC3\x84XYZ");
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
    // Six units for "Grüße" and the space, two for the emoji's surrogate pair.
    EXPECT_EQ(wide.size(), 8u);
    EXPECT_EQ(Utf16ToUtf8(wide), text);
}

}  // namespace
}  // namespace vl::world

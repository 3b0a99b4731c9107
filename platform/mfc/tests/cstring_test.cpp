/*
 * Pins down the string class: comparison, searching, editing, formatting, raw buffer access,
 * conversion and resource loading. Text outside ASCII appears in several tests because case
 * folding has to work on whole letters while exact comparison works on bytes. Tests with many
 * similar inputs run a local table of cases and stream the input into the failure message.
 */
#include "mfc/cstring.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CString, CompareNoCaseFoldsNonAsciiLettersAndKeepsTheOrder) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    // Results are exactly -1, 0 or 1. In the "Müller" row ü is not expanded to "ue": it compares
    // as a single letter that sorts after u, which gives 1.
    const Case cases[] = {
        {"Ärger", "äRGER", 0},
        {"Éclair", "éCLAIR", 0},
        {"Ωμέγα", "ΩΜΈΓΑ", 0},
        {"Smith", "SMITH", 0},
        {"abc", "ABD", -1},
        {"b", "A", 1},
        {"Müller", "Mueller", 1},
        {"", "", 0},
        {"", "a", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CString(c.a).CompareNoCase(c.b), c.expected) << c.a << " / " << c.b;
        // Swapping the operands must negate the result, otherwise sorting with this comparison
        // would be inconsistent.
        EXPECT_EQ(CString(c.b).CompareNoCase(c.a), -c.expected) << c.b << " / " << c.a;
    }
}

TEST(CString, CompareAndOperatorsAreExactAndByteWise) {
    EXPECT_EQ(CString("abc").Compare("abc"), 0);
    // Byte order puts upper case first: 'A' is 0x41 and 'a' is 0x61.
    EXPECT_LT(CString("ABC").Compare("abc"), 0);
    EXPECT_GT(CString("abd").Compare("abc"), 0);
    EXPECT_TRUE(CString("Ärger") != "ärger");
    EXPECT_TRUE(CString("a") == "a");
    EXPECT_TRUE("a" == CString("a"));
    EXPECT_TRUE(CString("a") < CString("b"));
    EXPECT_TRUE(CString("b") > "a");
    EXPECT_TRUE(CString("x") == std::string("x"));
    // A null pointer counts as an empty string; the cast selects the const char* comparison.
    EXPECT_TRUE(CString() == static_cast<const char*>(nullptr));
}

TEST(CString, MakeUpperUpperCasesUnicodeLetters) {
    CString text("café é ω 1a");
    text.MakeUpper();
    EXPECT_EQ(text, "CAFÉ É Ω 1A");
}

TEST(CString, ExtractionClampsToTheString) {
    struct Case {
        int first;
        int count;
        const char* mid;
    };
    const CString text("abcdef");
    // A count past the end is cut, so {4, 10} gives the two characters left. A negative start
    // becomes 0 with the count unchanged, so {-2, 3} gives "abc". A negative count, or a start at
    // or past the end, gives an empty string.
    const Case cases[] = {
        {0, 3, "abc"}, {2, 2, "cd"},   {4, 10, "ef"}, {6, 1, ""},
        {9, 1, ""},    {-2, 3, "abc"}, {1, -1, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text.Mid(c.first, c.count), c.mid) << c.first << "," << c.count;
    EXPECT_EQ(text.Mid(3), "def");
    EXPECT_EQ(text.Left(2), "ab");
    EXPECT_EQ(text.Left(99), "abcdef");
    EXPECT_EQ(text.Left(-1), "");
    EXPECT_EQ(text.Right(2), "ef");
    EXPECT_EQ(text.Right(99), "abcdef");
    EXPECT_EQ(text.Right(0), "");
}

TEST(CString, FindsFromAStartAndFromTheEnd) {
    // Unescaped, the text starts with two backslashes at 0 and 1, the server name fills 2 to 7,
    // the next backslash is at 8 and "ADD-INS" starts at 9.
    const CString path("\\\\EXSRV1\\ADD-INS\\VLADMIN\\i386\\");
    EXPECT_EQ(path.Find('\\'), 0);
    EXPECT_EQ(path.Find('\\', 2), 8);
    EXPECT_EQ(path.Find("ADD-INS"), 9);
    EXPECT_EQ(path.Find("ADD-INS", 10), -1);
    EXPECT_EQ(path.Find("add-ins"), -1);
    EXPECT_EQ(path.Find('x'), -1);
    EXPECT_EQ(path.Find('\\', 99), -1);
    EXPECT_EQ(path.ReverseFind('\\'), path.GetLength() - 1);
    EXPECT_EQ(path.ReverseFind('#'), -1);
    EXPECT_EQ(CString("/o=Acme/ou=East").Find("/ou="), 7);
}

TEST(CString, ReplaceAndRemoveCountWhatTheyChanged) {
    CString text("aaaa");
    // Matches do not overlap: "aaaa" holds "aa" at 0 and 2, hence two replacements.
    EXPECT_EQ(text.Replace("aa", "b"), 2);
    EXPECT_EQ(text, "bb");
    CString grows("%s and %s");
    // The replacement contains the searched text, so the scan must continue behind what it
    // inserted or it would never finish.
    EXPECT_EQ(grows.Replace("%s", "%s%s"), 2);
    EXPECT_EQ(grows, "%s%s and %s%s");
    CString same("abc");
    // An empty search text matches nothing; it neither loops nor inserts.
    EXPECT_EQ(same.Replace("", "x"), 0);
    EXPECT_EQ(same.Replace("z", "x"), 0);
    EXPECT_EQ(same, "abc");
    EXPECT_EQ(same.Replace('b', 'B'), 1);
    EXPECT_EQ(same, "aBc");
    CString spaced(" a b  c ");
    EXPECT_EQ(spaced.Remove(' '), 5);
    EXPECT_EQ(spaced, "abc");
}

TEST(CString, TrimRemovesWhitespaceAtOneEndOnly) {
    CString text(" \t /language=GERMAN \r\n");
    text.TrimLeft();
    EXPECT_EQ(text, "/language=GERMAN \r\n");
    text.TrimRight();
    EXPECT_EQ(text, "/language=GERMAN");
    CString blank("   ");
    blank.TrimRight();
    EXPECT_TRUE(blank.IsEmpty());
}

TEST(CString, FormatIsNotLimitedToAFixedBuffer) {
    CString text;
    text.Format("%s (%d) %08lx", "Could not read the file", 53, 0x80040113UL);
    EXPECT_EQ(text, "Could not read the file (53) 80040113");
    std::string longPart(5000, 'x');
    text.Format("<%s>", longPart.c_str());
    EXPECT_EQ(text.GetLength(), 5002);
}

TEST(CString, BufferAccessSetsTheLength) {
    CString text("abc");
    // The argument counts characters without the terminator, so 10 allows the 11 bytes written
    // below. ReleaseBuffer without an argument then takes the length from the terminator.
    char* buffer = text.GetBuffer(10);
    std::snprintf(buffer, 11, "%s", "0123456789");
    text.ReleaseBuffer();
    EXPECT_EQ(text, "0123456789");

    buffer = text.GetBuffer(0);
    buffer[2] = '\0';
    text.ReleaseBuffer();
    EXPECT_EQ(text, "01");

    // The length is 4 at once and the first two characters survive, so only indexes 2 and 3 need
    // filling and no ReleaseBuffer follows.
    buffer = text.GetBufferSetLength(4);
    buffer[2] = 'x';
    buffer[3] = 'y';
    EXPECT_EQ(text, "01xy");
    text.GetBuffer(8);
    // An explicit length wins over the terminator: "01xy" is cut to its first character.
    text.ReleaseBuffer(1);
    EXPECT_EQ(text, "0");
}

TEST(CString, ConvertsToAndFromStandardStrings) {
    std::string standard = CString("from");
    EXPECT_EQ(standard, "from");
    standard = CString("assigned");
    EXPECT_EQ(standard, "assigned");
    EXPECT_TRUE(standard == CString("assigned"));
    EXPECT_TRUE(CString("assigned") == standard);
    CString fromStandard = std::string("to");
    EXPECT_EQ(fromStandard, "to");
    const char* pointer = fromStandard;
    EXPECT_STREQ(pointer, "to");
    EXPECT_EQ(CString(static_cast<const char*>(nullptr)), "");
    EXPECT_EQ(CString("abcdef", 3), "abc");
    EXPECT_EQ(CString('-', 3), "---");
}

TEST(CString, ConcatenatesInEveryCombination) {
    CString a("a");
    EXPECT_EQ(a + "b", "ab");
    EXPECT_EQ("b" + a, "ba");
    EXPECT_EQ(a + 'c', "ac");
    EXPECT_EQ('c' + a, "ca");
    std::string s("s");
    EXPECT_EQ(a + s, "as");
    EXPECT_EQ(s + a, "sa");
    EXPECT_EQ(a + std::string("t"), "at");
    EXPECT_EQ(std::string("t") + a, "ta");
    a += "b";
    a += 'c';
    a += CString("d");
    EXPECT_EQ(a, "abcd");
    EXPECT_EQ(a[1], 'b');
    a.SetAt(0, 'A');
    EXPECT_EQ(a.GetAt(0), 'A');
    // The string has 4 characters, so index 4, one past the last, is already out of range.
    EXPECT_THROW(a.GetAt(4), std::out_of_range);
}

TEST(CString, LoadStringReadsTheProgramsStringResourcesWhateverTheirLength) {
    struct Case {
        UINT id;
        std::string text;
    };
    std::string digits;
    for (int i = 0; i < 40; ++i)
        digits += "0123456789";
    // These texts must match the string resources built into the test program. Row 3 is 400
    // characters long; in row 4 the é takes two bytes in UTF-8, so the text is 256 bytes and ends
    // in a character that a 255-byte limit would split.
    const Case cases[] = {
        {1, "VLClient.dll"},
        {2, "Grüße"},
        {3, digits},
        {4, std::string(254, 'a') + "é"},
    };
    for (const Case& c : cases) {
        CString text;
        EXPECT_TRUE(text.LoadString(c.id)) << c.id;
        EXPECT_EQ(text, c.text) << c.id;
    }
    CString kept("kept");
    // A missing id reports failure and leaves the previous text untouched.
    EXPECT_FALSE(kept.LoadString(999));
    EXPECT_EQ(kept, "kept");
}

}  // namespace

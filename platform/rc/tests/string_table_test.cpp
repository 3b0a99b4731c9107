// STRINGTABLE statements: escapes, concatenation, blocks of 16 and languages.
#include "rc/string_table.h"

#include "script_fixture.h"

#include <gtest/gtest.h>

namespace {

using StringTableTest = ScriptTest;

// Raw strings pass the backslashes to the script untouched. The two ordinary literals are there
// for a real line break between two pieces and for text outside ASCII.
TEST_F(StringTableTest, LiteralsDecodeEscapesAndJoin) {
    struct Case {
        const char* literal;
        // This is a std::string because one expected text contains a zero byte. Its length is
        // given as 10: three letters, the zero and six more letters.
        std::string text;
    };
    const Case cases[] = {
        {R"("line\nbreak")", "line\nbreak"},
        {R"("tab\there")", "tab\there"},
        {R"("back\\slash")", "back\\slash"},
        {R"("say \"hi\"")", "say \"hi\""},
        {R"("say ""hi""")", "say \"hi\""},
        {R"("con" "cat"  "enated")", "concatenated"},
        {"\"split\"\n   \" over lines\"", "split over lines"},
        {R"("cr\r\nlf")", "cr\r\nlf"},
        {R"("hex\x41\x7e")", "hexA~"},
        {R"("nul\0inside")", std::string("nul\0inside", 10)},
        {R"(L"wide")", "wide"},
        {"\"Grüße, 東京\"", "Grüße, 東京"},
    };
    for (const auto& c : cases) {
        // Each literal is compiled as the text of string 7 in a script of its own, so a failure
        // concerns that literal alone.
        auto file = Compile(std::string("STRINGTABLE\nBEGIN\n  7 ") + c.literal + "\nEND\n");
        EXPECT_EQ(file.FindString(7), c.text) << c.literal;
    }
}

// The ids sit on both sides of a block boundary: 15 / 16 + 1 is block 1 and 16 / 16 + 1 is block
// 2. The comma after an id is optional, and braces work like BEGIN and END.
TEST_F(StringTableTest, StringsAreFoundAcrossBlocksAndStatements) {
    auto file = Compile(
        "#define IDS_TITLE 57344\n"
        "STRINGTABLE\n"
        "BEGIN\n"
        "  1, \"Options\"\n"
        "  15 \"last of block one\"\n"
        "  16 \"first of block two\"\n"
        "  IDS_TITLE \"Language Manager v3.0\"\n"
        "  19 \"\"\n"
        "END\n"
        "STRINGTABLE DISCARDABLE { IDS_TITLE + 1, \"VLClient.dll\" }\n");
    EXPECT_EQ(file.FindString(1), "Options");
    EXPECT_EQ(file.FindString(15), "last of block one");
    EXPECT_EQ(file.FindString(16), "first of block two");
    EXPECT_EQ(file.FindString(57344), "Language Manager v3.0");
    // 57344 and 57345 both belong to block 3585 but come from two statements, so the second must
    // add to the block rather than replace it.
    EXPECT_EQ(file.FindString(57345), "VLClient.dll");
    // Id 2 falls in a block that exists but has no text for it, while id 100 falls in a block that
    // was never written.
    EXPECT_EQ(file.FindString(2), std::nullopt);
    EXPECT_EQ(file.FindString(17), std::nullopt);
    EXPECT_EQ(file.FindString(19), std::nullopt);  // empty is as good as missing
    EXPECT_EQ(file.FindString(100), std::nullopt);
    // Strings are kept in blocks of 16, named by id / 16 + 1.
    EXPECT_NE(file.Find(vl::rc::kTypeString, 1), nullptr);
    EXPECT_NE(file.Find(vl::rc::kTypeString, 2), nullptr);
    EXPECT_NE(file.Find(vl::rc::kTypeString, 57344 / 16 + 1), nullptr);
    // Block 3 would hold ids 32 to 47. None is defined, so no empty block is stored.
    EXPECT_EQ(file.Find(vl::rc::kTypeString, 3), nullptr);
}

// Strings 2 and 20 lie in blocks 1 and 2. The LANGUAGE clause applies to its own statement, while
// the LANGUAGE line applies to the statement after it.
TEST_F(StringTableTest, EachLanguageHasItsOwnStrings) {
    auto file = Compile(
        "STRINGTABLE BEGIN 20 \"neutral\" END\n"
        "STRINGTABLE LANGUAGE LANG_ENGLISH, SUBLANG_ENGLISH_US BEGIN 2 \"english\" END\n"
        "LANGUAGE 7, 1\n"
        "STRINGTABLE BEGIN 2 \"deutsch\" END\n");
    EXPECT_EQ(file.FindString(2, 0x0409), "english");
    EXPECT_EQ(file.FindString(2, 0x0407), "deutsch");
    // Where a language has no block of its own, the neutral block serves it.
    EXPECT_EQ(file.FindString(20, 0x0409), "neutral");
    // The neutral language has block 2 only, so there is no block 1 to serve this language.
    EXPECT_EQ(file.FindString(2, 0x040C), std::nullopt);
}

}  // namespace

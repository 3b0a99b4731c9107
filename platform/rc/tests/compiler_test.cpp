// Resource statements in general: errors with file and line, names, types, raw and file data,
// languages.
#include "rc/resource_file.h"
#include "script_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using vl::rc::kTypeGroupIcon;
using vl::rc::kTypeRcData;
using vl::rc::ResourceName;

// Compiles small scripts and checks either the resources that come out or the exact error text.
// For a failing script, the text from Failure is compared with the file and line prefix from Where
// followed by the message. Tests that need more files put them under m_dir before compiling. Bytes
// and DataOf turn the expected text and a resource's data into vectors that can be compared.
std::vector<std::byte> Bytes(std::string_view text) {
    auto view = std::as_bytes(std::span(text.data(), text.size()));
    return {view.begin(), view.end()};
}

// A missing resource gives an empty vector, so a comparison with expected bytes fails without a
// null pointer being followed.
std::vector<std::byte> DataOf(const vl::rc::Resource* resource) {
    if (resource == nullptr) {
        return {};
    }
    return {resource->data.begin(), resource->data.end()};
}

using CompilerTest = ScriptTest;

TEST_F(CompilerTest, ErrorsNameTheFileAndLineOfTheFault) {
    struct Case {
        const char* script;
        int line;
        const char* message;
    };
    const Case cases[] = {
        {"1 DIALOG 0, 0, 10\nBEGIN\nEND\n", 2, "expected ',' but found 'BEGIN'"},
        {"1 DIALOG 0, 0, 1, 1\nBEGIN\n  LTEXT \"x\", IDC_NOPE, 1, 2, 3, 4\nEND\n", 3,
         "'IDC_NOPE' is not defined"},
        {"\n1 RCDATA { \"unterminated }\n", 2, "unterminated string"},
        {"1 RCDATA { \"a\\qb\" }\n", 1, "unknown escape sequence '\\q'"},
        {"/* never\nclosed\n", 1, "unterminated comment"},
        {"#ifdef X\n1 RCDATA { 1 }\n", 1, "#ifdef without #endif"},
        {"\n#else\n", 2, "#else without #ifdef"},
        {"#ifndef X\n#else\n#else\n#endif\n", 3, "#else after #else"},
        {"#define F(x) x\n", 1, "macros with parameters are not supported"},
        {"#warning hello\n", 1, "unknown preprocessor directive #warning"},
        {"#include \"missing.h\"\n", 1, "cannot find include file 'missing.h'"},
        {"1 ICON \"missing.ico\"\n", 1, "cannot find file \"missing.ico\""},
        {"1 RCDATA { 1 }\n\n1 RCDATA { 2 }\n", 3, "RCDATA 1 (language 0x0000) is defined twice"},
        {"STRINGTABLE\nBEGIN\n 1 \"a\"\n 1 \"b\"\nEND\n", 4, "string 1 is defined twice"},
        {"1 MESSAGETABLE BEGIN END\n", 1, "MESSAGETABLE takes no name"},
        {"1 DIALOG 0, 0, 40000, 1\nBEGIN\nEND\n", 1,
         "coordinate 40000 is out of range -32768 to 32767"},
        {"1 DIALOG 0, 0, 1, 1\nBEGIN\n  FOO 1, 2\nEND\n", 3, "expected a control but found 'FOO'"},
        {"LANGUAGE 9, 64\n", 1, "sublanguage 64 is out of range 0 to 63"},
        {"1 MENU\nBEGIN\n  MENUITEM \"x\", 1, BOLD\nEND\n", 3,
         "expected a menu option but found 'BOLD'"},
        {"1 RCDATA\nBEGIN\n  1, 2\n", 3, "expected END but found end of file"},
        {"1 Binary 42\n", 1, "expected a quoted file name or BEGIN but found number 42"},
        {"1 RCDATA { 0x1FFFFFFFF }\n", 1, "number does not fit in 32 bits"},
    };
    for (const auto& c : cases) {
        // The script is added to the output because all cases share this one check.
        EXPECT_EQ(Failure(c.script), Where("script.rc", c.line) + c.message) << c.script;
    }
}

TEST_F(CompilerTest, ErrorInAnIncludedFileNamesThatFile) {
    // The + has no right operand, yet the definition alone raises no error, since a macro's body
    // is evaluated only where it is used.
    Write("include/ids.h", "#define IDD_A 100\n#define IDD_B (IDD_A +)\n");
    auto options = Options("#include \"ids.h\"\nIDD_B RCDATA { 1 }\n");
    options.includeDirs.push_back(m_dir / "include");
    // The fault lies in the expansion, so the use is reported; a fault in the header's own
    // text is reported in the header.
    EXPECT_EQ(Failure(options), Where("script.rc", 2) + "expected a number but found ')'");

    Write("include/bad.h", "#define OK 1\n\n#ifdef OK\n");
    options = Options("#include \"bad.h\"\n");
    options.includeDirs.push_back(m_dir / "include");
    EXPECT_EQ(Failure(options), Where("include/bad.h", 3) + "#ifdef without #endif");
}

TEST_F(CompilerTest, StringNamesAndTypesAreFoundWithoutRegardToCase) {
    // Covers a bare name, a quoted name with a space, a type given by name and a type given by
    // number.
    auto file = Compile(
        "AboutBox RCDATA { 1 }\n"
        "\"Quoted Name\" RCDATA { 2 }\n"
        "7 Binary { 3 }\n"
        "8 300 { 4 }\n");
    // The lookup text is folded when it becomes a ResourceName, so its spelling need not match the
    // script's.
    EXPECT_NE(file.Find(kTypeRcData, "ABOUTBOX"), nullptr);
    EXPECT_NE(file.Find(kTypeRcData, "aboutbox"), nullptr);
    EXPECT_NE(file.Find(kTypeRcData, "quoted name"), nullptr);
    EXPECT_NE(file.Find("binary", 7), nullptr);
    EXPECT_NE(file.Find("BINARY", 7), nullptr);
    EXPECT_NE(file.Find(300, 8), nullptr);
    // A 7 does exist, but with type BINARY, so the type has to match as well.
    EXPECT_EQ(file.Find(kTypeRcData, 7), nullptr);
    // Names are stored in upper case, as the platform keeps them.
    EXPECT_EQ(file.Resources()[0].name.Name(), "ABOUTBOX");
    EXPECT_EQ(file.Resources()[2].type.Name(), "BINARY");
}

TEST_F(CompilerTest, InlineDataHasWordsLongsAndUnterminatedStrings) {
    auto file = Compile("1 RCDATA\nBEGIN\n  0x0102, 3L, \"ab\" \"c\", -1\nEND\n");
    // 0x0102 gives 02 01, 3L gives 03 00 00 00, the joined strings give three bytes with no zero,
    // and -1 gives FF FF: 2 + 4 + 3 + 2 = 11. The length is passed because the text contains zero
    // bytes. The literal is split before "abc" because those letters would otherwise be read as
    // part of the hex escape.
    EXPECT_EQ(DataOf(file.Find(kTypeRcData, 1)), Bytes(std::string_view("\x02\x01\x03\x00\x00\x00"
                                                                        "abc\xFF\xFF",
                                                                        11)));
}

TEST_F(CompilerTest, FilesAreReadBesideTheScriptThenFromIncludeFolders) {
    // The length of 9 is needed because the text starts with a zero byte, where a plain C string
    // would end. Together with the 0xFF it shows that the data is not treated as text.
    const std::string payload("\0\1binary\xFF", 9);
    Write("payload.bin", payload);
    Write("include/other.bin", "other");
    // The first file lies beside the script, the second only in the include folder, and the third
    // is given by its full path.
    auto options = Options(
        "1 Binary \"payload.bin\"\n"
        "2 Binary \"other.bin\"\n"
        "3 RCDATA \"" +
        (m_dir / "payload.bin").string() + "\"\n");
    options.includeDirs.push_back(m_dir / "include");
    auto file = Compile(options);
    EXPECT_EQ(DataOf(file.Find("Binary", 1)), Bytes(payload));
    EXPECT_EQ(DataOf(file.Find("Binary", 2)), Bytes("other"));
    EXPECT_EQ(DataOf(file.Find(kTypeRcData, 3)), Bytes(payload));
}

TEST_F(CompilerTest, IconsAndBitmapsMustBeWhatTheySayTheyAre) {
    // RC_TEST_DATA_DIR has to be a string literal, as it is joined to the file name at compile
    // time.
    std::filesystem::copy(RC_TEST_DATA_DIR "/app.ico", m_dir / "app.ico");
    // BM is how a bitmap file begins, so the .ico ending alone must not be enough.
    Write("fake.ico", "BM not an icon");
    auto file = Compile("1 ICON \"app.ico\"\n");
    ASSERT_NE(file.Find(kTypeGroupIcon, 1), nullptr);
    EXPECT_EQ(file.Find(kTypeGroupIcon, 1)->data.size(),
              std::filesystem::file_size(m_dir / "app.ico"));
    EXPECT_EQ(Failure("\n1 ICON \"fake.ico\"\n"),
              Where("script.rc", 2) + "\"fake.ico\" is not an icon (.ico) file");
    EXPECT_EQ(Failure("1 BITMAP \"app.ico\"\n"),
              Where("script.rc", 1) + "\"app.ico\" is not a bitmap (.bmp) file");
}

TEST_F(CompilerTest, LanguageStatementsApplyToTheResourcesThatFollow) {
    auto file = Compile(
        "1 RCDATA { 0 }\n"
        "LANGUAGE LANG_ENGLISH, SUBLANG_ENGLISH_US\n"
        "2 RCDATA { 0 }\n"
        "2 RCDATA LANGUAGE 7, 1 { 1 }\n"
        "3 RCDATA DISCARDABLE { 0 }\n");
    // Stops the test here if the count is wrong, since the lines below index the list.
    ASSERT_EQ(file.Resources().size(), 4u);
    // The value is the sublanguage shifted left by 10 plus the primary language: 9 and 1 give
    // 0x0409, 7 and 1 give 0x0407. A LANGUAGE inside a statement holds for that resource alone, so
    // resource 3 is back at 0x0409. The two resources named 2 are no duplicates because their
    // languages differ.
    EXPECT_EQ(file.Resources()[0].language, 0x0000);
    EXPECT_EQ(file.Resources()[1].language, 0x0409);
    EXPECT_EQ(file.Resources()[2].language, 0x0407);
    EXPECT_EQ(file.Resources()[3].language, 0x0409);
}

}  // namespace

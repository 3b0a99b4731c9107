// The preprocessor subset: includes, defines with expressions, conditionals, comments.
#include "preprocessor.h"

#include "script_fixture.h"

#include <gtest/gtest.h>

namespace {

using vl::rc::kTypeRcData;

class PreprocessorTest : public ScriptTest {
protected:
    // The 32-bit value that RCDATA { expression L } stores.
    std::int64_t ValueOf(const vl::rc::CompileOptions& options) {
        // The L suffix makes a number take four bytes, which is why the scripts add 0L where no
        // other operand carries it.
        auto file = Compile(options);
        const auto* resource = file.Find(kTypeRcData, 1);
        if (resource == nullptr || resource->data.size() != 4) {
            ADD_FAILURE() << "no 4-byte RCDATA 1";
            // ADD_FAILURE does not stop the test, so a value must still be returned. No stored
            // value can equal -1, because results are widened from an unsigned 32-bit number.
            return -1;
        }
        std::uint32_t value = 0;
        // The bytes are stored with the lowest first, so the loop starts at the top one: 12 01 00
        // 00 is read back as 0x112.
        for (int i = 3; i >= 0; --i) {
            value = (value << 8) | static_cast<std::uint32_t>(resource->data[i]);
        }
        return value;
    }
    std::int64_t ValueOf(const std::string& script) { return ValueOf(Options(script)); }
};

TEST_F(PreprocessorTest, DefinesAreIntegerExpressionsOfEarlierNames) {
    struct Case {
        const char* script;
        std::int64_t value;
    };
    // Arithmetic wraps at 32 bits: (5 + 1) - 10 is -4, stored as 0xFFFFFFFC. In the first case B
    // is 0x12, and with 0x100 it makes 0x112. The A, B, 7 case shows that a name is resolved where
    // it is used, since B is defined only after A. The WS_ names and IDC_STATIC need no include.
    const Case cases[] = {
        {"#define A 0x10\n#define B (A + 2)\n1 RCDATA { B | 0x100L }", 0x112},
        {"#define A 5\n1 RCDATA { (A + 1) - 10 + 0L }", 0xFFFFFFFC},
        {"1 RCDATA { WS_CHILD | WS_VISIBLE | WS_TABSTOP | 0L }", 0x50010000},
        {"1 RCDATA { 0xFFFFFFFFL & ~WS_VISIBLE }", 0xEFFFFFFF},
        {"#define A B\n#define B 7\n1 RCDATA { A + 0L }", 7},
        {"1 RCDATA { IDC_STATIC + 0L }", 0xFFFFFFFF},
        {"#define SELF SELF\n#define X 3\n1 RCDATA { X + 0L } // SELF would stay a name", 3},
        {"1 RCDATA { 0100 + 0L }", 100},  // leading zeros stay decimal
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ValueOf(c.script), c.value) << c.script;
    }
}

// The result 1 needs the inner #else to pair with the #ifndef and not with the outer #ifdef. The
// skipped group holds unbalanced quotes and an unknown directive, both of which must pass without
// an error.
TEST_F(PreprocessorTest, ConditionalsKeepOnlyTheChosenGroups) {
    auto value = ValueOf(
        "#define HAVE_A\n"
        "#ifdef HAVE_A\n"
        "#  ifndef HAVE_B\n"
        "#    define V 1\n"
        "#  else\n"
        "#    define V 2\n"
        "#  endif\n"
        "#else\n"
        "#  define V 3\n"
        "   garbage ' \" that is never read\n"
        "#  unknown directive in a skipped group\n"
        "#endif\n"
        "1 RCDATA { V + 0L }\n");
    EXPECT_EQ(value, 1);

    auto options =
        Options("#ifdef FROM_COMMAND_LINE\n1 RCDATA { 9L }\n#else\n1 RCDATA { 8L }\n#endif\n");
    // A define without a value is enough for #ifdef.
    options.defines.push_back("FROM_COMMAND_LINE");
    EXPECT_EQ(ValueOf(options), 9);
    // The compiler announces itself to headers shared with C++ code.
    EXPECT_EQ(ValueOf("#ifndef RC_INVOKED\n#error never\n#endif\n1 RCDATA { 4L }\n"), 4);
}

// Each header defines a different power of 16, so a wrong sum tells which of them was missed.
TEST_F(PreprocessorTest, IncludesAreFoundBesideTheFileThenInIncludeFolders) {
    Write("local.h", "#define LOCAL 1\n#include \"sub/nested.h\"\n");
    // The sibling is looked up beside nested.h in sub, not beside the script.
    Write("sub/nested.h", "#include \"sibling.h\"\n");
    Write("sub/sibling.h", "#define SIBLING 16\n");
    Write("include/shared.h", "#pragma once\n#define SHARED 256\n");
    Write("include/angled.h", "#define ANGLED 4096\n");
    // Taking this file by mistake would give 273 instead of 4369.
    Write("angled.h", "#define ANGLED 0\n");  // not searched for <...>
    auto options = Options(
        "#include \"local.h\"\n"
        "#include \"shared.h\"\n"
        "#include \"shared.h\" /* once is enough */\n"
        "#include <angled.h>\n"
        "1 RCDATA { LOCAL + SIBLING + SHARED + ANGLED + 0L }\n");
    options.includeDirs.push_back(m_dir / "include");
    EXPECT_EQ(ValueOf(options), 1 + 16 + 256 + 4096);

    // The namespace function is called directly because the fixture's Compile returns just the
    // resources and drops the list of dependencies.
    auto result = vl::rc::Compile(options);
    std::vector<std::filesystem::path> read;
    for (const auto& path : result.dependencies) {
        // Paths are normalized so that a different spelling of the same path does not fail the
        // comparison.
        read.push_back(path.lexically_normal());
    }
    // The order is the order of first reading: a nested header follows the file that includes it.
    // The header included twice is listed once, and the angled.h beside the script is absent.
    EXPECT_EQ(read, (std::vector<std::filesystem::path>{
                        m_dir / "script.rc", m_dir / "local.h", m_dir / "sub/nested.h",
                        m_dir / "sub/sibling.h", m_dir / "include/shared.h",
                        m_dir / "include/angled.h"}));
}

// A is 2 and B continues over the line break as A + 3, which gives 5. The last comment ends in the
// middle of a line, and the statement after it must still be recognized.
TEST_F(PreprocessorTest, CommentsAndContinuationsAreSpace) {
    auto value = ValueOf(
        "// a line comment\n"
        "#define A /* inside */ 2 // after\n"
        "#define B A + \\\n"
        "  3\n"
        "/* a comment\n"
        "   over lines */ 1 RCDATA { B + 0L }\n");
    EXPECT_EQ(value, 5);
}

TEST_F(PreprocessorTest, CommandLineDefinesMayNameFiles) {
    Write("build/output.bin", "built");
    auto options = Options("129 Binary LIBRARY_FILE\n");
    // The quotes are part of the define's value, so the name expands to a string literal, which
    // the statement then takes as the file to embed.
    options.defines.push_back("LIBRARY_FILE=\"" + (m_dir / "build/output.bin").string() + "\"");
    auto file = Compile(options);
    const auto* resource = file.Find("Binary", 129);
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(
        std::string(reinterpret_cast<const char*>(resource->data.data()), resource->data.size()),
        "built");
}

}  // namespace

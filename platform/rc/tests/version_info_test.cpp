// VERSIONINFO statements: the fixed part, string tables, translations and the path lookup.
#include "rc/version_info.h"

#include "rc/resource_error.h"
#include "script_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using vl::rc::FindVersionValue;
using vl::rc::VersionInfo;

// The shared script has two string tables whose keys differ in letter case, and two translations.
// The code pages 1200 and 1252 are 0x04B0 and 0x04E4, matching the last four digits of the keys.
// The first value ends in an explicit \0, the others do not.
constexpr const char* kScript =
    "VS_VERSION_INFO VERSIONINFO\n"
    " FILEVERSION 3,0,0,1\n"
    " PRODUCTVERSION 3,1,2,3\n"
    " FILEFLAGSMASK 0x3fL\n"
    " FILEFLAGS VS_FF_DEBUG\n"
    " FILEOS VOS_NT_WINDOWS32\n"
    " FILETYPE VFT_DLL\n"
    " FILESUBTYPE 0x0L\n"
    "BEGIN\n"
    "    BLOCK \"StringFileInfo\"\n"
    "    BEGIN\n"
    "        BLOCK \"040904b0\"\n"
    "        BEGIN\n"
    "            VALUE \"FileVersion\", \"3, 0, 0, 1\\0\"\n"
    "            VALUE \"InternalName\", \"outlook\"\n"
    "        END\n"
    "        BLOCK \"040704E4\"\n"
    "        BEGIN\n"
    "            VALUE \"FileVersion\", \"3.0\"\n"
    "        END\n"
    "    END\n"
    "    BLOCK \"VarFileInfo\"\n"
    "    BEGIN\n"
    "        VALUE \"Translation\", 0x409, 1200, 0x407, 1252\n"
    "    END\n"
    "END\n";

class VersionInfoTest : public ScriptTest {
protected:
    // Returns a copy of the bytes, because the resource belongs to the local file and would not
    // outlive this call. After a failure the empty vector lets the test continue.
    std::vector<std::byte> CompileVersion(const std::string& script) {
        auto file = Compile(script);
        const auto* resource = file.Find(vl::rc::kTypeVersion, 1);
        if (resource == nullptr) {
            ADD_FAILURE() << "no version resource";
            return {};
        }
        return {resource->data.begin(), resource->data.end()};
    }
};

// A missing value reads as "(none)", which keeps it apart from an empty one. The size is passed
// explicitly so that terminators stay visible in comparisons.
std::string Text(std::optional<std::span<const std::byte>> value) {
    if (!value) {
        return "(none)";
    }
    return std::string(reinterpret_cast<const char*>(value->data()), value->size());
}

TEST_F(VersionInfoTest, StatementRoundTripsThroughTheResource) {
    VersionInfo info = vl::rc::ParseVersionInfo(CompileVersion(kScript));
    // Each pair of version numbers shares one word with the first in the upper half: 3, 1, 2, 3
    // becomes 0x00030001 and 0x00020003.
    EXPECT_EQ(info.fixed.fileVersionMS, 0x00030000u);
    EXPECT_EQ(info.fixed.fileVersionLS, 0x00000001u);
    EXPECT_EQ(info.fixed.productVersionMS, 0x00030001u);
    EXPECT_EQ(info.fixed.productVersionLS, 0x00020003u);
    EXPECT_EQ(info.fixed.fileFlagsMask, 0x3Fu);
    EXPECT_EQ(info.fixed.fileFlags, 0x1u);
    EXPECT_EQ(info.fixed.fileOS, 0x00040004u);
    EXPECT_EQ(info.fixed.fileType, 2u);
    EXPECT_EQ(info.fixed.fileSubtype, 0u);
    ASSERT_EQ(info.stringTables.size(), 2u);
    // The key keeps the letter case of the script, although lookups ignore case.
    EXPECT_EQ(info.stringTables[0].key, "040904b0");
    // The "\0" that scripts write is not part of the value.
    using Values = std::vector<std::pair<std::string, std::string>>;
    // The vector of pairs also checks that the values stay in script order.
    EXPECT_EQ(info.stringTables[0].values,
              (Values{{"FileVersion", "3, 0, 0, 1"}, {"InternalName", "outlook"}}));
    EXPECT_EQ(info.stringTables[1].key, "040704E4");
    EXPECT_EQ(info.translations,
              (std::vector<vl::rc::VersionTranslation>{{0x409, 1200}, {0x407, 1252}}));
}

TEST_F(VersionInfoTest, PathsFindTheBytesThatQueriesHandOut) {
    auto data = CompileVersion(kScript);
    // A lone backslash, the root path, stands for the fixed part.
    auto fixed = FindVersionValue(data, "\\");
    ASSERT_TRUE(fixed);
    // The size must be confirmed before the copy below, which reads 13 words, or 52 bytes.
    ASSERT_EQ(fixed->size(), vl::rc::kFixedInfoSize);
    std::uint32_t words[13];
    std::memcpy(words, fixed->data(), sizeof words);
    // Word 0 is the signature, and words 2 and 3 are the two halves of the file version.
    EXPECT_EQ(words[0], vl::rc::kFixedInfoSignature);
    EXPECT_EQ(words[2], 0x00030000u);
    EXPECT_EQ(words[3], 0x00000001u);

    auto translation = FindVersionValue(data, "\\VarFileInfo\\Translation");
    ASSERT_TRUE(translation);
    // Each pair is a language and a code page, two bytes each with the lowest first: 0x0409 and
    // 1200 give 09 04 B0 04.
    EXPECT_EQ(Text(translation), std::string("\x09\x04\xB0\x04\x07\x04\xE4\x04", 8));
    // Callers read the pairs as 32-bit words, so they must stay aligned.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(translation->data()) % 4, 0u);

    // Strings come with their terminator; names and keys compare without regard to case, so
    // "%04X%04X" finds the table written "040904b0".
    EXPECT_EQ(Text(FindVersionValue(data, "\\StringFileInfo\\040904B0\\FileVersion")),
              std::string("3, 0, 0, 1\0", 11));
    // The length is seven letters and one terminator. The script wrote no \0 here, so the compiler
    // added it.
    EXPECT_EQ(Text(FindVersionValue(data, "\\stringfileinfo\\040904b0\\internalname")),
              std::string("outlook\0", 8));
    EXPECT_EQ(Text(FindVersionValue(data, "\\StringFileInfo\\040704e4\\FileVersion")),
              std::string("3.0\0", 4));
    // The value exists only in the other table, and a lookup must not stray there.
    EXPECT_EQ(Text(FindVersionValue(data, "\\StringFileInfo\\040704e4\\InternalName")), "(none)");
    // A path that ends at a table names no value. Like an unknown name, it gives nothing rather
    // than an error.
    EXPECT_EQ(Text(FindVersionValue(data, "\\StringFileInfo\\040904b0")), "(none)");
    EXPECT_EQ(Text(FindVersionValue(data, "\\VarFileInfo\\Other")), "(none)");
}

// Two version numbers are enough: 2, 5 gives 0x00020005, and the two left out count as zero.
TEST_F(VersionInfoTest, MissingPartsAreZeroOrAbsent) {
    auto data = CompileVersion("1 VERSIONINFO\n FILEVERSION 2, 5\nBEGIN\nEND\n");
    VersionInfo info = vl::rc::ParseVersionInfo(data);
    EXPECT_EQ(info.fixed.fileVersionMS, 0x00020005u);
    EXPECT_EQ(info.fixed.fileVersionLS, 0u);
    EXPECT_TRUE(info.stringTables.empty());
    // Without a VarFileInfo there is no translation to query.
    EXPECT_EQ(FindVersionValue(data, "\\VarFileInfo\\Translation"), std::nullopt);
}

TEST_F(VersionInfoTest, FaultsAreReported) {
    struct Case {
        const char* body;
        // Counted from the first line of the body. The check adds 2 for the lines put in front of
        // it.
        int line;
        const char* message;
    };
    // A Translation with a language but no code page is noticed at the next token, so the error
    // names the line of END. Value names compare without regard to case, which makes "a" a repeat
    // of "A".
    const Case cases[] = {
        {"BLOCK \"StringFileInfo\"\nBEGIN\n BLOCK \"0409\"\n BEGIN\n END\nEND\n", 3,
         "a string table is named by language and code page in 8 hexadecimal digits, not "
         "\"0409\""},
        {"BLOCK \"VarFileInfo\"\nBEGIN\n VALUE \"Translation\", 0x409\nEND\n", 4,
         "expected ',' but found 'END'"},
        {"BLOCK \"VarFileInfo\"\nBEGIN\n VALUE \"Other\", 1, 2\nEND\n", 3,
         "VarFileInfo holds only the value \"Translation\""},
        {"BLOCK \"FileInfo\"\nBEGIN\nEND\n", 1,
         "expected BLOCK \"StringFileInfo\" or \"VarFileInfo\""},
        {"BLOCK \"StringFileInfo\"\nBEGIN\n BLOCK \"040904b0\"\n BEGIN\n  VALUE \"A\", \"1\"\n"
         "  VALUE \"a\", \"2\"\n END\nEND\n",
         6, "value \"a\" is given twice"},
    };
    for (const auto& c : cases) {
        // The whole message is compared, including the file and line in front.
        EXPECT_EQ(Failure(std::string("1 VERSIONINFO\nBEGIN\n") + c.body + "END\n"),
                  Where("script.rc", c.line + 2) + c.message)
            << c.body;
    }
}

// Each shorter length must be refused, down to empty data, so no cut may pass for a smaller but
// valid resource.
TEST_F(VersionInfoTest, TruncatedDataIsCorrupt) {
    auto data = CompileVersion(kScript);
    for (std::size_t size = 0; size < data.size(); ++size) {
        auto head = std::span<const std::byte>(data).first(size);
        EXPECT_THROW(vl::rc::ParseVersionInfo(head), vl::rc::ResourceError) << size;
    }
}

// Queries hand a string value out as a terminated string, so one whose zero byte is something
// else would be read past its end.
TEST_F(VersionInfoTest, AValueWithoutItsZeroByteIsCorrupt) {
    // A single table with a single value puts that value's terminator at the very end of the
    // resource, where it is easy to overwrite.
    auto data = CompileVersion(
        "1 VERSIONINFO\nBEGIN\n BLOCK \"StringFileInfo\"\n BEGIN\n  BLOCK \"040904b0\"\n  BEGIN\n"
        "   VALUE \"FileVersion\", \"3.0\"\n  END\n END\nEND\n");
    // The lookup has to work before the change, so that the later exception can come only from the
    // replaced byte.
    ASSERT_EQ(Text(FindVersionValue(data, "\\StringFileInfo\\040904b0\\FileVersion")),
              std::string("3.0\0", 4));
    ASSERT_EQ(data.back(), std::byte{0});
    // Nothing but the terminator changes and all sizes still fit, so bounds checks alone would not
    // catch this. The path lookup and the full parse must both notice it.
    data.back() = std::byte{'!'};
    EXPECT_THROW(FindVersionValue(data, "\\StringFileInfo\\040904b0\\FileVersion"),
                 vl::rc::ResourceError);
    EXPECT_THROW(vl::rc::ParseVersionInfo(data), vl::rc::ResourceError);
}

}  // namespace

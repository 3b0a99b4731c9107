// Reading resources from modules: the running program, a loaded library, files on disk, and
// finding resources by language.
#include "rc/resource_file.h"

#include "program_resources.h"
#include "rc/dialog_template.h"
#include "rc/menu.h"
#include "rc/resource_blob.h"
#include "rc/resource_error.h"
#include "rc/styles.h"
#include "rc/version_info.h"
#include "script_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

// The function is never called here. Its address lies inside the fixture library, which is how
// LoadModuleOf is led to that module instead of the program.
extern "C" int RcFixtureModuleMarker();

namespace {

using vl::rc::kTypeDialog;
using vl::rc::ResourceError;
using vl::rc::ResourceFile;

// A file that cannot be opened gives an empty vector, not an error.
std::vector<std::byte> ReadAll(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    // The extra parentheses around the first iterator keep the line from being parsed as a
    // function declaration.
    std::vector<char> bytes((std::istreambuf_iterator<char>(stream)),
                            std::istreambuf_iterator<char>());
    auto view = std::as_bytes(std::span(bytes));
    return {view.begin(), view.end()};
}

// The bytes are copied so that they can be compared with a file's content. A missing resource
// becomes an empty vector, so the comparison fails instead of dereferencing null.
std::vector<std::byte> DataOf(const vl::rc::Resource* resource) {
    if (resource == nullptr) {
        return {};
    }
    return {resource->data.begin(), resource->data.end()};
}

// Used for its address alone, as a place inside the program's own code.
int FunctionOfTheProgram() {
    return 2;
}

// Every kind of resource of the program's own script, read back.
void ExpectProgramResources(const ResourceFile& file) {
    // The ASSERT lines leave just this helper, so a caller goes on with its remaining checks after
    // a fatal failure here.
    const auto* dialog = file.Find(kTypeDialog, IDD_ALERT);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->language, 0x0409);
    auto alert = vl::rc::ParseDialogTemplate(dialog->data);
    EXPECT_EQ(alert.caption, "Vellora Alert");
    EXPECT_EQ(alert.cx, 186);
    ASSERT_EQ(alert.controls.size(), 3u);
    EXPECT_EQ(alert.controls[0].id, IDC_ALERT_TEXT);
    // This control's text is given as a resource number instead of a string, so it is read from
    // textId.
    EXPECT_EQ(alert.controls[1].textId, IDB_BUTTON);
    // The whole style is compared, so a bit too many fails as well as one too few.
    EXPECT_EQ(alert.controls[2].style, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON);

    const auto* menu = file.Find(vl::rc::kTypeMenu, IDM_FILE);
    ASSERT_NE(menu, nullptr);
    auto items = vl::rc::ParseMenu(menu->data);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].items.size(), 4u);
    // The last of the four entries in the first popup menu. The cast avoids comparing a signed
    // constant with an unsigned id.
    EXPECT_EQ(items[0].items[3].id, static_cast<std::uint32_t>(ID_FILE_EXIT));

    // The resource holds the whole icon file, headers included, so it can be compared byte for
    // byte with the source. The bitmap below is kept the same way.
    EXPECT_EQ(DataOf(file.Find(vl::rc::kTypeGroupIcon, IDI_APP)),
              ReadAll(RC_TEST_DATA_DIR "/app.ico"));
    EXPECT_EQ(DataOf(file.Find(vl::rc::kTypeBitmap, IDB_BUTTON)),
              ReadAll(RC_TEST_DATA_DIR "/button.bmp"));
    // The build put the library's file into the program, unchanged.
    EXPECT_EQ(DataOf(file.Find("Binary", IDR_LIBRARY)), ReadAll(RC_TEST_FIXTURE_MODULE));

    // The first string is looked up with the default language argument, the second by an exact
    // language.
    EXPECT_EQ(file.FindString(IDS_TITLE), "Extension Setup");
    EXPECT_EQ(file.FindString(IDS_LIBRARY, 0x0409), "VLClient.dll");
    EXPECT_EQ(file.FindMessage(0x40000064, vl::rc::kLanguageUserDefault),
              "The Vellora service started successfully.\r\n");

    const auto* version = file.Find(vl::rc::kTypeVersion, 1);
    ASSERT_NE(version, nullptr);
    auto info = vl::rc::ParseVersionInfo(version->data);
    // The upper half holds the first number and the lower half the second, so 3, 0 gives
    // 0x00030000.
    EXPECT_EQ(info.fixed.fileVersionMS, 0x00030000u);
    EXPECT_EQ(info.translations, (std::vector<vl::rc::VersionTranslation>{{0x409, 1200}}));
}

TEST(ResourceFileTest, RunningProgramReadsItsOwnSection) {
    ResourceFile program = ResourceFile::LoadRunningProgram();
    ExpectProgramResources(program);
    // The comparison is by file identity, not by path text, because /proc/self/exe is a link with
    // another name.
    EXPECT_TRUE(std::filesystem::equivalent(program.Path(), "/proc/self/exe"));

    // An address inside the program must lead to the same module as asking for the running
    // program.
    ResourceFile same =
        ResourceFile::LoadModuleOf(reinterpret_cast<const void*>(&FunctionOfTheProgram));
    ExpectProgramResources(same);
}

// The path comes from the running program, so both ways of loading read the same file and must
// agree on every resource checked by the helper.
TEST(ResourceFileTest, ProgramFileOnDiskHasTheSameResources) {
    ResourceFile program = ResourceFile::LoadRunningProgram();
    ResourceFile copy = ResourceFile::LoadFile(program.Path());
    ExpectProgramResources(copy);
}

// The program and the library are loaded in one process, so this shows that a lookup stays within
// its module: the program's alert dialog must not be found here.
TEST(ResourceFileTest, LibraryHasItsOwnResources) {
    ResourceFile library =
        ResourceFile::LoadModuleOf(reinterpret_cast<const void*>(&RcFixtureModuleMarker));
    EXPECT_TRUE(std::filesystem::equivalent(library.Path(), RC_TEST_FIXTURE_MODULE));
    EXPECT_EQ(library.FindString(1), "from the library");
    EXPECT_EQ(library.Find(kTypeDialog, IDD_ALERT), nullptr);
    const auto* version = library.Find(vl::rc::kTypeVersion, 1);
    ASSERT_NE(version, nullptr);
    // The lower version word packs the third and fourth numbers, here 3 and 4.
    EXPECT_EQ(vl::rc::ParseVersionInfo(version->data).fixed.fileVersionLS, 0x00030004u);

    ResourceFile onDisk = ResourceFile::LoadFile(RC_TEST_FIXTURE_MODULE);
    EXPECT_EQ(onDisk.FindString(1), "from the library");
}

// A valid module without resources loads normally. Lookups then report nothing found instead of
// throwing, unlike the refused files in the tests below.
TEST(ResourceFileTest, ModuleWithoutTheSectionHasNoResources) {
    ResourceFile tool = ResourceFile::LoadFile(RC_TEST_VLRC);
    EXPECT_TRUE(tool.Resources().empty());
    EXPECT_EQ(tool.Find(kTypeDialog, 1), nullptr);
    EXPECT_EQ(tool.FindString(1), std::nullopt);
    EXPECT_EQ(tool.FindMessage(1), std::nullopt);
}

class ResourceFileErrorTest : public ScriptTest {};

// Returns why a load failed. Exceptions of another type are not caught and fail the test on their
// own.
ResourceError::Reason LoadFailure(const std::filesystem::path& path) {
    try {
        ResourceFile::LoadFile(path);
    } catch (const ResourceError& error) {
        return error.GetReason();
    }
    // The return value after this is a placeholder. The recorded failure is what fails the test,
    // even where the caller expects kCorrupt.
    ADD_FAILURE() << path << " loaded";
    return ResourceError::Reason::kCorrupt;
}

// The reasons are kept apart: a missing path is not found, readable content that is no module is
// not a module, even when empty, and a folder exists but cannot be read as a file.
TEST_F(ResourceFileErrorTest, FilesThatAreNotModulesAreRefused) {
    EXPECT_EQ(LoadFailure(m_dir / "missing.dll"), ResourceError::Reason::kNotFound);
    EXPECT_EQ(LoadFailure(Write("Readme.txt", "This is not a program.\n")),
              ResourceError::Reason::kNotAModule);
    EXPECT_EQ(LoadFailure(Write("empty.dll", "")), ResourceError::Reason::kNotAModule);
    EXPECT_EQ(LoadFailure(m_dir), ResourceError::Reason::kUnreadable);
}

TEST_F(ResourceFileErrorTest, DamagedSectionIsCorrupt) {
    auto bytes = ReadAll(RC_TEST_FIXTURE_MODULE);
    const std::string_view magic = "VLRS";
    // The lambda is needed because std::byte does not compare with char directly.
    auto found = std::search(bytes.begin(), bytes.end(), magic.begin(), magic.end(),
                             [](std::byte b, char c) { return b == static_cast<std::byte>(c); });
    // This has to stop the test, since the next line writes through the iterator.
    ASSERT_NE(found, bytes.end());
    found[4] = std::byte{99};  // a format version this reader does not know
    std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    EXPECT_EQ(LoadFailure(Write("damaged.so", text)), ResourceError::Reason::kCorrupt);

    // A module cut off inside its section headers is corrupt too, not a crash.
    EXPECT_EQ(LoadFailure(Write("cut.so", text.substr(0, text.size() - 100))),
              ResourceError::Reason::kCorrupt);
}

TEST(ResourceBlobTest, ASizeThatEndsBeforeTheEntriesIsCorrupt) {
    std::vector<vl::rc::BlobEntry> entries = {
        {vl::rc::kTypeRcData, 1, vl::rc::kLanguageNeutral, {std::byte{1}, std::byte{2}}}};
    const std::vector<std::byte> good = vl::rc::WriteResourceBlob(entries);
    // The untouched blob must load first, so that the failures below can be put down to the
    // changed size and the cut.
    ASSERT_EQ(ResourceFile::FromBlob(good).Resources().size(), 1u);
    // The blob's own size, in bytes 12 to 15, in a blob cut after its 16-byte header: inside
    // the header, the header alone, and past the end.
    for (std::uint32_t size : {0u, 4u, 15u, 16u, 17u}) {
        // Each round starts from a fresh copy of the header. Even size 16, which matches the cut
        // blob exactly, must be refused, because the entry that should follow is gone.
        std::vector<std::byte> blob(good.begin(), good.begin() + 16);
        // The size is written with its lowest byte first, so 17 becomes 11 00 00 00 in
        // hexadecimal.
        for (int i = 0; i < 4; ++i)
            blob[12 + i] = static_cast<std::byte>(size >> (8 * i));
        // A try block is used instead of EXPECT_THROW because the reason is checked too.
        try {
            ResourceFile::FromBlob(blob);
            ADD_FAILURE() << "size " << size << " was read";
        } catch (const ResourceError& error) {
            EXPECT_EQ(error.GetReason(), ResourceError::Reason::kCorrupt) << size;
        }
    }
}

using ResourceLookupTest = ScriptTest;

// Resource 1 exists in two languages but has no neutral form, while resource 2 has English and
// neutral forms. Between them they reach each step of the search.
TEST_F(ResourceLookupTest, FindPrefersTheLanguageThenNeutralThenAnyForDefaults) {
    auto file = Compile(
        "1 RCDATA LANGUAGE 7, 1 { 1 }\n"
        "1 RCDATA LANGUAGE 9, 1 { 2 }\n"
        "2 RCDATA LANGUAGE 9, 1 { 3 }\n"
        "2 RCDATA { 4 }\n");
    struct Case {
        std::uint16_t name;
        std::uint16_t language;
        int value;  // 0: not found
    };
    // Resource 1 in 0x040C finds nothing, since a specific language never falls back to another
    // specific one. The neutral 0x0000 and the defaults 0x0400 and 0x0800 take the first form, 1.
    // Resource 2 gives its neutral form, 4, for 0x0407 and for the defaults, although English was
    // written first.
    const Case cases[] = {
        {1, 0x0407, 1}, {1, 0x0409, 2}, {1, 0x040C, 0}, {1, 0x0000, 1}, {1, 0x0400, 1},
        {1, 0x0800, 1}, {2, 0x0409, 3}, {2, 0x0407, 4}, {2, 0x0000, 4}, {2, 0x0400, 4},
    };
    for (const auto& c : cases) {
        const auto* resource = file.Find(vl::rc::kTypeRcData, c.name, c.language);
        // No script value is 0, so 0 can stand for not found. The values fit in the low byte,
        // which is stored first.
        int value = resource == nullptr ? 0 : static_cast<int>(resource->data[0]);
        EXPECT_EQ(value, c.value) << c.name << " in language " << c.language;
    }
}

// Names are folded to upper case when they are built, beyond ASCII too. A number and a string with
// the same digits remain different names, and an invalid byte is kept while the letters around it
// still fold.
TEST(ResourceNameTest, StringNamesFoldUnicodeLetters) {
    EXPECT_EQ(vl::rc::ResourceName("Binary"), vl::rc::ResourceName("BINARY"));
    EXPECT_EQ(vl::rc::ResourceName("café").Name(), "CAFÉ");
    EXPECT_EQ(vl::rc::ResourceName("Ölfeld"), vl::rc::ResourceName("öLFELD"));
    EXPECT_NE(vl::rc::ResourceName("A"), vl::rc::ResourceName("B"));
    EXPECT_NE(vl::rc::ResourceName(65), vl::rc::ResourceName("65"));
    EXPECT_EQ(vl::rc::ResourceName("x\xFFy").Name(), "X\xFFY");  // invalid UTF-8 kept
}

}  // namespace

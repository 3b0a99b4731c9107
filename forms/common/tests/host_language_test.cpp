// The host program's language as a form finds it, the language file it reads and the program's
// folder, with this process standing in as the host program.
#include "forms/host_language.h"

#include "form_world.h"

#include <library/environment.h>
#include <mfc/dialog.h>
#include <rc/styles.h>
#include <world/programs.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace vl::forms {
namespace {

// Checks language detection, the choice of language file and the program folder while this process
// stands in for an Outlook host on a simulated machine. SetUp puts a copy of the versioned test
// program at the host path, registers this process under that path and opens a window whose handle
// the detection starts from. TearDown takes these away in the opposite order. The tests compare
// plain numbers and paths, and the registry value is written only by the test that needs it.
class HostLanguages : public testing::FormWorld {
protected:
    void SetUp() override {
        FormWorld::SetUp();
        // The test program of the version resources: German first, internal name "outlook",
        // product version 9.
        const char* bin = std::getenv("VL_BIN_DIR");
        // A failed assertion leaves SetUp here, so the null pointer never reaches the path
        // constructor below.
        ASSERT_NE(bin, nullptr);
        auto host = world::World::Current().Read([](world::Db& db) {
            return world::HostPathOnMachine(db, "WKS1", "C:\\Office\\OUTLOOK.EXE");
        });
        ASSERT_TRUE(host);
        // The copy needs its folder to be there already, since copy_file creates no directories.
        std::filesystem::create_directories(host->parent_path());
        std::filesystem::copy_file(std::filesystem::path(bin) / "VLVersioned", *host);
        // The returned id is kept because TearDown needs it to remove this registration again.
        m_program = world::World::Current().Write([&](world::Db& db) {
            return world::RegisterThisProcess(db, "WKS1", "ACME\\boss", "C:\\Office\\OUTLOOK.EXE",
                                              *host);
        });
        rc::DialogTemplate window;
        window.style = WS_POPUP | WS_CAPTION;
        window.cx = 50;
        window.cy = 20;
        ASSERT_TRUE(m_window.CreateIndirect(window));
    }
    void TearDown() override {
        m_window.DestroyWindow();
        world::World::Current().Write([&](world::Db& db) { world::ForgetProgram(db, m_program); });
        FormWorld::TearDown();
    }

    // ASSERT macros return from the function they stand in, which must therefore be void; a
    // failure here ends the helper, not the calling test. The key is created if it is not there
    // yet.
    static void SetLastUILanguage(DWORD language) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Microsoft\\Office\\9.0\\Outlook", 0,
                                 nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                                 nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueEx(key, "LastUILanguage", 0, REG_DWORD,
                                reinterpret_cast<const BYTE*>(&language), sizeof(language)),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }

    std::int64_t m_program = 0;
    CDialog m_window;
    library::CEnvironment m_environment;
};

TEST_F(HostLanguages, TheResourceLanguageUnlessTheNewerClientNamesItsOwn) {
    // 7 is the primary language number of German, taken from the program's resources. Once
    // LastUILanguage holds 1036 the answer is 12, since 1036 = 1 * 1024 + 12 and the low ten bits
    // of a language id are the primary language, here French.
    EXPECT_EQ(DetectHostLanguage(m_window.GetSafeHwnd(), m_environment), 7u);
    SetLastUILanguage(1036);
    EXPECT_EQ(DetectHostLanguage(m_window.GetSafeHwnd(), m_environment), 12u);
}

TEST_F(HostLanguages, NoHostWindowGivesNoLanguage) {
    EXPECT_EQ(DetectHostLanguage(nullptr, m_environment), 0u);
}

TEST_F(HostLanguages, TheLanguageFileLiesBesideTheProgramAndUnknownLanguagesKeepEnglish) {
    // An index of -2 means that the index is not compared for that row; only the path counts
    // there.
    struct Case {
        DWORD languageId;
        const char* file;
        int index;
    };
    const Case cases[] = {
        {0, "C:\\Forms\\ENGLISH.INI", 12},
        {7, "C:\\Forms\\GERMAN.INI", -2},
        {0x3F0, "C:\\Forms\\ENGLISH.INI", 12},
    };
    for (const Case& c : cases) {
        // Starting from -1 shows that the call itself writes the 12 expected for English.
        int index = -1;
        EXPECT_EQ(LanguageFilePath(c.languageId, index), c.file) << c.languageId;
        if (c.index != -2)
            EXPECT_EQ(index, c.index) << c.languageId;
    }
    EXPECT_EQ(ProgramFolder(), "C:\\Forms\\");
}

}  // namespace
}  // namespace vl::forms

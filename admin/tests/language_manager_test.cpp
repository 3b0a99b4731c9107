// The language manager started from the page: its command line, its end, and what the page
// makes of its exit code.
#include "admin_host.h"

#include <resource.h>

#include <mfc/window_api.h>
#include <win32/profile.h>
#include <world/programs.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace vl::admin::testing {
namespace {

using vl::ui::DialogDriver;

class LanguageManagerTest : public AdminHostTest {
protected:
    void SetUp() override {
        AdminHostTest::SetUp();
        m_report = m_folder / "texts_report.txt";
        setenv("VLADMIN_TEST_REPORT", m_report.c_str(), 1);
        unsetenv("VLADMIN_TEST_EXIT");
        Initialize();
        StoreSettings({});
    }
    void TearDown() override {
        unsetenv("VLADMIN_TEST_REPORT");
        unsetenv("VLADMIN_TEST_EXIT");
        unsetenv("VL_UI_SCRIPT");
        AdminHostTest::TearDown();
    }
    // The program as the share holds it: EXSRV1's ADD-INS share is its C:\exchsrvr\ADD-INS.
    void InstallProgram(const char* built) {
        std::filesystem::copy_file(
            BuiltFile(built),
            HostPath("EXSRV1", "C:\\exchsrvr\\ADD-INS\\VLADMIN\\I386") / "VLTEXTS.EXE",
            std::filesystem::copy_options::overwrite_existing);
    }
    // Opens the page with the language chosen in its language dialog.
    void OpenOnLanguage(const char* language) {
        LoadPages();
        OpenPage([language](DialogDriver& d) {
            d.Choose(1176, language);
            d.Click(IDOK);
        });
    }
    // Runs the launch with the waiting dialog left to the program's end; how many times it
    // marked the page changed.
    int Launch() {
        m_automation.OnDialog(IDD_WAITING, [](DialogDriver& d) {
            EXPECT_EQ(d.Caption(), "Waiting...");
            d.Wait();
        });
        const int before = g_store.invalidations;
        Page().Click(IDC_LANGUAGE_MANAGER);
        return g_store.invalidations - before;
    }
    std::string Report() const {
        std::ifstream file(m_report);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    std::filesystem::path m_report;
};

TEST_F(LanguageManagerTest, ASaveEndingWithZeroMarksThePageChanged) {
    InstallProgram("admin_fake_texts");
    setenv("VLADMIN_TEST_EXIT", "0", 1);
    OpenOnLanguage("GERMAN");
    EXPECT_EQ(Launch(), 1);
    // The program by its quoted path, the two arguments, the share folder as working folder.
    EXPECT_EQ(Report(),
              "\"\\\\EXSRV1\\ADD-INS\\VLADMIN\\I386\\VLTEXTS.EXE\" /language=GERMAN "
              "/servers=EXSRV1\n\\\\EXSRV1\\ADD-INS\\VLADMIN\\I386\n");
}

TEST_F(LanguageManagerTest, ClosedWithoutSavingChangesNothing) {
    InstallProgram("admin_fake_texts");
    setenv("VLADMIN_TEST_EXIT", "1", 1);
    LoadPages();
    OpenPage();
    EXPECT_EQ(Launch(), 0);
    EXPECT_NE(Report().find("/language=ENGLISH /servers=EXSRV1"), std::string::npos);
}

TEST_F(LanguageManagerTest, AFailedStartSaysSoAndNeverMarksThePageChanged) {
    LoadPages();
    OpenPage();
    const int before = g_store.invalidations;
    m_automation.ExpectMessageBox(
        {"Failed to start Language Manager.", "KS Vellora", MB_OK, 0, IDOK});
    Page().Click(IDC_LANGUAGE_MANAGER);
    EXPECT_EQ(g_store.invalidations, before);
}

TEST_F(LanguageManagerTest, WithoutAServerThereIsNoCommandLine) {
    InstallProgram("admin_fake_texts");
    LoadPages(u"");
    ExpectPageBox(
        "The server of this object is not known: its rules and user lists cannot be "
        "read or written.",
        MB_ICONSTOP);
    OpenPage();
    m_automation.ExpectMessageBox({"Invalid command line.", "KS Vellora", MB_OK, 0, IDOK});
    const int before = g_store.invalidations;
    Page().Click(IDC_LANGUAGE_MANAGER);
    EXPECT_EQ(g_store.invalidations, before);
    EXPECT_EQ(Report(), "");
}

// The delivered language manager takes the command line the page builds: it opens the chosen
// language's file on the share, saves it and ends with 0.
TEST_F(LanguageManagerTest, TheDeliveredLanguageManagerSavesTheChosenLanguage) {
    InstallProgram("VLTexts");
    const std::filesystem::path script = m_folder / "texts.vlui";
    std::ofstream(script)
        << R"(messagebox "Failed to open GERMAN.INI file. Loading defaults..." * MB_OK MB_NOICON IDOK
dialog "Language Manager v3.0 - [GERMAN]"
  tab 0x3020 1
  set 1011 "Weiter"
  click 1
)";
    setenv("VL_UI_SCRIPT", script.c_str(), 1);
    OpenOnLanguage("GERMAN");
    EXPECT_EQ(Launch(), 1);
    char value[64] = {};
    GetPrivateProfileString("FORM", "OKButton", "", value, sizeof value,
                            (std::string(kShare) + "GERMAN.INI").c_str());
    EXPECT_STREQ(value, "Weiter");
}

}  // namespace
}  // namespace vl::admin::testing

/*
 * Checks that HtmlHelpA records a help topic it shows and records nothing when it fails. The
 * fixture puts a help file into the program folder of the temporary world, the tests call
 * HtmlHelpA, and HelpViews returns the recorded views in call order.
 */
#include "win32/html_help.h"

#include "module_fixture.h"
#include "win32/errors.h"
#include "win32/last_error.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using vl::win32::testing::ModuleWorld;

class HtmlHelp : public ModuleWorld {
protected:
    void SetUp() override {
        ModuleWorld::SetUp();
        // The folder comes from the base SetUp, so this has to follow it.
        std::ofstream(Host("WKS1", kProgramFolder) / "Vellora.chm") << "help";
    }
};

TEST_F(HtmlHelp, ATopicShownIsRecordedWithItsFileAndTopic) {
    EXPECT_NE(HtmlHelpA(nullptr, "c:\\apps\\vellora\\VELLORA.CHM", HH_DISPLAY_TOPIC, 0), nullptr);
    EXPECT_NE(
        HtmlHelpA(nullptr, "C:\\Apps\\Vellora\\Vellora.chm::/options.htm", HH_DISPLAY_TOPIC, 0),
        nullptr);
    // For this command the last argument carries a pointer to the topic's name.
    const char topic[] = "index.htm";
    EXPECT_NE(HtmlHelpA(nullptr, "C:\\Apps\\Vellora\\Vellora.chm", HH_DISPLAY_TOPIC,
                        reinterpret_cast<DWORD_PTR>(topic)),
              nullptr);
    auto views = vl::win32::HelpViews();
    ASSERT_EQ(views.size(), 3u);
    EXPECT_EQ(views[0].machine, "WKS1");
    EXPECT_EQ(views[0].account, "ACME\\jdoe");
    // The first call used other letter case; the record has the spelling of the file on disk.
    EXPECT_EQ(views[0].file, "C:\\Apps\\Vellora\\Vellora.chm");
    EXPECT_EQ(views[0].topic, "");
    EXPECT_GT(views[0].shownAt, 0);
    // A topic given after "::" keeps its slash, one given by pointer is stored as passed.
    EXPECT_EQ(views[1].topic, "/options.htm");
    EXPECT_EQ(views[2].topic, "index.htm");
}

TEST_F(HtmlHelp, AMissingFileOrAnotherCommandShowsNothing) {
    // A missing folder and a missing file have different codes, and a folder named as the file
    // counts as a missing file.
    struct Case {
        const char* file;
        UINT command;
        DWORD error;
    } cases[] = {
        {"C:\\Apps\\Vellora\\Missing.chm", HH_DISPLAY_TOPIC, ERROR_FILE_NOT_FOUND},
        {"C:\\Apps\\Gone\\Vellora.chm", HH_DISPLAY_TOPIC, ERROR_PATH_NOT_FOUND},
        {"C:\\Apps\\Vellora", HH_DISPLAY_TOPIC, ERROR_FILE_NOT_FOUND},
        {"", HH_DISPLAY_TOPIC, ERROR_INVALID_PARAMETER},
        {nullptr, HH_DISPLAY_TOPIC, ERROR_INVALID_PARAMETER},
        {"C:\\Apps\\Vellora\\Vellora.chm", 0x000F, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "(null)");
        SetLastError(0);
        EXPECT_EQ(HtmlHelpA(nullptr, c.file, c.command, 0), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_TRUE(vl::win32::HelpViews().empty());
}

}  // namespace

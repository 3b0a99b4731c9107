// Reading setup's file list, and the names it lets through.
#include "setup/file_list.h"

#include "setup_world.h"

#include <library/error_text.h>
#include <win32/errors.h>

#include <gtest/gtest.h>

namespace vl::setup {
namespace {

// Checks how a line of the file list becomes a source and a target name, which names are refused,
// and how ReadFileList handles a whole file. Padded builds the 40-character lines that most tests
// feed to AddFileListLine directly or through a file on the simulated machine. Sources and targets
// are parallel lists, so the tests look at both after a success and after a refusal.
std::string Padded(const std::string& source, const std::string& target) {
    // The source is filled up on the right and the target on the left: "doc\VLADMIN.HLP" has 15
    // characters and gets 5 spaces in front. Neither name may be longer than 20, or the unsigned
    // subtraction wraps round.
    return source + std::string(20 - source.size(), ' ') + std::string(20 - target.size(), ' ') +
           target;
}

TEST(FileListLine, FieldsAreTheFirstAndLastTwentyCharacters) {
    struct Case {
        std::string line;
        std::string source;
        std::string target;
    } cases[] = {
        {Padded("VLUForm.exe", "VLUForm.exe"), "VLUForm.exe", "VLUForm.exe"},
        {Padded("VLADMIN.HLP", "doc\\VLADMIN.HLP"), "VLADMIN.HLP", "doc\\VLADMIN.HLP"},
        // Shorter than 20: the whole line gives both names.
        {"ENGLISH.INI", "ENGLISH.INI", "ENGLISH.INI"},
        // Longer than 40: the middle is ignored.
        {"A.EXE" + std::string(15, ' ') + "ignored" + std::string(16, ' ') + "B.EXE", "A.EXE",
         "B.EXE"},
        // Between 20 and 40 characters the fields overlap.
        {"ABCDEFGHIJKLMNOPQRSTUV", "ABCDEFGHIJKLMNOPQRST", "CDEFGHIJKLMNOPQRSTUV"},
    };
    // The overlapping case has 22 characters, A to V: the first 20 end at T and the last 20 begin
    // at C.
    for (const Case& c : cases) {
        FileList list;
        ASSERT_TRUE(AddFileListLine(c.line, list)) << c.line;
        // Stops the test here if nothing was added, as the lines below read element 0.
        ASSERT_EQ(list.sources.size(), 1u);
        EXPECT_EQ(list.sources[0], c.source) << c.line;
        EXPECT_EQ(list.targets[0], c.target) << c.line;
    }
}

TEST(FileListLine, BlankLinesAddNothingAndNamesThatLeaveTheirFolderAreRefused) {
    FileList list;
    EXPECT_TRUE(AddFileListLine("", list));
    // A blank line counts as success, so true alone does not mean that a name was added.
    EXPECT_TRUE(AddFileListLine(std::string(40, ' '), list));
    EXPECT_TRUE(list.sources.empty() && list.targets.empty());

    // Empty names would copy setup's folder or delete the product folder itself; the others
    // would reach outside the folders.
    const std::string refused[] = {
        std::string(20, ' ') + "           VELLORA.EXE",  // no source
        "VELLORA.EXE" + std::string(29, ' ') + "\t",      // a target of a tab only
        Padded("VELLORA.EXE", ".."),
        Padded("VELLORA.EXE", "..\\VELLORA.EXE"),
        Padded("VELLORA.EXE", "i386\\VELLORA.EXE"),
        Padded("VELLORA.EXE", "doc\\..\\X"),
        Padded("VELLORA.EXE", "\\VELLORA.EXE"),
        Padded("VELLORA.EXE", "C:VELLORA.EXE"),
        Padded("VELLORA.EXE", "doc\\"),
        Padded("VELLORA.EXE", "a/b"),
        Padded("..\\secret", "VELLORA.EXE"),
        Padded("C:\\x.exe", "VELLORA.EXE"),
        Padded("\\\\S\\x\\y.exe", "VELLORA.EXE"),
        Padded("dist\\\\x.exe", "VELLORA.EXE"),
    };
    for (const std::string& line : refused) {
        FileList one;
        EXPECT_FALSE(AddFileListLine(line, one)) << line;
        // A refused line must add neither name, or the two lists would no longer match by index.
        EXPECT_TRUE(one.sources.empty() && one.targets.empty()) << line;
    }
    // A source may come from a folder below setup's.
    FileList nested;
    // Targets are held to a stricter rule: the only folder they may name is doc, while a source
    // may name another, such as help.
    EXPECT_TRUE(AddFileListLine(Padded("help\\VLADMIN.HLP", "doc\\VLADMIN.HLP"), nested));
}

TEST(FileListNames, ProductNamesArePlainOrInTheDocFolder) {
    EXPECT_TRUE(IsProductFileName("VELLORA.EXE"));
    // The folder is compared without regard to case, and only one level below it is accepted.
    EXPECT_TRUE(IsProductFileName("DOC\\x.hlp"));
    EXPECT_FALSE(IsProductFileName(""));
    EXPECT_FALSE(IsProductFileName("docs\\x.hlp"));
    EXPECT_FALSE(IsProductFileName("doc\\sub\\x.hlp"));
    // These names do not come from lines of the file, so they are checked here against the same
    // rule.
    for (const char* name : kInstalledOnlyNames)
        EXPECT_TRUE(IsProductFileName(name)) << name;
}

class FileListFile : public testing::SetupWorld {};

TEST_F(FileListFile, IsReadLineByLineWithoutLineEnds) {
    // The empty line in the middle must be passed over, and a "\r" left at the end would become
    // part of the target's 20 characters.
    PutFile("Files.dat", Padded("VELLORA.EXE", "VELLORA.EXE") + "\r\n\r\n" +
                             Padded("ENGLISH.INI", "English.ini"));
    FileList list;
    std::string error;
    ASSERT_TRUE(ReadFileList("C:\\VLSETUP\\Files.dat", list, error)) << error;
    EXPECT_EQ(list.sources, (std::vector<std::string>{"VELLORA.EXE", "ENGLISH.INI"}));
    EXPECT_EQ(list.targets, (std::vector<std::string>{"VELLORA.EXE", "English.ini"}));

    PutFile("Files.dat", "");
    // The list still holds the two names from the first read, so an empty result shows that a
    // successful read replaces the contents.
    ASSERT_TRUE(ReadFileList("C:\\VLSETUP\\Files.dat", list, error)) << error;
    EXPECT_TRUE(list.sources.empty() && list.targets.empty());
}

TEST_F(FileListFile, AMissingFileOrABadLineFailsAndLeavesTheListAlone) {
    // The entry put in beforehand shows whether a failed read touches the caller's list.
    FileList list{{"kept"}, {"kept"}};
    std::string error;
    EXPECT_FALSE(ReadFileList("C:\\VLSETUP\\Missing.dat", list, error));
    EXPECT_EQ(error, "Could not read the file: C:\\VLSETUP\\Missing.dat\n" +
                         library::Win32ErrorText(ERROR_FILE_NOT_FOUND));

    PutFile("Files.dat", Padded("VELLORA.EXE", "VELLORA.EXE") + "\r\n" +
                             Padded("VELLORA.EXE", "..\\..\\VELLORA.EXE") + "\r\n");
    EXPECT_FALSE(ReadFileList("C:\\VLSETUP\\Files.dat", list, error));
    // Lines are counted from 1, and the bad name stands on the second.
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
    // The first line was good, yet it is missing here too: the list changes only if the whole file
    // is accepted.
    EXPECT_EQ(list.sources, std::vector<std::string>{"kept"});
}

}  // namespace
}  // namespace vl::setup

/*
 * Runs file searches against a small folder that the fixture builds anew for each test in the
 * simulated world. FindFile starts a search, and FindNextFile then makes an entry current and
 * tells whether another one follows. The name, path and attribute getters describe that current
 * entry, so they are read after FindNextFile, even when it returns FALSE.
 */
#include "mfc/file_find.h"

#include "mfc_world.h"
#include "win32/errors.h"
#include "win32/last_error.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

class FileFindTest : public vl::mfc::testing::MfcWorldTest {
protected:
    // The base setup comes first because the files are put into the world it prepares. With "."
    // and "..", the folder lists seven entries, a number the "*.*" test relies on.
    void SetUp() override {
        MfcWorldTest::SetUp();
        PutFile("C:\\Data\\English.INI", "[FORM]\r\n");
        PutFile("C:\\Data\\GERMAN.ini", "[FORM]\r\nSendButton=Senden\r\n");
        PutFile("C:\\Data\\VELLORA.DAT", "/o=Acme/ou=East");
        PutFile("C:\\Data\\notes", "");
        ASSERT_TRUE(CreateDirectory("C:\\Data\\i386", nullptr));
    }

    // Every entry the pattern finds, by name, with its full path.
    static std::map<std::string, std::string> Found(const char* pattern) {
        std::map<std::string, std::string> found;
        CFileFind finder;
        BOOL more = finder.FindFile(pattern);
        while (more) {
            // The result is about the next entry, not this one. Testing it before storing the
            // entry would lose the last match.
            more = finder.FindNextFile();
            found[finder.GetFileName()] = finder.GetFilePath();
        }
        return found;
    }
};

TEST_F(FileFindTest, WildcardsMatchNamesWithoutRegardToCase) {
    std::map<std::string, std::string> found = Found("C:\\Data\\*.ini");
    EXPECT_EQ(found, (std::map<std::string, std::string>{
                         {"English.INI", "C:\\Data\\English.INI"},
                         {"GERMAN.ini", "C:\\Data\\GERMAN.ini"},
                     }));
    EXPECT_EQ(Found("c:\\data\\?ELLORA.*").size(), 1u);
    // "*.*" also finds names without an extension, and the folder's own entries.
    std::map<std::string, std::string> all = Found("C:\\Data\\*.*");
    EXPECT_EQ(all.size(), 7u);
    EXPECT_TRUE(all.count("notes"));
    EXPECT_TRUE(all.count(".."));
}

TEST_F(FileFindTest, TellsFoldersDotsAndFilesApart) {
    struct Entry {
        bool directory;
        bool dots;
        DWORD length;
        std::string title;
    };
    std::map<std::string, Entry> entries;
    CFileFind finder;
    BOOL more = finder.FindFile("C:\\Data\\*");
    while (more) {
        more = finder.FindNextFile();
        // The comparisons with FALSE turn the integer BOOL into bool, since brace initialisation
        // rejects that narrowing conversion.
        entries[finder.GetFileName()] = {finder.IsDirectory() != FALSE, finder.IsDots() != FALSE,
                                         finder.GetLength(), finder.GetFileTitle()};
    }
    ASSERT_EQ(entries.count("."), 1u);
    EXPECT_TRUE(entries["."].dots);
    EXPECT_TRUE(entries[".."].dots);
    EXPECT_TRUE(entries["i386"].directory);
    EXPECT_FALSE(entries["i386"].dots);
    EXPECT_FALSE(entries["VELLORA.DAT"].directory);
    // The fixture's "/o=Acme/ou=East" is 7 + 8 = 15 bytes.
    EXPECT_EQ(entries["VELLORA.DAT"].length, 15u);
    EXPECT_EQ(entries["VELLORA.DAT"].title, "VELLORA");
    EXPECT_EQ(entries["notes"].title, "notes");
}

TEST_F(FileFindTest, AnExactPathFindsThatOneEntry) {
    CFileFind finder;
    // The pattern is in lower case, yet the name and path come back in the spelling the file was
    // stored with.
    ASSERT_TRUE(finder.FindFile("C:\\Data\\vellora.dat"));
    // FALSE means that nothing follows; the single match is still loaded, as the next checks show.
    EXPECT_FALSE(finder.FindNextFile());
    EXPECT_EQ(finder.GetFileName(), "VELLORA.DAT");
    EXPECT_EQ(finder.GetFilePath(), "C:\\Data\\VELLORA.DAT");
    // A folder is found by its own path too.
    ASSERT_TRUE(finder.FindFile("C:\\Data\\I386"));
    // FindFile alone does not make the entry current, so this step must precede the attribute
    // query.
    finder.FindNextFile();
    EXPECT_TRUE(finder.IsDirectory());
}

TEST_F(FileFindTest, ReportsReadOnlyFiles) {
    ASSERT_TRUE(SetFileAttributes("C:\\Data\\VELLORA.DAT", FILE_ATTRIBUTE_READONLY));
    CFileFind finder;
    ASSERT_TRUE(finder.FindFile("C:\\Data\\VELLORA.DAT"));
    finder.FindNextFile();
    EXPECT_TRUE(finder.IsReadOnly());
    // Reusing the finder shows that the read-only state belongs to the entry and does not linger
    // from the previous search.
    ASSERT_TRUE(finder.FindFile("C:\\Data\\notes"));
    finder.FindNextFile();
    EXPECT_FALSE(finder.IsReadOnly());
}

TEST_F(FileFindTest, NothingFoundLeavesTheSearchesCode) {
    struct Case {
        const char* pattern;
        DWORD code;
    };
    // The code tells how far the lookup got: the folder exists but nothing matches, the folder is
    // missing, or the server cannot be found.
    const Case cases[] = {
        {"C:\\Data\\*.exe", ERROR_FILE_NOT_FOUND},
        {"C:\\Data\\missing.txt", ERROR_FILE_NOT_FOUND},
        {"C:\\NoFolder\\*.*", ERROR_PATH_NOT_FOUND},
        {"\\\\NOSERVER\\ADD-INS\\*.*", ERROR_BAD_NETPATH},
    };
    for (const Case& c : cases) {
        CFileFind finder;
        // Clearing the code first ensures that the value checked below was set by this search and
        // not left by the previous row.
        SetLastError(0);
        EXPECT_FALSE(finder.FindFile(c.pattern)) << c.pattern;
        EXPECT_EQ(GetLastError(), c.code) << c.pattern;
        // After a failed search the finder still answers, with no further entry, an empty name and
        // no directory flag.
        EXPECT_FALSE(finder.FindNextFile());
        EXPECT_TRUE(finder.GetFileName().IsEmpty());
        EXPECT_FALSE(finder.IsDirectory());
    }
}

TEST_F(FileFindTest, ARelativePatternGivesFullPaths) {
    // The pattern has no folder, so the paths found must be completed from the current directory.
    ASSERT_TRUE(SetCurrentDirectory("C:\\Data"));
    std::map<std::string, std::string> found = Found("*.DAT");
    EXPECT_EQ(found,
              (std::map<std::string, std::string>{{"VELLORA.DAT", "C:\\Data\\VELLORA.DAT"}}));
}

TEST_F(FileFindTest, ANewSearchForgetsTheOldOne) {
    CFileFind finder;
    ASSERT_TRUE(finder.FindFile("C:\\Data\\*.ini"));
    // Two .ini files match and only one is consumed, so a leftover match is pending when the next
    // search starts. It must not show up there.
    finder.FindNextFile();
    ASSERT_TRUE(finder.FindFile("C:\\Data\\notes"));
    EXPECT_FALSE(finder.FindNextFile());
    EXPECT_EQ(finder.GetFileName(), "notes");
    // Closing also drops the current entry, so the name becomes empty.
    finder.Close();
    EXPECT_TRUE(finder.GetFileName().IsEmpty());
}

}  // namespace

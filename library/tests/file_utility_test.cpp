// Setup's file utilities on the servers' shares and a workstation's disk.
#include "library/file_utility.h"

#include "admin_world.h"
#include "library/error_text.h"

#include <win32/errors.h>
#include <win32/files.h>
#include <world/paths.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace vl::library {
namespace {

// No trailing backslash here, so whatever is joined to it brings its own separator; kProduct ends
// in one, so a bare file name can follow it directly.
constexpr const char* kAddIns = "\\\\EXSRV1\\ADD-INS";
constexpr const char* kProduct = "\\\\EXSRV1\\ADD-INS\\VLADMIN\\i386\\";

class FileUtilities : public testing::AdminWorld {
protected:
    // Maps a path on a simulated machine to the real file behind it, so that a test can look at
    // the result without going through the Win32 calls under test.
    static std::filesystem::path Host(const std::string& machine, const std::string& local) {
        auto host = world::World::Current().Read(
            [&](world::Db& db) { return world::HostPathOnMachine(db, machine, local); });
        // A failed lookup is recorded without ending the test, because a gtest ASSERT cannot be
        // used in a function that returns a value. The caller then goes on with an empty path.
        EXPECT_TRUE(host) << local;
        return host.value_or(std::filesystem::path());
    }
    // A path of the ADD-INS share of EXSRV1 in the world's tree.
    static std::filesystem::path OnShare(const std::string& relative) {
        // The relative part may use forward slashes, as the callers do.
        return Host("EXSRV1", "C:\\exchsrvr\\ADD-INS\\" + relative);
    }
    static void WriteText(const std::string& path, const std::string& text) {
        // The ASSERT leaves only this helper. The calling test carries on after a failed write,
        // with the failure recorded.
        ASSERT_EQ(win32::WriteWorldFile(path, text), 0u) << path;
    }
    // The sample libraries are looked up beside the running test program, whose location comes
    // from the Linux /proc link, so the working directory does not matter.
    static std::filesystem::path Built(const std::string& name) {
        return std::filesystem::read_symlink("/proc/self/exe").parent_path() / name;
    }

    CFileUtility m_files;
};

TEST_F(FileUtilities, AFolderPathIsCreatedLevelByLevelBelowItsBase) {
    ASSERT_TRUE(m_files.CreateFolderPath("VLADMIN", kAddIns)) << m_files.GetErrorText();
    // This file shows that the second call passes through the existing VLADMIN folder without
    // making it anew.
    WriteText(std::string(kAddIns) + "\\VLADMIN\\kept.txt", "kept");
    // Both arguments end in a backslash this time; neither may lead to an empty level or a doubled
    // separator.
    ASSERT_TRUE(m_files.CreateFolderPath("VLADMIN\\i386\\doc\\", std::string(kAddIns) + "\\"))
        << m_files.GetErrorText();
    EXPECT_TRUE(std::filesystem::is_directory(OnShare("VLADMIN/i386/doc")));
    EXPECT_TRUE(std::filesystem::exists(OnShare("VLADMIN/kept.txt")));
    // A path that is already there in full counts as success.
    EXPECT_TRUE(m_files.CreateFolderPath("VLADMIN\\i386\\doc", kAddIns));

    // The base is neither checked nor created.
    EXPECT_FALSE(m_files.CreateFolderPath("a\\b", std::string(kAddIns) + "\\Missing"));
    // The message names the level that failed, here Missing\a, and not the whole requested path
    // ending in a\b.
    EXPECT_EQ(m_files.GetErrorText(), std::string("Could not create the directory: ") + kAddIns +
                                          "\\Missing\\a\n" + Win32ErrorText(ERROR_PATH_NOT_FOUND));
    // A level that is a file counts as there; the level below it cannot be made.
    WriteText(std::string(kAddIns) + "\\FILE", "a file");
    EXPECT_FALSE(m_files.CreateFolderPath("FILE\\sub", kAddIns));
    // Searching backwards from position 0 makes this a test of the prefix alone, so the system's
    // text after the line feed is left open.
    EXPECT_EQ(m_files.GetErrorText().rfind(
                  std::string("Could not create the directory: ") + kAddIns + "\\FILE\\sub\n", 0),
              0u);

    // Without a base the walk starts after the drive root.
    ASSERT_TRUE(m_files.CreateFolderPath("C:\\Data\\One\\Two", "")) << m_files.GetErrorText();
    EXPECT_TRUE(std::filesystem::is_directory(Host("ADMIN1", "C:\\Data\\One\\Two")));
}

TEST_F(FileUtilities, FilesAreCopiedOverReadOnlyCopiesOnlyOnceTheyAreWritable) {
    ASSERT_TRUE(m_files.CreateFolderPath("VLADMIN\\i386", kAddIns));
    ASSERT_TRUE(m_files.CreateFolderPath("C:\\Setup", ""));
    WriteText("C:\\Setup\\VELLORA.EXE", "first");
    // The attribute is put on the source, because the copy takes it over and so blocks the next
    // copy to the same target.
    ASSERT_TRUE(SetFileAttributes("C:\\Setup\\VELLORA.EXE", FILE_ATTRIBUTE_READONLY));
    const std::string target = std::string(kProduct) + "VELLORA.EXE";
    ASSERT_TRUE(m_files.CopyFileTo("C:\\Setup\\VELLORA.EXE", target)) << m_files.GetErrorText();
    EXPECT_EQ(GetFileAttributes(target.c_str()), FILE_ATTRIBUTE_READONLY);

    // The file copied a moment ago is now the obstacle: an existing target is overwritten, but not
    // while it is read-only.
    EXPECT_FALSE(m_files.CopyFileTo("C:\\Setup\\VELLORA.EXE", target));
    EXPECT_EQ(m_files.GetErrorText(), "Could not copy the file: C:\\Setup\\VELLORA.EXE\nto: " +
                                          target + "\n" + Win32ErrorText(ERROR_ACCESS_DENIED));
    ASSERT_TRUE(SetFileAttributes(target.c_str(), FILE_ATTRIBUTE_NORMAL));
    // The source is cleared as well, since it is about to be rewritten and would otherwise pass
    // the attribute on again.
    ASSERT_TRUE(SetFileAttributes("C:\\Setup\\VELLORA.EXE", FILE_ATTRIBUTE_NORMAL));
    WriteText("C:\\Setup\\VELLORA.EXE", "second");
    ASSERT_TRUE(m_files.CopyFileTo("C:\\Setup\\VELLORA.EXE", target)) << m_files.GetErrorText();
    std::string contents;
    ASSERT_EQ(win32::ReadWorldFile(target, contents), 0u);
    EXPECT_EQ(contents, "second");

    // The target exists and is writable here, so the code can only come from the missing source.
    EXPECT_FALSE(m_files.CopyFileTo("C:\\Setup\\MISSING.EXE", target));
    EXPECT_EQ(m_files.GetErrorText(), "Could not copy the file: C:\\Setup\\MISSING.EXE\nto: " +
                                          target + "\n" + Win32ErrorText(ERROR_FILE_NOT_FOUND));
}

TEST_F(FileUtilities, RemovalsLeaveMissingPathsAloneAndFoldersOnlyWhenEmpty) {
    ASSERT_TRUE(m_files.CreateFolderPath("VLADMIN\\i386", kAddIns));
    const std::string folder = std::string(kProduct);
    const std::string file = folder + "VELLORA.DAT";
    WriteText(file, "/o=Acme/ou=East");

    EXPECT_FALSE(m_files.RemoveFolder(folder));
    // The message gives the folder without its closing backslash although the call passed one, so
    // the expected text has to drop it.
    const std::string withoutBackslash = folder.substr(0, folder.size() - 1);
    EXPECT_EQ(m_files.GetErrorText(), "Could not remove the directory: " + withoutBackslash + "\n" +
                                          Win32ErrorText(ERROR_DIR_NOT_EMPTY));
    // A read-only file is not forced away; the caller has to clear the attribute first, as the
    // next steps do.
    ASSERT_TRUE(SetFileAttributes(file.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(m_files.RemoveFile(file));
    EXPECT_EQ(m_files.GetErrorText(),
              "Could not remove the file: " + file + "\n" + Win32ErrorText(ERROR_ACCESS_DENIED));
    ASSERT_TRUE(SetFileAttributes(file.c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(m_files.RemoveFile(file)) << m_files.GetErrorText();
    EXPECT_TRUE(m_files.RemoveFolder(folder)) << m_files.GetErrorText();
    EXPECT_FALSE(std::filesystem::exists(OnShare("VLADMIN/i386")));

    // Removing what is already gone succeeds and leaves the last error text as it was, so that
    // text says something only after a call that returned FALSE.
    const std::string before = m_files.GetErrorText();
    EXPECT_TRUE(m_files.RemoveFile(file));
    EXPECT_TRUE(m_files.RemoveFolder(folder));
    EXPECT_EQ(m_files.GetErrorText(), before);
}

TEST_F(FileUtilities, TheFoldersEndInABackslash) {
    // The name stays empty until GetSystemFolder has been called.
    EXPECT_EQ(m_files.GetSystemFolderName(), "");
    ASSERT_TRUE(m_files.GetSystemFolder()) << m_files.GetErrorText();
    EXPECT_EQ(m_files.GetSystemFolderName(), "C:\\WINNT\\system32\\");
    ASSERT_TRUE(m_files.GetCurrentFolder()) << m_files.GetErrorText();
    char current[260] = {};
    ASSERT_NE(GetCurrentDirectory(sizeof current, current), 0u);
    std::string expected = current;
    if (expected.back() != '\\')
        expected += '\\';
    EXPECT_EQ(m_files.GetCurrentFolderName(), expected);
}

TEST_F(FileUtilities, VersionNumbersAreReadAsNumbers) {
    ASSERT_TRUE(m_files.CreateFolderPath("VLADMIN\\i386", kAddIns));
    // The major number is the first in the text and the minor number the last, whatever lies
    // between: "3, 0, 0, 1" gives 3 and 1. Numbers are read whole, so "4.12" gives 12 and not 1 or
    // 2.
    struct Case {
        const char* file;
        const char* text;  // the US English FileVersion the library carries
        int major;
        int minor;
    };
    const Case cases[] = {
        {"VLVersion0.dll", "3, 0, 0, 1", 3, 1}, {"VLVersion1.dll", "2.5", 2, 5},
        {"VLVersion2.dll", "10.0", 10, 0},      {"VLVersion3.dll", "4.12", 4, 12},
        {"VLVersion4.dll", "Beta", -1, -1},  // neither end is a number: both kept
    };
    for (const Case& c : cases) {
        std::filesystem::copy_file(Built(c.file), OnShare(std::string("VLADMIN/i386/") + c.file));
        // Starting at -1 tells a number that was left alone, as for "Beta", from a 0 that was
        // read, as for "10.0".
        int major = -1;
        int minor = -1;
        EXPECT_TRUE(m_files.GetFileVersion(kProduct + std::string(c.file), major, minor))
            << c.text << ": " << m_files.GetErrorText();
        EXPECT_EQ(major, c.major) << c.text;
        EXPECT_EQ(minor, c.minor) << c.text;
    }
}

TEST_F(FileUtilities, AVersionThatCannotBeReadSaysWhereItFailed) {
    ASSERT_TRUE(m_files.CreateFolderPath("VLADMIN\\i386", kAddIns));
    std::filesystem::copy_file(Built("VLVersionGerman.dll"), OnShare("VLADMIN/i386/VLADMIN.DLL"));
    WriteText(std::string(kProduct) + "Readme.txt", "no resources");
    // Reading a version can fail at two stages, each with its own opening. The first two cases end
    // in the same error code, so only the opening tells them apart.
    struct Case {
        const char* file;
        const char* opening;
        DWORD code;
    };
    const Case cases[] = {
        {"VLADMIN.DLL",
         "Could not extract file version information from: ", ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"Readme.txt",
         "Could not retrieve information about the file: ", ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"MISSING.DLL", "Could not retrieve information about the file: ", ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        const std::string path = kProduct + std::string(c.file);
        // Both start at a value no case would produce, to show that a failed call writes to
        // neither.
        int major = 7;
        int minor = 7;
        EXPECT_FALSE(m_files.GetFileVersion(path, major, minor)) << c.file;
        EXPECT_EQ(m_files.GetErrorText(), c.opening + path + "\n" + Win32ErrorText(c.code));
        EXPECT_EQ(major, 7);
        EXPECT_EQ(minor, 7);
    }
}

}  // namespace
}  // namespace vl::library

// File removal by the service and the workstation programs.
#include "library/environment.h"

#include "library/error_text.h"
#include "environment_world.h"

#include <win32/errors.h>
#include <win32/files.h>

#include <gtest/gtest.h>

#include <string>

namespace vl::library {
namespace {

// A file on a server's share, so removal is tried over a network path as well as on the local
// drive.
constexpr const char* kFormConfiguration = "\\\\EXSRV2\\ADD-INS\\Form.cfg";

class FileRemoval : public testing::EnvironmentWorld {
protected:
    static void Create(const std::string& path) {
        // A fatal assertion leaves only this helper, not the test that called it; the test goes on
        // without the file.
        ASSERT_EQ(win32::WriteWorldFile(path, "[Description]\r\n"), 0u) << path;
    }
    static bool Exists(const std::string& path) {
        // Only the presence of attributes counts, so a read-only file exists too.
        return GetFileAttributes(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    }

    // One object serves the whole test, so the text and code of one removal are still there when
    // the next begins.
    CEnvironment m_environment;
};

TEST_F(FileRemoval, RemovesTheFileAndNothingBeside) {
    Create(kFormConfiguration);
    // The neighbour differs in its extension only, so a removal that matched more than the exact
    // path would take it too.
    Create("\\\\EXSRV2\\ADD-INS\\Form.bak");
    EXPECT_TRUE(m_environment.RemoveFile(kFormConfiguration)) << m_environment.GetErrorText();
    EXPECT_EQ(m_environment.GetErrorText(), "");
    EXPECT_FALSE(Exists(kFormConfiguration));
    EXPECT_TRUE(Exists("\\\\EXSRV2\\ADD-INS\\Form.bak"));
    EXPECT_EQ(m_environment.GetSystemErrorCode(), 0u);
}

TEST_F(FileRemoval, AFailureKeepsTheSystemCodeAndNamesThePath) {
    Create("C:\\WINNT\\VLClient.dll");
    // The read-only attribute makes the system itself refuse the deletion with code 5; no fault
    // rule is needed here.
    ASSERT_TRUE(SetFileAttributes("C:\\WINNT\\VLClient.dll", FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(m_environment.RemoveFile("C:\\WINNT\\VLClient.dll"));
    EXPECT_EQ(m_environment.GetSystemErrorCode(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(m_environment.GetErrorText(),
              "Could not remove the file: C:\\WINNT\\VLClient.dll\nAccess is denied. (5)");
    EXPECT_TRUE(Exists("C:\\WINNT\\VLClient.dll"));

    Create(kFormConfiguration);
    // The second failure has another cause and another path, so both the code and the text must
    // replace those kept from the first.
    AddFault({.operation = "DeleteFile", .code = ERROR_SHARING_VIOLATION});
    EXPECT_FALSE(m_environment.RemoveFile(kFormConfiguration));
    EXPECT_EQ(m_environment.GetSystemErrorCode(), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(m_environment.GetErrorText(), std::string("Could not remove the file: ") +
                                                kFormConfiguration + "\n" +
                                                Win32ErrorText(ERROR_SHARING_VIOLATION));
}

TEST_F(FileRemoval, APathThatMatchesNoFileCountsAsRemovedAndClearsTheText) {
    Create("C:\\WINNT\\VLClient.dll");
    ASSERT_TRUE(SetFileAttributes("C:\\WINNT\\VLClient.dll", FILE_ATTRIBUTE_READONLY));
    // A failure comes first to leave a text behind; otherwise the empty text after the first path
    // below would prove nothing.
    ASSERT_FALSE(m_environment.RemoveFile("C:\\WINNT\\VLClient.dll"));
    // The paths cover a missing file in an existing folder, a folder that does not exist and a
    // missing file on a share.
    for (const char* path :
         {"C:\\WINNT\\Missing.dll", "C:\\NoSuchFolder\\Form.cfg", "\\\\EXSRV2\\ADD-INS\\none"}) {
        EXPECT_TRUE(m_environment.RemoveFile(path)) << path;
        EXPECT_EQ(m_environment.GetErrorText(), "") << path;
    }
}

}  // namespace
}  // namespace vl::library

// A world with two Exchange servers whose product folders exist and an administration machine
// whose current folder is C:\Work, for the language manager's tests.
#pragma once

#include "texts_app.h"

#include "window_fixture.h"

#include <win32/files.h>
#include <win32/profile.h>

#include <filesystem>
#include <memory>
#include <string>

namespace vl::texts::testing {

inline constexpr const char* kTitle = "Language Manager v3.0";
inline constexpr const char* kShare1 = "\\\\EXSRV1\\ADD-INS\\VLADMIN\\i386\\";
inline constexpr const char* kShare2 = "\\\\EXSRV2\\ADD-INS\\VLADMIN\\i386\\";

class TextsWorld : public vl::mfc::testing::AutomatedTest<organization::testing::OrganizationTest> {
protected:
    void SetUp() override {
        OrganizationTest::SetUp();
        m_organization->Site("East")
            .Server("EXSRV1", "East")
            .Server("EXSRV2", "East")
            .AdminWorkstation("ADMIN1");
        RunAs("ADMIN1");
        CreateFolders(kShare1);
        CreateFolders(kShare2);
        CreateFolders("C:\\Work");
        ASSERT_TRUE(SetCurrentDirectory("C:\\Work"));
        std::filesystem::create_directories(ScreenshotFolder());
    }

    static std::filesystem::path ScreenshotFolder() { return VL_SCREENSHOT_DIR; }
    static std::filesystem::path Screenshot(const std::string& name) {
        return ScreenshotFolder() / (name + ".png");
    }

    // Runs the application in this process with the arguments; its exit code.
    int Run(std::string arguments) {
        auto app = std::make_unique<CVLTextsApp>();
        app->m_pszAppName = kTitle;
        app->m_lpCmdLine = arguments.data();
        app->InitInstance();
        return app->ExitInstance();
    }

    // The value that a language file holds for a key, as the profile functions read it.
    static std::string Value(const std::string& path, const char* section, const char* key) {
        char buffer[1024] = {};
        GetPrivateProfileString(section, key, "<missing>", buffer, sizeof buffer, path.c_str());
        return buffer;
    }
    static bool Exists(const std::string& path) {
        return GetFileAttributes(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    }
};

}  // namespace vl::texts::testing

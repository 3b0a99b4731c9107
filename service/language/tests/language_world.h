// A fresh world for the language tests: the server EXSRV1 that the tests run on, with the
// product folder on its ADD-INS share, and the application object that reads the files.
#pragma once

#include "language/language_strings.h"

#include "mfc/win_app.h"
#include "win32/files.h"

#include <organization/organization_test.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vl::language::testing {

inline constexpr const char* kProductFolder = "\\\\EXSRV1\\ADD-INS\\VLADMIN\\i386\\";

class LanguageWorldTest : public vl::organization::testing::OrganizationTest {
protected:
    void SetUp() override {
        OrganizationTest::SetUp();
        m_organization->Site("East").Server("EXSRV1", "East");
        RunAs("EXSRV1");
        CreateFolders(kProductFolder);
        m_app.emplace();
    }
    void TearDown() override {
        m_app.reset();
        OrganizationTest::TearDown();
    }

    static std::string InProduct(std::string_view fileName) {
        return kProductFolder + std::string(fileName);
    }
    // A language file with a line for every entry: valueOf gives the value as it stands in the
    // file, or nullopt to leave the entry's line out.
    static std::string LanguageFile(
        const std::function<std::optional<std::string>(int index)>& valueOf) {
        CLanguageStrings layout;
        std::string form = "[FORM]\r\n";
        std::string reply = "[REPLY MESSAGE]\r\n";
        for (int i = 0; i < CLanguageStrings::kCount; ++i) {
            std::optional<std::string> value = valueOf(i);
            if (!value)
                continue;
            std::string& section = layout.GetSection(i) == "FORM" ? form : reply;
            section += layout.GetKey(i) + "=" + *value + "\r\n";
        }
        return form + "\r\n" + reply;
    }
    // Every entry present, each value marked with the language: "GERMAN:SendButton".
    static std::string CompleteFile(const std::string& language) {
        CLanguageStrings layout;
        return LanguageFile([&](int i) { return language + ":" + layout.GetKey(i); });
    }

    CWinApp& App() { return *m_app; }

    // The service's temporary application object: no name, no profile file of its own.
    std::optional<CWinApp> m_app;
};

}  // namespace vl::language::testing

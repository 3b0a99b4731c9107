// The world the window classes of the library are tried in: site East with EXSRV1, the user
// jdoe at WKS1 with a messaging profile, colleagues, a distribution list, the messaging
// system's dialogs registered and a hidden host window to parent them. Every modal loop runs
// under automation; one that no script drives fails the test.
#pragma once

#include "library_ui_resources.h"

#include <mapi/address_dialog_ui.h>
#include <mapi/logon_ui.h>
#include <mapi/mapi.h>
#include <mfc/automation.h>
#include <mfc/dialog.h>
#include <mfc/messaging_dialogs.h>
#include <organization/organization_test.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vl::library::testing {

inline constexpr const char* kJdoe = "/o=Acme/ou=East/cn=Recipients/cn=jdoe";
inline constexpr const char* kAsmith = "/o=Acme/ou=East/cn=Recipients/cn=asmith";
inline constexpr const char* kBwong = "/o=Acme/ou=East/cn=Recipients/cn=bwong";
inline constexpr const char* kSales = "/o=Acme/ou=East/cn=Recipients/cn=sales";

// Where a test leaves its screenshots: the folder screenshots in the test's working folder
// (the build's test output).
inline std::filesystem::path ScreenshotFile(const std::string& name) {
    std::filesystem::path folder = std::filesystem::current_path() / "screenshots";
    std::filesystem::create_directories(folder);
    return folder / (name + ".png");
}

class LibraryUiTest : public vl::organization::testing::OrganizationTest {
protected:
    void SetUp() override {
        OrganizationTest::SetUp();
        SmallWorld({"jdoe", "x", "John Doe"});
        m_organization->Mailbox({.site = "East",
                                 .alias = "jdoe",
                                 .displayName = "John Doe",
                                 .server = "EXSRV1",
                                 .ntAccount = "ACME\\jdoe"});
        for (const auto& [alias, name] :
             {std::pair{"asmith", "Alice Smith"}, std::pair{"bwong", "Bob Wong"}})
            m_organization->Mailbox(
                {.site = "East", .alias = alias, .displayName = name, .server = "EXSRV1"});
        m_organization->Directory().DistributionList({.site = "East",
                                                      .alias = "sales",
                                                      .displayName = "Sales Team",
                                                      .memberDns = {kAsmith, kBwong}});
        ASSERT_EQ(MAPIInitialize(nullptr), S_OK);
        ASSERT_EQ(vl::mapi::CreateMailboxProfile("Test", kJdoe, "EXSRV1"), S_OK);
        vl::mfc::RegisterMessagingDialogs();
        ASSERT_TRUE(m_host.Create(IDD_HOST));
    }

    void TearDown() override {
        m_host.DestroyWindow();
        vl::mapi::SetAddressDialog({});
        vl::mapi::SetProfileChooser({});
        MAPIUninitialize();
        EXPECT_EQ(m_automation.Failures(), std::vector<std::string>{});
        EXPECT_EQ(m_automation.Unused(), std::vector<std::string>{});
        OrganizationTest::TearDown();
    }

    // A session of the profile, as a program that logged on already holds it.
    IMAPISession* LogOn() {
        IMAPISession* session = nullptr;
        EXPECT_EQ(MAPILogonEx(0, const_cast<LPSTR>("Test"), nullptr,
                              MAPI_EXTENDED | MAPI_NO_MAIL | MAPI_NEW_SESSION, &session),
                  S_OK);
        return session;
    }

    static std::filesystem::path Screenshot(const std::string& name) {
        return ScreenshotFile(name);
    }

    HWND Host() const { return m_host.GetSafeHwnd(); }

    vl::ui::Automation m_automation;
    CDialog m_host;
};

}  // namespace vl::library::testing

// The authorizer's pick in the address book of the administrator's session.
#include "admin_host.h"

#include <resource.h>

#include <mapi/address_dialog_ui.h>
#include <mapi/logon_ui.h>
#include <mapi/mapi.h>
#include <mapi/profiles.h>
#include <mfc/messaging_dialogs.h>
#include <mfc/window_api.h>

#include <gtest/gtest.h>

namespace vl::admin::testing {
namespace {

using vl::ui::DialogDriver;

// The names follow from the site and alias of the mailboxes made in SetUp: East and asmith give
// /o=Acme/ou=East/cn=Recipients/cn=asmith.
constexpr const char* kAdmin = "/o=Acme/ou=East/cn=Recipients/cn=admin";
constexpr const char* kAsmith = "/o=Acme/ou=East/cn=Recipients/cn=asmith";

// Adds two mailboxes and a MAPI session for the administrator's. The session is opened for each
// test, but the library sees it only if the test passes it to OpenWithSession.
class AuthorizerTest : public AdminHostTest {
protected:
    void SetUp() override {
        AdminHostTest::SetUp();
        m_organization->Mailbox({.site = "East",
                                 .alias = "admin",
                                 .displayName = "Administrator",
                                 .server = "EXSRV1",
                                 .ntAccount = "ACME\\admin"});
        m_organization->Mailbox(
            {.site = "East", .alias = "asmith", .displayName = "Alice Smith", .server = "EXSRV1"});
        // The steps build on each other: MAPI must be initialized and the profile created before
        // the logon can use it by name.
        ASSERT_EQ(MAPIInitialize(nullptr), S_OK);
        ASSERT_EQ(vl::mapi::CreateMailboxProfile("Admin", kAdmin, "EXSRV1"), S_OK);
        vl::mfc::RegisterMessagingDialogs();
        ASSERT_EQ(MAPILogonEx(0, const_cast<LPSTR>("Admin"), nullptr,
                              MAPI_EXTENDED | MAPI_NO_MAIL | MAPI_NEW_SESSION, &m_session),
                  S_OK);
        // Authorization is on but no authorizer is named, so the page starts with an empty name.
        StoreSettings({.authorize = true});
    }
    void TearDown() override {
        // The page goes first, while the session the library was given still exists; the session
        // is then released before MAPI is uninitialized.
        ClosePage();
        if (m_session)
            m_session->Release();
        vl::mapi::SetAddressDialog({});
        vl::mapi::SetProfileChooser({});
        MAPIUninitialize();
        AdminHostTest::TearDown();
    }
    void OpenWithSession(IMAPISession* session) {
        // Must be set before Initialize, which passes the connection to the library.
        m_connection.lpMapiSession = session;
        Initialize();
        LoadPages();
        ASSERT_NE(OpenPage(), nullptr);
    }

    IMAPISession* m_session = nullptr;
};

TEST_F(AuthorizerTest, ThePickedRecipientBecomesTheAuthorizerAndIsWrittenOnApply) {
    OpenWithSession(m_session);
    // Registered before the click, since the address book is modal and the click returns only
    // after it has closed.
    m_automation.OnDialog("Select Authorizer", [](DialogDriver& d) {
        d.Choose(vl::mfc::kAddressListId, "Alice Smith");
        d.Click(IDOK);
    });
    // Opening the page may already have invalidated data, so only the difference made by the pick
    // is checked.
    const int before = g_store.invalidations;
    Page().Click(IDC_CHANGE_AUTHORIZER);
    EXPECT_EQ(Page().Text(IDC_AUTHORIZER), "Alice Smith");
    EXPECT_EQ(g_store.invalidations, before + 1);
    ASSERT_TRUE(Apply());
    auto values = WrittenSection(0);
    // Positions 2, 3 and 4 of the record hold the authorizer's name, address and address type.
    EXPECT_EQ(values[2].text, "Alice Smith");
    EXPECT_EQ(values[3].text, kAsmith);
    EXPECT_EQ(values[4].text, "EX");
}

// A pick that fails shows the address book's reason; a cancelled one ends quietly. Neither
// changes the authorizer.
TEST_F(AuthorizerTest, AFailedOrCancelledPickChangesNothing) {
    // A list without an e-mail address, which gives the first pick a recipient that must be
    // refused.
    m_organization->Directory().DistributionList({.site = "East",
                                                  .alias = "allhands",
                                                  .displayName = "All Hands",
                                                  .memberDns = {kAsmith},
                                                  .hasEmailAddress = false});
    OpenWithSession(m_session);
    m_automation.OnDialog("Select Authorizer", [](DialogDriver& d) {
        d.Choose(vl::mfc::kAddressListId, "All Hands");
        d.Click(IDOK);
    });
    ExpectPageBox("The selected recipient is not a mail user.", MB_ICONSTOP);
    // The two scripts answer the two clicks in turn. Only one message box is expected, so the
    // cancelled pick must not raise another.
    m_automation.OnDialog("Select Authorizer", [](DialogDriver& d) { d.Click(IDCANCEL); });
    const int before = g_store.invalidations;
    Page().Click(IDC_CHANGE_AUTHORIZER);
    Page().Click(IDC_CHANGE_AUTHORIZER);
    EXPECT_EQ(Page().Text(IDC_AUTHORIZER), "");
    EXPECT_EQ(g_store.invalidations, before);
}

TEST_F(AuthorizerTest, WithoutASessionTheAddressBookSaysWhy) {
    OpenWithSession(nullptr);
    // No text is given here; the wording is checked below by a fragment, so the rest of the
    // message may vary.
    m_automation.ExpectMessageBox(
        {std::nullopt, std::string(kSheetCaption), MB_OK, MB_ICONSTOP, IDOK});
    Page().Click(IDC_CHANGE_AUTHORIZER);
    const auto shown = m_automation.MessageBoxesShown();
    // Stops the test here if no box was shown, because back() on an empty list is undefined.
    ASSERT_FALSE(shown.empty());
    EXPECT_NE(shown.back().find("without a valid MAPI session"), std::string::npos);
}

}  // namespace
}  // namespace vl::admin::testing

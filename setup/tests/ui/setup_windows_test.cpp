// Setup's windows in this process, each driven by a script and saved as a screenshot: the
// background, the questions of the runs, the settings page and the site list page.
#include "../setup_world.h"

#include "setup_resources.h"
#include "setup_windows.h"
#include "setup_wizard.h"

#include <mfc/automation.h>
#include <mfc/controls.h>
#include <mfc/message_box.h>
#include <mfc/messaging_dialogs.h>
#include <mfc/wnd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace vl::setup::testing {
namespace {

using vl::ui::DialogDriver;
using vl::ui::ExpectedMessageBox;

std::filesystem::path Screenshot(const std::string& name) {
    std::filesystem::path folder = VL_SCREENSHOT_DIR;
    std::filesystem::create_directories(folder);
    return folder / (name + ".png");
}

int CheckOf(const DialogDriver& d, int id) {
    auto* button = static_cast<CButton*>(CWnd::FromHandle(d.Item(id)));
    return button ? button->GetCheck() : -1;
}

class SetupWindowsTest : public SetupWorld {
protected:
    void SetUp() override {
        SetupWorld::SetUp();
        ASSERT_NO_FATAL_FAILURE(AddAdministrator());
        vl::mfc::RegisterMessagingDialogs();
        // The newest application object is the one the windows see.
        m_windowApp = std::make_unique<CVLSetupApp>(m_windows);
        m_windowApp->m_network.SetUserDataClass(RUNTIME_CLASS(CUDServerFlags));
        // As InitInstance names it for the run: the caption of every message box.
        m_windowApp->m_pszAppName = kSetupTitle;
    }
    void TearDown() override {
        EXPECT_EQ(m_automation.Failures(), std::vector<std::string>{});
        EXPECT_EQ(m_automation.Unused(), std::vector<std::string>{});
        m_windows.HideBackground();
        m_windowApp.reset();
        SetupWorld::TearDown();
    }
    void ExpectBox(const std::string& text, UINT buttons, UINT icon, int answer,
                   const std::string& shot = "") {
        ExpectedMessageBox box{.text = text,
                               .caption = kSetupTitle,
                               .buttons = buttons,
                               .icon = icon,
                               .answer = answer};
        if (!shot.empty())
            box.screenshot = Screenshot(shot);
        m_automation.ExpectMessageBox(box);
    }
    // The initialisation behind its progress dialog, as setup runs it before the wizard.
    void InitializeWindows() {
        m_automation.OnDialog(992, [](DialogDriver& d) { d.Wait(); });
        m_windows.RunWorker(SetupStage::Initializing,
                            [this](SetupProgress& p) { m_windowApp->Initialize(p); });
        ASSERT_FALSE(m_windowApp->m_abort);
    }

    vl::ui::Automation m_automation;
    CWindowSetupUi m_windows;
    std::unique_ptr<CVLSetupApp> m_windowApp;
};

TEST_F(SetupWindowsTest, TheBackgroundShowsAndTheRunsAskInMessageBoxes) {
    m_windows.ShowBackground();
    CWnd* background = AfxGetMainWnd();
    ASSERT_NE(background, nullptr);
    EXPECT_TRUE(vl::ui::SaveScreenshot(background->GetSafeHwnd(), Screenshot("background")));

    // Ignore counts only once the user confirms skipping the server.
    ExpectBox("Could not copy", MB_ABORTRETRYIGNORE, MB_ICONSTOP, IDIGNORE, "retry_prompt");
    ExpectBox("Are you sure you want to skip this server and continue with the next one?", MB_YESNO,
              MB_ICONEXCLAMATION, IDYES);
    EXPECT_EQ(m_windows.AskRetry("Could not copy"), RetryChoice::Ignore);
    ExpectBox("Could not copy", MB_ABORTRETRYIGNORE, MB_ICONSTOP, IDRETRY);
    EXPECT_EQ(m_windows.AskRetry("Could not copy"), RetryChoice::Retry);
    ExpectBox("Remove?", MB_YESNO, MB_ICONEXCLAMATION, IDNO, "yes_no");
    EXPECT_FALSE(m_windows.AskYesNo("Remove?"));
    ExpectBox("Vellora setup complete.", MB_OK, MB_ICONINFORMATION, IDOK, "complete");
    m_windows.ShowMessage("Vellora setup complete.", MessageIcon::Information);
}

// The group boxes: all "user list" shows checked and one click clears the group; a mixed group
// shows indeterminate and one click checks it. The advanced dialog gets the group's
// permissions and its OK brings them back. Cancelling the authorizer's pick leaves
// authorization off.
TEST_F(SetupWindowsTest, TheSettingsPageGroupsAdvancedDialogsAndAuthorizer) {
    for (int slot = 0; slot < 5; ++slot)
        m_windowApp->m_changePermissions[slot] = 2;
    m_windowApp->m_changePermissions[5] = 0;
    InitializeWindows();
    m_automation.OnDialog("Choose Profile", [](DialogDriver& d) { d.Click(IDOK); });
    m_automation.OnDialog(107, [](DialogDriver& d) {
        d.Screenshot(Screenshot("postal_advanced"));
        d.Click(IDOK);
    });
    m_automation.OnDialog("Select Authorizer", [](DialogDriver& d) { d.Click(IDCANCEL); });
    m_automation.OnDialog(kSetupTitle, [](DialogDriver& d) {
        EXPECT_EQ(CheckOf(d, IDC_POSTAL), BST_CHECKED);
        EXPECT_EQ(CheckOf(d, IDC_COMPANY), BST_INDETERMINATE);
        d.Screenshot(Screenshot("settings_groups"));
        d.Click(IDC_POSTAL_ADVANCED);
        EXPECT_EQ(CheckOf(d, IDC_POSTAL), BST_CHECKED);
        d.Click(IDC_POSTAL);
        EXPECT_EQ(CheckOf(d, IDC_POSTAL), BST_UNCHECKED);
        d.Click(IDC_COMPANY);
        EXPECT_EQ(CheckOf(d, IDC_COMPANY), BST_CHECKED);
        d.Click(IDC_AUTHORIZE);
        EXPECT_EQ(CheckOf(d, IDC_AUTHORIZE), BST_UNCHECKED);
        EXPECT_FALSE(IsWindowEnabled(d.Item(IDC_CHANGE_AUTHORIZER)));
        d.Finish();
    });
    CPropertySheet sheet(kSetupTitle);
    CPageSettings page(*m_windowApp);
    sheet.AddPage(&page);
    sheet.SetWizardMode();
    EXPECT_EQ(sheet.DoModal(), ID_WIZFINISH);
    for (int slot = 0; slot < 10; ++slot)
        EXPECT_EQ(m_windowApp->m_changePermissions[slot], slot < 5 ? 0 : 1) << slot;
    EXPECT_FALSE(m_windowApp->m_authorizationRequired);
}

TEST_F(SetupWindowsTest, TheAuthorizerPickedInTheAddressBookIsKept) {
    InitializeWindows();
    m_automation.OnDialog("Choose Profile", [](DialogDriver& d) { d.Click(IDOK); });
    m_automation.OnDialog("Select Authorizer", [](DialogDriver& d) {
        d.Choose(vl::mfc::kAddressListId, "John Doe");
        d.Screenshot(Screenshot("select_authorizer"));
        d.Click(IDOK);
    });
    m_automation.OnDialog(kSetupTitle, [](DialogDriver& d) {
        d.Click(IDC_AUTHORIZE);
        EXPECT_EQ(CheckOf(d, IDC_AUTHORIZE), BST_CHECKED);
        EXPECT_EQ(d.Text(IDC_AUTHORIZER), "John Doe");
        EXPECT_TRUE(IsWindowEnabled(d.Item(IDC_MANAGER_AUTHORIZES)));
        d.Click(IDC_MANAGER_AUTHORIZES);
        d.Screenshot(Screenshot("settings_authorizer"));
        d.Finish();
    });
    CPropertySheet sheet(kSetupTitle);
    CPageSettings page(*m_windowApp);
    sheet.AddPage(&page);
    sheet.SetWizardMode();
    EXPECT_EQ(sheet.DoModal(), ID_WIZFINISH);
    EXPECT_TRUE(m_windowApp->m_authorizationRequired);
    EXPECT_TRUE(m_windowApp->m_managerAuthorizes);
    EXPECT_EQ(m_windowApp->m_authorizerName, "John Doe");
    EXPECT_EQ(m_windowApp->m_authorizerAddressType, "EX");
}

// Several sites: the list shows the organization's sites; checking North lists its server and
// marks it; a site with an earlier installation that cannot be removed is refused.
TEST_F(SetupWindowsTest, TheSiteListMarksTheServerOfACheckedSite) {
    InitializeWindows();
    m_automation.OnDialog(kSetupTitle, [](DialogDriver& d) {
        d.Click(IDC_MULTIPLE_SITES);
        d.Next();
        std::string sites;
        for (int r = 0; r < 6; ++r)
            sites += d.Text(IDC_SITE_ROW_EDIT + r) + ";";
        EXPECT_NE(sites.find("North;"), std::string::npos) << sites;
        for (int r = 0; r < 6; ++r)
            if (d.Text(IDC_SITE_ROW_EDIT + r) == "North")
                d.Click(IDC_SITE_ROW_CHECK + r);
        d.Screenshot(Screenshot("page_site_list"));
        d.Next();
        d.Click(IDCANCEL);
    });
    EXPECT_FALSE(m_windows.RunWizard(*m_windowApp));
    std::vector<library::CExchServer*> marked = m_windowApp->MarkedServers(true);
    ASSERT_EQ(marked.size(), 1u);
    EXPECT_EQ(marked[0]->GetMachineName(), "EXSRV4");
}

// Thirteen sites: two pages down leave the top row at the limit, site 8, not site 13.
TEST_F(SetupWindowsTest, TheSiteListScrollsNoFurtherThanAFullPage) {
    for (int i = 5; i <= 13; ++i)
        m_organization->Site("Site" + std::to_string(i));
    InitializeWindows();
    std::string topRow;
    bool scrollEnabled = false;
    m_automation.OnDialog(kSetupTitle, [&](DialogDriver& d) {
        d.Click(IDC_MULTIPLE_SITES);
        d.Next();
        scrollEnabled = IsWindowEnabled(d.Item(IDC_SITE_SCROLL));
        d.Scroll(IDC_SITE_SCROLL, SB_PAGEDOWN);
        d.Scroll(IDC_SITE_SCROLL, SB_PAGEDOWN);
        topRow = d.Text(IDC_SITE_ROW_EDIT);
        d.Screenshot(Screenshot("page_site_list_scrolled"));
        d.Click(IDCANCEL);
    });
    EXPECT_FALSE(m_windows.RunWizard(*m_windowApp));
    ASSERT_EQ(m_windowApp->m_network.GetSize(), 13);
    EXPECT_TRUE(scrollEnabled);
    EXPECT_EQ(topRow, m_windowApp->m_network.GetSite(7)->GetSiteName());
}

// East was installed on by an older version whose add-in cannot be read: the single-site page
// refuses it and marks nothing; the wait box comes and goes with the lookup.
TEST_F(SetupWindowsTest, TheSingleSitePageRefusesASiteWithAnOlderInstallation) {
    InitializeWindows();
    ExpectBox(
        "An older version of Vellora has been found on:\nSite: East\nServer: EXSRV2\n\n"
        "You must uninstall Vellora before reinstalling.",
        MB_OK, MB_ICONSTOP, IDOK, "older_version");
    ExpectBox("You must enter a valid site name and server name.", MB_OK, MB_ICONSTOP, IDOK);
    m_automation.OnDialog(kSetupTitle, [](DialogDriver& d) {
        d.Next();
        d.SetText(IDC_SITE_EDIT, "East");
        d.SetText(IDC_SERVER_EDIT, "EXSRV1");
        d.Next();
        d.SetText(IDC_SERVER_EDIT, "");
        d.Next();
        EXPECT_EQ(d.Text(IDC_SITE_EDIT), "East");
        d.Click(IDCANCEL);
    });
    EXPECT_FALSE(m_windows.RunWizard(*m_windowApp));
    EXPECT_TRUE(m_windowApp->MarkedServers(true).empty());
    EXPECT_TRUE(m_windowApp->MarkedServers(false).empty());
}

}  // namespace
}  // namespace vl::setup::testing

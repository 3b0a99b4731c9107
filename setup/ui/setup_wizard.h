// Setup's wizard: the site mode, the single site and server, the site list, the service
// account and the settings, on the application object's members.
#pragma once

#include "setup/vl_setup_app.h"

#include <library/mailbox.h>
#include <mfc/property_sheet.h>

namespace vl::setup {

// The wizard pages share one application object: each page holds a reference to it through the
// common base, so choices kept there outlast any single page. The property sheet calls OnSetActive
// whenever a page is shown, and the Back, Next and Finish overrides decide whether the user may
// leave it. The application object must outlive the pages, since the base keeps a reference and
// not a copy.
class CSetupPage : public CPropertyPage {
public:
    CSetupPage(UINT templateId, CVLSetupApp& app) : CPropertyPage(templateId), m_app(app) {}

protected:
    void Stop(const std::string& text);
    CVLSetupApp& m_app;
};

class CPageSiteMode : public CSetupPage {
public:
    explicit CPageSiteMode(CVLSetupApp& app);
    BOOL OnSetActive() override;
    // In MFC, 0 moves to the following page, -1 stays here, and a page's dialog ID jumps to that
    // page.
    LRESULT OnWizardNext() override;
};

class CPageSiteServer : public CSetupPage {
public:
    explicit CPageSiteServer(CVLSetupApp& app);
    BOOL OnSetActive() override;
    LRESULT OnWizardBack() override;
    LRESULT OnWizardNext() override;
};

class CPageSiteList : public CSetupPage {
public:
    explicit CPageSiteList(CVLSetupApp& app);
    BOOL OnSetActive() override;
    LRESULT OnWizardBack() override;
    LRESULT OnWizardNext() override;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // Not virtual, unlike OnCommand: scroll messages reach it only through the message map.
    void OnVScroll(UINT code, UINT position, CScrollBar* bar);
    DECLARE_MESSAGE_MAP()

private:
    void RefreshRows();
    void OnRowCheck(int row);
    void OnRowServer(int row);
    // Takes the site by non-const reference, so it can change the caller's site as well as the
    // row.
    void UncheckRow(int row, library::CExchSite& site);
    int m_top = 0;
};

class CPageServiceAccount : public CSetupPage {
public:
    explicit CPageServiceAccount(CVLSetupApp& app);
    BOOL OnSetActive() override;
    LRESULT OnWizardBack() override;
    LRESULT OnWizardNext() override;
};

class CPageSettings : public CSetupPage {
public:
    explicit CPageSettings(CVLSetupApp& app);
    // Runs once, when the page's window is created, whereas OnSetActive runs again on each return
    // to the page.
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    LRESULT OnWizardBack() override;
    BOOL OnWizardFinish() override;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void RefreshAuthorizer();
    void RefreshGroup(int group);
    void OnGroupCheck(int group);
    void OnAdvanced(int group);
    void OnAuthorize();
    // TRUE when an authorizer was picked.
    bool ChooseAuthorizer();
    void OnReminderChange();

    std::string m_language = "ENGLISH";
    library::CMailbox m_mailbox;
    bool m_settingReminder = false;
};

class CSetupWizard {
public:
    CSetupWizard(CVLSetupApp& app, CWnd* parent);
    // TRUE for Finish.
    bool Run();

private:
    // Declared before the pages, so it is constructed first and destroyed last. MFC's AddPage
    // keeps pointers, so the pages are members that live as long as the sheet's modal loop.
    CPropertySheet m_sheet;
    CPageSiteMode m_siteMode;
    CPageSiteServer m_siteServer;
    CPageSiteList m_siteList;
    CPageServiceAccount m_serviceAccount;
    CPageSettings m_settings;
};

}  // namespace vl::setup

/*
 * Runs the setup wizard: five pages that collect where to install, the service account and the
 * settings, and write them into one shared CVLSetupApp. The mode page branches to the single-site
 * page or the site list, and both lead on to the account page and then the settings page. Pages
 * fill their controls from the application object in OnSetActive and store what was entered as the
 * user works or leaves the page. The Next and Back handlers steer by returning the dialog id of
 * the page to show, or -1 to stay where a check has failed.
 */
#include "setup_wizard.h"

#include "setup/site_list_scroll.h"
#include "setup/wizard_checks.h"
#include "setup_resources.h"

#include <library/authorizer_choice.h>
#include <library/exch_site.h>
#include <library/server_flags.h>
#include <mfc/common_controls.h>
#include <mfc/controls.h>
#include <mfc/list_controls.h>
#include <mfc/message_box.h>
#include <mfc/wait_cursor.h>
#include <rules/rule_groups.h>

#include <algorithm>
#include <memory>

namespace vl::setup {

using library::CExchServer;
using library::CExchSite;
using library::CUDServerFlags;

namespace {

std::string TextOf(const CWnd& window, int id) {
    CString text;
    window.GetDlgItemText(id, text);
    return std::string(text);
}

// Gives null when the object is null, is not a server or carries user data of another class, so
// callers test the result before they use it.
CUDServerFlags* FlagsOf(CObject* object) {
    auto* server = DYNAMIC_DOWNCAST(CExchServer, object);
    return server ? DYNAMIC_DOWNCAST(CUDServerFlags, server->GetUserData()) : nullptr;
}

// The settings page's check box and "Advanced..." button of each slot group.
struct GroupControls {
    int check;
    int advanced;
};
// The index is the group number handed to the rules functions, so the rows must stay in the order
// of the groups there: row 0 is postal, row 1 company. A swapped row would make a box change
// another group's permissions.
constexpr GroupControls kGroups[rules::kRuleGroupCount] = {
    {IDC_POSTAL, IDC_POSTAL_ADVANCED},
    {IDC_COMPANY, IDC_COMPANY_ADVANCED},
    {IDC_PHONE, IDC_PHONE_ADVANCED},
    {IDC_CUSTOM, IDC_CUSTOM_ADVANCED},
    {IDC_ORGANIZATION, IDC_ORGANIZATION_ADVANCED},
};

}  // namespace

// Only shows the text. The handler that calls it must still return -1, or uncheck the row, to
// refuse the step.
void CSetupPage::Stop(const std::string& text) {
    AfxMessageBox(text.c_str(), MB_OK | MB_ICONSTOP);
}

// The mode page.

CPageSiteMode::CPageSiteMode(CVLSetupApp& app) : CSetupPage(IDD_PAGE_SITE_MODE, app) {}

BOOL CPageSiteMode::OnSetActive() {
    CPropertyPage::OnSetActive();
    CheckDlgButton(IDC_SINGLE_SITE, m_app.m_singleSite ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_MULTIPLE_SITES, m_app.m_singleSite ? BST_UNCHECKED : BST_CHECKED);
    GetSheet()->SetWizardButtons(PSWIZB_NEXT);
    return TRUE;
}

// The mode is stored before the branch because the account page's OnWizardBack reads it to find
// the page the user came from. The sites are listed only for the multiple-site mode, and a failure
// keeps the user here with the directory's error text.
LRESULT CPageSiteMode::OnWizardNext() {
    CWaitCursor wait;
    m_app.m_singleSite = IsDlgButtonChecked(IDC_SINGLE_SITE) == BST_CHECKED;
    if (m_app.m_singleSite)
        return IDD_PAGE_SITE_SERVER;
    if (!m_app.ListSites()) {
        Stop(m_app.m_directoryServer.GetErrorText());
        return -1;
    }
    return IDD_PAGE_SITE_LIST;
}

// The single-site page.

CPageSiteServer::CPageSiteServer(CVLSetupApp& app) : CSetupPage(IDD_PAGE_SITE_SERVER, app) {}

BOOL CPageSiteServer::OnSetActive() {
    CPropertyPage::OnSetActive();
    SetDlgItemText(IDC_SITE_EDIT, m_app.m_directoryServer.GetSiteName().c_str());
    SetDlgItemText(IDC_SERVER_EDIT, m_app.m_directoryServer.GetMachineName().c_str());
    GetSheet()->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    return TRUE;
}

// Going back to the mode page drops the marks, so a server marked in this mode is not still marked
// when the user picks the other one.
LRESULT CPageSiteServer::OnWizardBack() {
    m_app.ClearMarks();
    return IDD_PAGE_SITE_MODE;
}

// Looks the server up by its name, compares its real site with the one typed, connects the
// directory server to it and checks for an earlier installation. The server is marked only after
// all of these have passed.
LRESULT CPageSiteServer::OnWizardNext() {
    CWaitCursor wait;
    const std::string site = TextOf(*this, IDC_SITE_EDIT);
    const std::string serverName = TextOf(*this, IDC_SERVER_EDIT);
    if (site.empty() || serverName.empty()) {
        Stop("You must enter a valid site name and server name.");
        return -1;
    }
    // The lookup uses a local server object, so an unknown server or a wrong site leaves
    // m_directoryServer, from which OnSetActive fills the fields, as it was.
    CExchServer found;
    found.SetMachineName(serverName);
    bool loaded;
    {
        // A modeless box, since LoadSiteInfo runs on this thread and a modal one would not return
        // until it was closed. It is destroyed before the result is examined, so it is gone when
        // an error message appears.
        CDialog waitBox;
        waitBox.Create(IDD_WAIT_BOX, this);
        waitBox.ShowWindow(SW_SHOW);
        loaded = found.LoadSiteInfo();
        waitBox.DestroyWindow();
    }
    if (!loaded) {
        Stop(found.GetErrorText());
        return -1;
    }
    if (found.GetSiteName() != site) {
        Stop("The Exchange Server '" + serverName + "' belongs to the Exchange Site '" +
             found.GetSiteName() + "', not '" + site + "'");
        // The server's real site replaces the typed one, so pressing Next again passes this
        // comparison if the server name was the right half of the pair.
        SetDlgItemText(IDC_SITE_EDIT, found.GetSiteName().c_str());
        return -1;
    }
    CExchServer& directory = m_app.m_directoryServer;
    directory.SetMachineName(found.GetMachineName());
    directory.SetSiteName(found.GetSiteName());
    directory.SetOrganizationName(found.GetOrganizationName());
    if (!directory.StartDapi()) {
        Stop(directory.GetErrorText());
        return -1;
    }
    bool remove = false;
    std::string removeServer;
    // False means that setup may not go on with this site. On true, remove tells whether an
    // earlier installation is to be taken off, and removeServer names the server it is on, which
    // need not be the one found above.
    if (!m_app.CheckEarlierInstallation(found.GetSiteName(), remove, removeServer))
        return -1;
    m_app.MarkSingleServer(found.GetOrganizationName(), found.GetSiteName(), found.GetMachineName(),
                           remove ? removeServer : std::string());
    return IDD_PAGE_SERVICE_ACCOUNT;
}

// The site list page: six rows over the organization's sites.

BEGIN_MESSAGE_MAP(CPageSiteList, CPropertyPage)
ON_WM_VSCROLL()
END_MESSAGE_MAP()

CPageSiteList::CPageSiteList(CVLSetupApp& app) : CSetupPage(IDD_PAGE_SITE_LIST, app) {}

// Each activation starts again at the first site and rebuilds the rows from the network's marks,
// so nothing shown here is left over from an earlier visit.
BOOL CPageSiteList::OnSetActive() {
    CPropertyPage::OnSetActive();
    auto* bar = static_cast<CScrollBar*>(GetDlgItem(IDC_SITE_SCROLL));
    const int sites = m_app.m_network.GetSize();
    m_top = 0;
    if (bar) {
        SCROLLINFO info{};
        info.cbSize = sizeof(info);
        info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        info.nMin = 0;
        // The range ends at the last index, not at the count. Thirteen sites give 0 to 12, and
        // with a page of six rows the bar stops at 12 - 6 + 1 = 7, where the bottom row shows
        // index 12, the last site.
        info.nMax = sites > 0 ? sites - 1 : 0;
        info.nPage = kSiteRows;
        info.nPos = 0;
        bar->SetScrollInfo(&info);
        // With six sites or fewer everything fits, and the bar is disabled.
        bar->EnableWindow(sites > kSiteRows);
    }
    RefreshRows();
    GetSheet()->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    return TRUE;
}

// Draws the visible window of sites: row r shows site m_top + r. The rows keep no state of their
// own. A row's check and its selected server come from the install flags in the network, which is
// why they survive scrolling.
void CPageSiteList::RefreshRows() {
    for (int r = 0; r < kSiteRows; ++r) {
        auto* list = static_cast<CComboBox*>(GetDlgItem(IDC_SITE_ROW_LIST + r));
        CExchSite* site = m_app.m_network.GetSite(m_top + r);
        if (list)
            list->ResetContent();
        // Rows past the last site are blanked and disabled, which also wipes what an earlier
        // drawing left in them.
        if (!site) {
            GetDlgItem(IDC_SITE_ROW_CHECK + r)->EnableWindow(FALSE);
            CheckDlgButton(IDC_SITE_ROW_CHECK + r, BST_UNCHECKED);
            SetDlgItemText(IDC_SITE_ROW_EDIT + r, "");
            GetDlgItem(IDC_SITE_ROW_EDIT + r)->EnableWindow(FALSE);
            if (list)
                list->EnableWindow(FALSE);
            continue;
        }
        GetDlgItem(IDC_SITE_ROW_CHECK + r)->EnableWindow(TRUE);
        SetDlgItemText(IDC_SITE_ROW_EDIT + r, site->GetSiteName().c_str());
        bool marked = false;
        for (int j = 0; j < site->GetSize(); ++j) {
            auto* server = DYNAMIC_DOWNCAST(CExchServer, site->GetAt(j));
            if (!server || !list)
                continue;
            int index = list->AddString(server->GetMachineName().c_str());
            CUDServerFlags* flags = FlagsOf(server);
            // The server flagged for installation becomes the selected one and makes the row count
            // as checked. A site without such a server keeps its check box enabled, but its name
            // and server list are disabled.
            if (flags && flags->GetInstall()) {
                list->SetCurSel(index);
                marked = true;
            }
        }
        CheckDlgButton(IDC_SITE_ROW_CHECK + r, marked ? BST_CHECKED : BST_UNCHECKED);
        GetDlgItem(IDC_SITE_ROW_EDIT + r)->EnableWindow(marked);
        if (list)
            list->EnableWindow(marked);
    }
}

// Computes the new position, lets the bar take it and reads it back, so that m_top and the thumb
// agree. With thirteen sites, paging down twice from the top ends at 7, the limit, and the top row
// shows the eighth site.
void CPageSiteList::OnVScroll(UINT code, UINT position, CScrollBar*) {
    auto* bar = static_cast<CScrollBar*>(GetDlgItem(IDC_SITE_SCROLL));
    if (!bar)
        return;
    const int limit = SiteListLimit(m_app.m_network.GetSize());
    bar->SetScrollPos(ScrollPosition(code, static_cast<int>(position), bar->GetScrollPos(), limit));
    m_top = bar->GetScrollPos();
    RefreshRows();
}

// Turns a control id into a row by subtracting the id of row 0, which relies on the ids of each
// kind of row control being consecutive. Messages that are not for a row go to the base class.
BOOL CPageSiteList::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    if (code == BN_CLICKED && id >= IDC_SITE_ROW_CHECK && id < IDC_SITE_ROW_CHECK + kSiteRows) {
        OnRowCheck(id - IDC_SITE_ROW_CHECK);
        return TRUE;
    }
    if (code == CBN_SELCHANGE && id >= IDC_SITE_ROW_LIST && id < IDC_SITE_ROW_LIST + kSiteRows) {
        OnRowServer(id - IDC_SITE_ROW_LIST);
        return TRUE;
    }
    return CPropertyPage::OnCommand(wParam, lParam);
}

// The row is relative to the scroll position, so m_top must be added: row 2 with m_top at 7 is the
// site at index 9.
void CPageSiteList::OnRowServer(int row) {
    CExchSite* site = m_app.m_network.GetSite(m_top + row);
    if (site)
        m_app.ChooseSiteServer(site->GetSiteName(), TextOf(*this, IDC_SITE_ROW_LIST + row));
}

// The common way out for an unchecked or refused row. It resets the controls and the site's marks
// together; if the marks stayed, the next RefreshRows would show the row checked again.
void CPageSiteList::UncheckRow(int row, CExchSite& site) {
    CheckDlgButton(IDC_SITE_ROW_CHECK + row, BST_UNCHECKED);
    GetDlgItem(IDC_SITE_ROW_EDIT + row)->EnableWindow(FALSE);
    GetDlgItem(IDC_SITE_ROW_LIST + row)->EnableWindow(FALSE);
    m_app.ClearSiteMarks(site.GetSiteName());
}

// By the time this runs the box may already show its new state, which is read further down. The
// site's servers come first, then the check for an earlier installation, and each refusal leaves
// through UncheckRow.
void CPageSiteList::OnRowCheck(int row) {
    CExchSite* site = m_app.m_network.GetSite(m_top + row);
    auto* list = static_cast<CComboBox*>(GetDlgItem(IDC_SITE_ROW_LIST + row));
    if (!site || !list)
        return;
    // Servers are looked up when a site is first clicked rather than for the whole organization at
    // once. A failed lookup and a site without servers both leave the row unchecked.
    if (!site->GetServersListed()) {
        CWaitCursor wait;
        if (!site->EnumerateServers(m_app.m_network.GetHomeServerName())) {
            Stop(site->GetErrorText());
            UncheckRow(row, *site);
            return;
        }
        list->ResetContent();
        for (int j = 0; j < site->GetSize(); ++j)
            if (auto* server = DYNAMIC_DOWNCAST(CExchServer, site->GetAt(j)))
                list->AddString(server->GetMachineName().c_str());
        if (list->GetCount() == 0) {
            Stop("Could not locate any Exchange Server that belong to this site.");
            UncheckRow(row, *site);
            return;
        }
        // The first server is the default choice and is marked at once. If the check below refuses
        // the site, UncheckRow takes that mark away again.
        list->SetCurSel(0);
        OnRowServer(row);
    }
    if (IsDlgButtonChecked(IDC_SITE_ROW_CHECK + row) != BST_CHECKED) {
        UncheckRow(row, *site);
        return;
    }
    bool remove = false;
    std::string removeServer;
    if (!m_app.CheckEarlierInstallation(site->GetSiteName(), remove, removeServer)) {
        UncheckRow(row, *site);
        return;
    }
    // The earlier installation may be on another server than the one chosen in the row, so the
    // removal is flagged on that server's own entry in the site.
    if (remove)
        if (CUDServerFlags* flags = FlagsOf(site->AddServer(removeServer)))
            flags->SetRemove(true);
    GetDlgItem(IDC_SITE_ROW_EDIT + row)->EnableWindow(TRUE);
    list->EnableWindow(TRUE);
    OnRowServer(row);
}

LRESULT CPageSiteList::OnWizardBack() {
    m_app.ClearMarks();
    return IDD_PAGE_SITE_MODE;
}

// The marks live in the network, so sites checked and then scrolled out of view count as well.
LRESULT CPageSiteList::OnWizardNext() {
    if (m_app.MarkedServers(true).empty()) {
        Stop("You must select at least one site to install Vellora on.");
        return -1;
    }
    return IDD_PAGE_SERVICE_ACCOUNT;
}

// The service account page.

CPageServiceAccount::CPageServiceAccount(CVLSetupApp& app)
    : CSetupPage(IDD_PAGE_SERVICE_ACCOUNT, app) {}

BOOL CPageServiceAccount::OnSetActive() {
    CPropertyPage::OnSetActive();
    SetDlgItemText(IDC_ACCOUNT, m_app.m_serviceAccount.c_str());
    SetDlgItemText(IDC_PASSWORD, m_app.m_password.c_str());
    SetDlgItemText(IDC_CONFIRMATION, m_app.m_passwordConfirmation.c_str());
    GetSheet()->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    return TRUE;
}

// Both site pages lead here, so the stored mode decides which of them Back returns to.
LRESULT CPageServiceAccount::OnWizardBack() {
    return m_app.m_singleSite ? IDD_PAGE_SITE_SERVER : IDD_PAGE_SITE_LIST;
}

LRESULT CPageServiceAccount::OnWizardNext() {
    const std::string account = TextOf(*this, IDC_ACCOUNT);
    const std::string password = TextOf(*this, IDC_PASSWORD);
    const std::string confirmation = TextOf(*this, IDC_CONFIRMATION);
    // An empty result means accepted; otherwise it is the message to show. The application object
    // receives the three values only after acceptance, so it never takes a refused entry from this
    // page.
    const std::string refusal = CheckServiceAccount(account, password, confirmation);
    if (!refusal.empty()) {
        Stop(refusal);
        return -1;
    }
    m_app.m_serviceAccount = account;
    m_app.m_password = password;
    m_app.m_passwordConfirmation = confirmation;
    return IDD_PAGE_SETTINGS;
}

// The settings page.

CPageSettings::CPageSettings(CVLSetupApp& app) : CSetupPage(IDD_PAGE_SETTINGS, app) {}

// Runs once, when the page's window is created, while OnSetActive runs on every visit. The mailbox
// session opened here is the one the advanced dialogs and the authorizer's pick use later.
BOOL CPageSettings::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    if (auto* spin = static_cast<CSpinButtonCtrl*>(GetDlgItem(IDC_REMINDER_SPIN)))
        spin->SetRange(0, 365);
    // Setting the text of an edit control sends EN_CHANGE before the call returns. The flag makes
    // OnReminderChange ignore that echo, so only the user's edits are parsed.
    m_settingReminder = true;
    SetDlgItemText(IDC_REMINDER, std::to_string(m_app.m_reminderDays).c_str());
    m_settingReminder = false;
    bool cancelled = false;
    // A logon the user cancelled is not an error and passes without a message; any other failure
    // shows its text, and the page opens all the same.
    if (!m_mailbox.Logon(GetSafeHwnd(), cancelled) && !cancelled)
        Stop(m_mailbox.GetErrorText());
    return TRUE;
}

BOOL CPageSettings::OnSetActive() {
    CPropertyPage::OnSetActive();
    for (int group = 0; group < rules::kRuleGroupCount; ++group)
        RefreshGroup(group);
    RefreshAuthorizer();
    CheckDlgButton(IDC_HIDE_USER_FORMS, m_app.m_hideUserForms ? BST_CHECKED : BST_UNCHECKED);
    GetSheet()->SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
    return TRUE;
}

// The state is 0 for clear, 2 for mixed and any other value for checked. It is worked out from the
// permissions each time, so the box follows changes made in the advanced dialog.
void CPageSettings::RefreshGroup(int group) {
    const int state = rules::GroupCheckState(group, m_app.m_changePermissions);
    CheckDlgButton(kGroups[group].check, state == 2 ? BST_INDETERMINATE
                                         : state    ? BST_CHECKED
                                                    : BST_UNCHECKED);
}

// Shows the stored decision, not the last click. The authorizer's controls are enabled only while
// authorization is required, but the name stays visible when it is not.
void CPageSettings::RefreshAuthorizer() {
    const BOOL required = m_app.m_authorizationRequired;
    CheckDlgButton(IDC_AUTHORIZE, required ? BST_CHECKED : BST_UNCHECKED);
    SetDlgItemText(IDC_AUTHORIZER, m_app.m_authorizerName.c_str());
    for (int id : {IDC_USER_LABEL, IDC_AUTHORIZER, IDC_CHANGE_AUTHORIZER, IDC_MANAGER_AUTHORIZES})
        GetDlgItem(id)->EnableWindow(required);
}

BOOL CPageSettings::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    if (code == BN_CLICKED) {
        // The group controls are matched through kGroups, so a new group needs a row in that table
        // and no new case here.
        for (int group = 0; group < rules::kRuleGroupCount; ++group) {
            if (id == kGroups[group].check) {
                OnGroupCheck(group);
                return TRUE;
            }
            if (id == kGroups[group].advanced) {
                OnAdvanced(group);
                return TRUE;
            }
        }
        switch (id) {
            case IDC_AUTHORIZE:
                OnAuthorize();
                return TRUE;
            case IDC_CHANGE_AUTHORIZER:
                ChooseAuthorizer();
                return TRUE;
            case IDC_MANAGER_AUTHORIZES:
                m_app.m_managerAuthorizes =
                    IsDlgButtonChecked(IDC_MANAGER_AUTHORIZES) == BST_CHECKED;
                return TRUE;
        }
    }
    if (code == EN_CHANGE && id == IDC_REMINDER) {
        OnReminderChange();
        return TRUE;
    }
    return CPropertyPage::OnCommand(wParam, lParam);
}

// The group boxes are three-state but not automatic: a click on a mixed group checks it, a
// checked one is cleared and a clear one checked, so the mixed state is never reached by
// clicking and every click changes all the group's permissions.
void CPageSettings::OnGroupCheck(int group) {
    // A mixed box is BST_INDETERMINATE and so counts as not checked. Postal permissions that are
    // all 2 show as checked, and a click sets them all to 0; a mixed company group is set to 1
    // throughout.
    const bool wasChecked = IsDlgButtonChecked(kGroups[group].check) == BST_CHECKED;
    const int next = rules::ToggleGroup(group, wasChecked, m_app.m_changePermissions);
    CheckDlgButton(kGroups[group].check, next ? BST_CHECKED : BST_UNCHECKED);
}

void CPageSettings::OnAdvanced(int group) {
    // The data holds pointers into the application object, so the dialog works on setup's own
    // permissions, rules and user lists. The box is redrawn only when EditRuleGroup reports true.
    const rules::RuleGroupData data{&m_app.m_changePermissions, &m_app.m_rules, &m_app.m_userLists,
                                    &m_app.m_directoryServer.GetCustomAttributeNames()};
    if (rules::EditRuleGroup(group, this, data, m_mailbox.GetSession(), m_language,
                             rules::kSetupItemListDialog))
        RefreshGroup(group);
}

void CPageSettings::OnAuthorize() {
    // Not an automatic box: the click asks, and the box shows what was decided.
    const bool checking = IsDlgButtonChecked(IDC_AUTHORIZE) != BST_CHECKED;
    // The address book is opened only if no authorizer is known yet. Switching authorization off
    // keeps the name, so switching it on again does not ask. If the pick fails or is cancelled,
    // authorization stays off.
    if (checking && m_app.m_authorizerName.empty() && !ChooseAuthorizer()) {
        CheckDlgButton(IDC_AUTHORIZE, BST_UNCHECKED);
        return;
    }
    m_app.m_authorizationRequired = checking;
    // ChooseAuthorizer has already refreshed the controls, but while authorization still counted
    // as off. This second call checks the box and enables them.
    RefreshAuthorizer();
}

bool CPageSettings::ChooseAuthorizer() {
    std::string error;
    if (!library::PickAuthorizer(GetSafeHwnd(), m_mailbox.GetSession(), m_app.m_authorizerName,
                                 m_app.m_authorizerAddress, m_app.m_authorizerAddressType, error)) {
        // An empty error means the pick ended without anything to report, as when the user
        // cancels, so no message is shown.
        if (!error.empty())
            Stop(error);
        return false;
    }
    RefreshAuthorizer();
    return true;
}

// Stores the number at every edit, so OnWizardFinish need not read the text again. "45" is stored
// as 45; "12a" stores 0 and the field is reset to "0". A value such as 366 is let through here and
// refused at Finish.
void CPageSettings::OnReminderChange() {
    if (m_settingReminder)
        return;
    bool valid = false;
    m_app.m_reminderDays = ReminderDaysFromText(TextOf(*this, IDC_REMINDER), valid);
    if (!valid) {
        m_settingReminder = true;
        SetDlgItemText(IDC_REMINDER, "0");
        m_settingReminder = false;
    }
}

// Returning FALSE keeps the wizard open, with the focus on the field to correct. The limits 0 and
// 365 are themselves accepted.
BOOL CPageSettings::OnWizardFinish() {
    m_app.m_hideUserForms = IsDlgButtonChecked(IDC_HIDE_USER_FORMS) == BST_CHECKED;
    if (!IsReminderIntervalValid(m_app.m_reminderDays)) {
        AfxMessageBox("Reminder interval must be between 0 and 365.", MB_OK);
        GetDlgItem(IDC_REMINDER)->SetFocus();
        return FALSE;
    }
    return TRUE;
}

LRESULT CPageSettings::OnWizardBack() {
    // This box is not stored on each click, so it must be saved when leaving by Back as well as by
    // Finish; OnSetActive would otherwise restore the old value on return.
    m_app.m_hideUserForms = IsDlgButtonChecked(IDC_HIDE_USER_FORMS) == BST_CHECKED;
    GetSheet()->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    return IDD_PAGE_SERVICE_ACCOUNT;
}

// The wizard.

CSetupWizard::CSetupWizard(CVLSetupApp& app, CWnd* parent)
    : m_sheet(kSetupTitle, parent),
      m_siteMode(app),
      m_siteServer(app),
      m_siteList(app),
      m_serviceAccount(app),
      m_settings(app) {
    // The sheet keeps pointers to these members, so the pages must live as long as it does. The
    // first page added is the one that opens; after that the pages choose their successors by
    // dialog id.
    for (CPropertyPage* page : std::initializer_list<CPropertyPage*>{
             &m_siteMode, &m_siteServer, &m_siteList, &m_serviceAccount, &m_settings})
        m_sheet.AddPage(page);
    m_sheet.SetWizardMode();
}

// True only for Finish. Cancelling does not undo what the pages have already written to the
// application object, including server marks, so the caller must go by this result.
bool CSetupWizard::Run() {
    return m_sheet.DoModal() == ID_WIZFINISH;
}

}  // namespace vl::setup

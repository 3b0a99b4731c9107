/*
 * Lets the user choose sites and then the settings they all receive. The site page lists the sites
 * that have a server and, on Next, copies the ticked ones into the chosen network. The settings
 * page shows the application's values and writes each change straight back through its pointers,
 * so there is no separate step that collects them on Finish. Both pages refuse to become active
 * until their pointers are set. Next and Back name the page to go to by its dialog id.
 */
#include "remote_pages.h"

#include "remote_resources.h"

#include <library/authorizer_choice.h>
#include <library/exch_site.h>
#include <library/reminder_interval.h>
#include <mfc/common_controls.h>
#include <mfc/controls.h>
#include <mfc/message_box.h>
#include <rules/rule_dialog_ids.h>
#include <rules/rule_groups.h>

namespace vl::remote {

using library::CExchServer;
using library::CExchSite;

namespace {

std::string TextOf(const CWnd& window, int id) {
    CString text;
    window.GetDlgItemText(id, text);
    return std::string(text);
}

void Stop(const std::string& text) {
    AfxMessageBox(text.c_str(), MB_OK | MB_ICONSTOP);
}

// The settings page's check box and "Advanced..." button of each slot group.
struct GroupControls {
    int check;
    int advanced;
};
// Indexed by the group number that is also passed to the rules functions, so the rows must stay in
// the order of the rule groups.
constexpr GroupControls kGroups[rules::kRuleGroupCount] = {
    {IDC_REMOTE_POSTAL, IDC_REMOTE_POSTAL_ADVANCED},
    {IDC_REMOTE_COMPANY, IDC_REMOTE_COMPANY_ADVANCED},
    {IDC_REMOTE_PHONE, IDC_REMOTE_PHONE_ADVANCED},
    {IDC_REMOTE_CUSTOM, IDC_REMOTE_CUSTOM_ADVANCED},
    {IDC_REMOTE_ORGANIZATION, IDC_REMOTE_ORGANIZATION_ADVANCED},
};

}  // namespace

// The site page.

BEGIN_MESSAGE_MAP(CPageRemoteSites, CPropertyPage)
ON_BN_CLICKED(IDC_SELECT_ALL, OnSelectAll)
END_MESSAGE_MAP()

CPageRemoteSites::CPageRemoteSites() : CPropertyPage(IDD_PAGE_REMOTE_SITES) {}

// Runs at each arrival on the page, also by Back, and builds the list box afresh each time.
BOOL CPageRemoteSites::OnSetActive() {
    if (!m_allSites || !m_chosenSites || !m_directoryServer)
        return FALSE;
    CPropertyPage::OnSetActive();
    UpdateData(FALSE);
    if (m_list && m_list->GetSafeHwnd())
        m_list->DestroyWindow();
    m_list = std::make_unique<CCheckListBox>();
    const RECT area{2, 30, 410, 240};
    // CCheckListBox draws its own boxes, which needs an owner-drawn style; LBS_HASSTRINGS makes
    // the list keep the site names.
    m_list->Create(
        WS_CHILD | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, area,
        this, IDC_SITE_CHECK_LIST);
    for (int i = 0; i < m_allSites->GetSize(); ++i) {
        CExchSite* site = m_allSites->GetSite(i);
        // A site gets its server while the organization is read. One without a server could not be
        // configured, so it is not offered.
        if (!site || site->GetSize() == 0)
            continue;
        // The list index falls behind i once a site is skipped: if site 0 has no server, site 1
        // becomes item 0. That is why the item carries a pointer to its site.
        const int index = m_list->AddString(site->GetSiteName().c_str());
        // Restores the ticks of an earlier visit. It has to happen before the chosen network is
        // emptied below.
        if (m_chosenSites->FindSite(site->GetSiteName()))
            m_list->SetCheck(index, 1);
        // The pointer is borrowed from m_allSites, whose sites must therefore outlive the list.
        m_list->SetItemData(index, reinterpret_cast<DWORD_PTR>(site));
    }
    // The list the user leaves with Next is the one configured: Next builds it anew.
    m_chosenSites->RemoveAll();
    m_list->ShowWindow(SW_SHOW);
    GetSheet()->SetWizardButtons(PSWIZB_NEXT);
    return TRUE;
}

void CPageRemoteSites::OnSelectAll() {
    if (!m_list || !m_list->GetSafeHwnd())
        return;
    for (int i = 0; i < m_list->GetCount(); ++i)
        m_list->SetCheck(i, 1);
}

// Fills the chosen network from the ticked items. It starts empty, because OnSetActive cleared it
// and a refused Next has added nothing, so no site is added twice.
LRESULT CPageRemoteSites::OnWizardNext() {
    if (m_list && m_list->GetSafeHwnd()) {
        for (int i = 0; i < m_list->GetCount(); ++i) {
            if (m_list->GetCheck(i) != 1)
                continue;
            auto* listed = reinterpret_cast<CExchSite*>(m_list->GetItemData(i));
            // Only the first entry of a site counts, and the cast gives null if that entry is not
            // a server.
            auto* home = listed && listed->GetSize() > 0
                             ? DYNAMIC_DOWNCAST(CExchServer, listed->GetAt(0))
                             : nullptr;
            if (!home || home->GetMachineName().empty())
                continue;
            // The chosen network gets an entry of its own, made from the names, rather than
            // sharing the listed site.
            if (CExchSite* chosen = m_chosenSites->AddSite(listed->GetSiteName()))
                chosen->AddServer(home->GetMachineName());
        }
    }
    if (m_chosenSites->GetSize() == 0) {
        Stop("You must select at least one site for configuration.");
        // -1 keeps the wizard on this page, with the list and its ticks untouched.
        return -1;
    }
    // Sites are added only by the loop above, so a choice that is not empty means that m_list
    // exists.
    m_list->DestroyWindow();
    m_list.reset();
    return IDD_PAGE_REMOTE_SETTINGS;
}

// The settings page.

CPageRemoteSettings::CPageRemoteSettings() : CPropertyPage(IDD_PAGE_REMOTE_SETTINGS) {}

// Asked before the pointers are used, also in OnCommand, since controls can send notifications
// while the dialog is still being set up.
bool CPageRemoteSettings::HasPointers() const {
    return m_changePermissions && m_authorizationRequired && m_managerAuthorizes &&
           m_hideUserForms && m_authorizerName && m_authorizerAddress && m_authorizerAddressType &&
           m_directoryServer && m_rules && m_userLists && m_reminderDays && m_language;
}

BOOL CPageRemoteSettings::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    if (auto* spin = static_cast<CSpinButtonCtrl*>(GetDlgItem(IDC_REMOTE_REMINDER_SPIN)))
        spin->SetRange(0, 365);
    if (m_reminderDays) {
        // Setting the text sends EN_CHANGE back to this page at once. The flag makes
        // OnReminderChange ignore it, so that only the user's edits are parsed.
        m_settingReminder = true;
        SetDlgItemText(IDC_REMOTE_REMINDER, std::to_string(*m_reminderDays).c_str());
        m_settingReminder = false;
    }
    bool cancelled = false;
    // A logon the user cancelled passes without a message. Either way the page goes on.
    if (!m_mailbox.Logon(GetSafeHwnd(), cancelled) && !cancelled)
        Stop(m_mailbox.GetErrorText());
    // This program offers no choice of language: the rules always go to the English file.
    if (m_language)
        *m_language = "ENGLISH";
    return TRUE;
}

BOOL CPageRemoteSettings::OnSetActive() {
    if (!HasPointers())
        return FALSE;
    CPropertyPage::OnSetActive();
    for (int group = 0; group < rules::kRuleGroupCount; ++group)
        RefreshGroup(group);
    CheckDlgButton(IDC_REMOTE_AUTHORIZE, *m_authorizationRequired ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_REMOTE_HIDE_USER_FORMS, *m_hideUserForms ? BST_CHECKED : BST_UNCHECKED);
    SetDlgItemText(IDC_REMOTE_AUTHORIZER, m_authorizerName->c_str());
    GetSheet()->SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
    // Comes last because it reads the check box set above and may overwrite the stored value. If
    // authorization is on without a name, it asks for an authorizer at once.
    RefreshAuthorization();
    return TRUE;
}

// A state of 2 means a mixed group and shows as indeterminate; any other value but 0 shows as
// checked.
void CPageRemoteSettings::RefreshGroup(int group) {
    const int state = rules::GroupCheckState(group, *m_changePermissions);
    CheckDlgButton(kGroups[group].check, state == 2 ? BST_INDETERMINATE
                                         : state    ? BST_CHECKED
                                                    : BST_UNCHECKED);
}

// Takes the check box as the truth and brings the stored flag and the dependent controls into line
// with it. Authorization cannot stay on without an authorizer: if no name is stored and the user
// picks none, the box is cleared again.
void CPageRemoteSettings::RefreshAuthorization() {
    int state = IsDlgButtonChecked(IDC_REMOTE_AUTHORIZE) == BST_CHECKED ? 1 : 0;
    if (state == 1 && m_authorizerName->empty() && !SelectAuthorizer()) {
        CheckDlgButton(IDC_REMOTE_AUTHORIZE, BST_UNCHECKED);
        state = 0;
    }
    for (int id : {IDC_REMOTE_USER_LABEL, IDC_REMOTE_CHANGE_AUTHORIZER, IDC_REMOTE_AUTHORIZER,
                   IDC_REMOTE_MANAGER_AUTHORIZES})
        if (CWnd* control = GetDlgItem(id))
            control->EnableWindow(state == 1);
    *m_authorizationRequired = state == 1;
}

// The name and address go straight into the application's members. An empty error text means there
// is nothing to report, so the function just returns FALSE.
BOOL CPageRemoteSettings::SelectAuthorizer() {
    std::string error;
    if (!library::PickAuthorizer(GetSafeHwnd(), m_mailbox.GetSession(), *m_authorizerName,
                                 *m_authorizerAddress, *m_authorizerAddressType, error)) {
        if (!error.empty())
            Stop(error);
        return FALSE;
    }
    SetDlgItemText(IDC_REMOTE_AUTHORIZER, m_authorizerName->c_str());
    return TRUE;
}

// Handles the page's controls here rather than in a message map, since the group controls are
// looked up in a table. TRUE ends the handling; whatever matches nothing goes on to the base
// class.
BOOL CPageRemoteSettings::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    if (code == BN_CLICKED && HasPointers()) {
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
            case IDC_REMOTE_AUTHORIZE:
                RefreshAuthorization();
                return TRUE;
            case IDC_REMOTE_CHANGE_AUTHORIZER:
                SelectAuthorizer();
                return TRUE;
            case IDC_REMOTE_HIDE_USER_FORMS:
                *m_hideUserForms = IsDlgButtonChecked(IDC_REMOTE_HIDE_USER_FORMS) == BST_CHECKED;
                return TRUE;
            case IDC_REMOTE_MANAGER_AUTHORIZES:
                *m_managerAuthorizes =
                    IsDlgButtonChecked(IDC_REMOTE_MANAGER_AUTHORIZES) == BST_CHECKED;
                return TRUE;
        }
    }
    if (code == EN_CHANGE && id == IDC_REMOTE_REMINDER && HasPointers()) {
        OnReminderChange();
        return TRUE;
    }
    return CPropertyPage::OnCommand(wParam, lParam);
}

// The group boxes are three-state but not automatic: a click on a mixed group checks it, a
// checked one is cleared and a clear one checked.
void CPageRemoteSettings::OnGroupCheck(int group) {
    // Read before the toggle, because a mixed group counts as not checked here and so becomes
    // checked.
    const bool wasChecked = IsDlgButtonChecked(kGroups[group].check) == BST_CHECKED;
    const int next = rules::ToggleGroup(group, wasChecked, *m_changePermissions);
    CheckDlgButton(kGroups[group].check, next ? BST_CHECKED : BST_UNCHECKED);
}

void CPageRemoteSettings::OnAdvanced(int group) {
    // The dialog works on the application's own slots, rules and lists through these pointers.
    const rules::RuleGroupData data{m_changePermissions, m_rules, m_userLists,
                                    &m_directoryServer->GetCustomAttributeNames()};
    // The dialog may have changed single slots, so an accepted edit can turn a checked group into
    // a mixed one.
    if (rules::EditRuleGroup(group, this, data, m_mailbox.GetSession(), *m_language,
                             rules::kItemListDialog))
        RefreshGroup(group);
}

void CPageRemoteSettings::OnReminderChange() {
    if (m_settingReminder)
        return;
    bool valid = false;
    *m_reminderDays = library::ReminderDaysFromText(TextOf(*this, IDC_REMOTE_REMINDER), valid);
    // Text that does not parse is replaced by 0, under the flag so that the replacement is not
    // handled as another edit.
    if (!valid) {
        m_settingReminder = true;
        SetDlgItemText(IDC_REMOTE_REMINDER, "0");
        m_settingReminder = false;
    }
}

// The spin control limits only its own steps, while a typed number can lie outside the range, so
// the value is checked again. FALSE keeps the wizard open with the focus on the field.
BOOL CPageRemoteSettings::OnWizardFinish() {
    if (!library::IsReminderIntervalValid(*m_reminderDays)) {
        AfxMessageBox("Reminder interval must be between 0 and 365.", MB_OK);
        GetDlgItem(IDC_REMOTE_REMINDER)->SetFocus();
        return FALSE;
    }
    return TRUE;
}

LRESULT CPageRemoteSettings::OnWizardBack() {
    GetSheet()->SetWizardButtons(PSWIZB_NEXT);
    return IDD_PAGE_REMOTE_SITES;
}

}  // namespace vl::remote

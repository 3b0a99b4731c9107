// The two pages of remote configuration's wizard: the sites to configure, among those where the
// mailbox agent was found, and the settings every chosen site receives. Both work on members
// of the application object through the pointers it hands them before the wizard starts.
#pragma once

#include <library/exch_network.h>
#include <library/exch_server.h>
#include <library/mailbox.h>
#include <mfc/list_controls.h>
#include <mfc/property_sheet.h>
#include <rules/property_rules.h>
#include <rules/property_slots.h>
#include <rules/property_user_lists.h>

#include <array>
#include <memory>
#include <string>

namespace vl::remote {

class CPageRemoteSites : public CPropertyPage {
public:
    CPageRemoteSites();
    BOOL OnSetActive() override;
    LRESULT OnWizardNext() override;

    library::CExchNetwork* m_allSites = nullptr;
    library::CExchNetwork* m_chosenSites = nullptr;
    library::CExchServer* m_directoryServer = nullptr;

protected:
    void OnSelectAll();
    DECLARE_MESSAGE_MAP()

private:
    std::unique_ptr<CCheckListBox> m_list;
};

class CPageRemoteSettings : public CPropertyPage {
public:
    CPageRemoteSettings();
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    LRESULT OnWizardBack() override;
    BOOL OnWizardFinish() override;
    // TRUE when an authorizer was chosen.
    BOOL SelectAuthorizer();

    std::array<int, rules::kPropertySlotCount>* m_changePermissions = nullptr;
    bool* m_authorizationRequired = nullptr;
    bool* m_managerAuthorizes = nullptr;
    bool* m_hideUserForms = nullptr;
    std::string* m_authorizerName = nullptr;
    std::string* m_authorizerAddress = nullptr;
    std::string* m_authorizerAddressType = nullptr;
    library::CExchServer* m_directoryServer = nullptr;
    CPropertyRules* m_rules = nullptr;
    CPropertyUserLists* m_userLists = nullptr;
    int* m_reminderDays = nullptr;
    std::string* m_language = nullptr;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    bool HasPointers() const;
    void RefreshAuthorization();
    void RefreshGroup(int group);
    void OnGroupCheck(int group);
    void OnAdvanced(int group);
    void OnReminderChange();

    library::CMailbox m_mailbox;
    bool m_settingReminder = false;
};

}  // namespace vl::remote

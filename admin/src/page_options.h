// The "Options" page of the service's mailbox agent: the settings record, the rules of one
// language and the user lists, and the language manager's launch.
#pragma once

#include "page_admin_ext.h"

#include <library/exch_server.h>
#include <rules/property_rules.h>
#include <rules/property_user_lists.h>
#include <rules/property_slots.h>

#include <array>
#include <memory>
#include <string>

class CPageOptions : public CPageAdminExt {
public:
    CPageOptions();

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL Apply() override;
    BOOL HasHelp() override { return TRUE; }
    void DoHelp() override;
    void OnDataReloaded() override;

    // The help file beside the library's own file.
    static CString HelpFilePath();

    std::array<int, vl::rules::kPropertySlotCount> m_modes{};
    int m_authorizationRequired = 0;
    int m_managerAuthorizes = 0;
    int m_hideUserForms = 0;
    CString m_authorizerName;
    CString m_authorizerAddress;
    CString m_authorizerAddressType;
    // New for each opening of the page: the object's server, its rules and user lists.
    std::unique_ptr<vl::library::CExchServer> m_server;
    std::unique_ptr<CPropertyRules> m_rules;
    std::unique_ptr<CPropertyUserLists> m_userLists;
    int m_reminderDays = 0;
    CString m_language;
    BOOL m_changeMarker = FALSE;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnGroupCheck(int group);
    void OnAdvanced(int group);
    void OnCheckAuthorize();
    void OnCheckHideForms();
    void OnCheckManager();
    void OnChangeAuthorizer();
    void OnReminderChange();
    void OnLanguageManager();

private:
    // The members from the values held; false when there are none.
    bool ReadValues();
    void LoadServer();
    // "\\server\ADD-INS\VLADMIN\I386", empty without a server name.
    std::string ProductFolder() const;
    // Every value set from the members, the record rebuilt whole when it is short or of other
    // types than the page writes.
    HRESULT StoreValues();
    void UpdateControls();

    bool m_hasValues = false;
    bool m_updating = false;
};

// Remote configuration's application object: the sites where the service's mailbox agent
// exists, the settings the wizard collects, and the workers that read the organization and
// write the settings record and the rule files to the chosen sites.
#pragma once

#include <library/environment.h>
#include <library/exch_network.h>
#include <library/exch_server.h>
#include <library/progress_dialog.h>
#include <library/service_settings.h>
#include <mfc/win_app.h>
#include <rules/property_rules.h>
#include <rules/property_user_lists.h>
#include <rules/property_slots.h>

#include <array>
#include <functional>
#include <string>

namespace vl::remote {

inline constexpr const char* kRemoteTitle = "Remote Configuration v3.0";
inline constexpr const char* kAgentAlias = "KSVELLORA";

class CVLRemoteApp : public CWinApp {
public:
    CVLRemoteApp();
    ~CVLRemoteApp() override;

    // The whole program; FALSE always, so that it ends afterwards.
    BOOL InitInstance() override;

    // The workers, each behind its progress dialog.
    void ReadOrganization();
    void ConfigureSites();
    // The settings record as the wizard left the members.
    library::ServiceSettings BuildSettings() const;

    bool m_abort = false;
    bool m_hideUserForms = false;
    bool m_authorizationRequired = false;
    bool m_managerAuthorizes = false;
    std::string m_authorizerName;
    std::string m_authorizerAddress;
    std::string m_authorizerAddressType;
    // Each site holds at most its agent's home server.
    library::CExchNetwork m_allSites;
    library::CExchNetwork m_chosenSites;
    library::CExchServer m_directoryServer;
    std::array<int, rules::kPropertySlotCount> m_changePermissions;
    library::CDlgRemoteProgress m_initProgress;
    library::CDlgRemoteProgress m_configureProgress;
    library::CEnvironment m_environment;
    CPropertyRules m_rules;
    CPropertyUserLists m_userLists;
    int m_reminderDays = 0;
    std::string m_language;

private:
    // Runs the step until it succeeds (TRUE), or until the user cancels or answers Cancel to
    // the failure's Retry and Cancel question (FALSE).
    bool RunStep(library::CExchServer& server, const std::function<bool()>& step);
    // The rule sections of the English file and the user lists of the server's share.
    bool WriteRuleFiles(library::CExchServer& server);
};

UINT RemoteInitThreadProc(LPVOID application);
UINT RemoteConfigureThreadProc(LPVOID application);

}  // namespace vl::remote

// Setup's application object: everything the wizard collects and the runs act on, the
// initialisation, the removal and installation runs and the flow from one stage to the next.
// The windows come from the SetupUi it is given.
#pragma once

#include "setup/file_list.h"
#include "setup/setup_ui.h"

#include <library/environment.h>
#include <library/exch_network.h>
#include <library/exch_server.h>
#include <library/file_utility.h>
#include <library/service_settings.h>
#include <mfc/win_app.h>
#include <rules/property_rules.h>
#include <rules/property_user_lists.h>
#include <rules/property_slots.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace vl::setup {

inline constexpr const char* kSetupTitle = "Vellora Setup v3.0";
inline constexpr const char* kAgentAlias = "KSVELLORA";

// How the run ended, for the last message.
enum class SetupOutcome {
    Completed,
    InitializationFailed,
    Cancelled,  // in the initialisation or in the wizard: nothing was touched
    RemovalStopped,
    InstallationStopped,
};

class CVLSetupApp : public CWinApp {
public:
    explicit CVLSetupApp(SetupUi& ui);
    ~CVLSetupApp() override;

    // The whole of setup; FALSE always, so the program ends afterwards.
    BOOL InitInstance() override;

    // The workers, each behind its progress dialog.
    void Initialize(SetupProgress& progress);
    void RunRemoval(SetupProgress& progress);
    void RunInstallation(SetupProgress& progress);
    // TRUE to go on with the next server (done, or skipped), FALSE to stop the run.
    bool InstallOnServer(library::CExchServer& server, SetupProgress& progress);
    bool RemoveFromServer(library::CExchServer& server, SetupProgress& progress);
    // The site file and the custom-attribute names of the English file.
    bool WriteServerDataFiles(library::CExchServer& server);
    // The rule sections of the English file and the user lists.
    bool WriteRuleFiles(library::CExchServer& server);
    // The files and the folder of the local copy recorded in the registry.
    bool RemoveLocalAppFiles(library::CExchServer& server);

    // Whether setup may install on the site, given what the earlier installations say: an
    // installation of version 2 or later may be removed first (remove set, server the one it
    // was found on) when the user agrees; an older or unidentified one must be uninstalled.
    bool CheckEarlierInstallation(const std::string& site, bool& remove, std::string& server);
    // Clears the install and remove marks of every server of every site.
    void ClearMarks();
    // The several-sites choice: the organization's sites, asked of the directory server (its
    // session opened or kept), added to the organization. FALSE with the server's text.
    bool ListSites();
    // The server of the site that the user picked gets the install mark; the site's other
    // servers lose theirs.
    void ChooseSiteServer(const std::string& site, const std::string& server);
    // An unchecked site: none of its servers is installed on or cleaned.
    void ClearSiteMarks(const std::string& site);
    // The single-site choice: only the server is to be installed on, and the server of the
    // site's earlier installation (none when empty) is cleaned first.
    void MarkSingleServer(const std::string& organization, const std::string& site,
                          const std::string& server, const std::string& removeServer);

    // The servers that carry the install mark (or the remove mark), in site and server order.
    std::vector<library::CExchServer*> MarkedServers(bool install) const;
    // The settings record as the wizard left the members.
    library::ServiceSettings BuildSettings() const;
    // The last message of the run and its icon.
    std::string FinalText() const;
    MessageIcon FinalIcon() const;

    // The members the wizard pages and the runs share.
    bool m_abort = false;
    library::CEnvironment m_environment;
    library::CFileUtility m_fileUtility;
    library::CExchNetwork m_network;
    library::CExchServer m_directoryServer;
    std::vector<std::string> m_installedSites;
    std::vector<std::string> m_installedServers;
    FileList m_files;
    std::string m_appDir;
    std::string m_server;
    bool m_singleSite = true;
    std::string m_serviceAccount;
    std::string m_password;
    std::string m_passwordConfirmation;
    std::array<int, rules::kPropertySlotCount> m_changePermissions;
    bool m_authorizationRequired = false;
    bool m_managerAuthorizes = false;
    bool m_hideUserForms = false;
    std::string m_authorizerName;
    std::string m_authorizerAddress;
    std::string m_authorizerAddressType;
    CPropertyRules m_rules;
    CPropertyUserLists m_userLists;
    int m_reminderDays = 0;

    // What the last message says.
    SetupOutcome m_outcome = SetupOutcome::Completed;
    bool m_stoppedByCancel = false;
    std::string m_stoppedServer;
    std::vector<std::string> m_skippedServers;

private:
    enum class StepResult { Done, Skip, Stop };
    // Runs the step until it succeeds, the user skips the server (the bar advanced by
    // ignoreTicks) or the run stops; on success the bar advances by successTicks.
    StepResult RunStep(library::CExchServer& server, const std::function<bool()>& step,
                       int successTicks, int ignoreTicks, SetupProgress& progress);
    bool Fatal(const std::string& text, SetupProgress& progress);
    void Cancelled(SetupProgress& progress);
    void StopRun(const library::CExchServer& server, bool cancelled);

    SetupUi& m_ui;
};

}  // namespace vl::setup

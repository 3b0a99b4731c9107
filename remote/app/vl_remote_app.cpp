// Remote configuration's flow and its two workers.
#include "vl_remote_app.h"

#include "remote_pages.h"

#include <library/exch_site.h>
#include <mfc/message_box.h>
#include <mfc/property_sheet.h>
#include <rules/share_rule_files.h>

namespace vl::remote {

using library::CExchServer;
using library::CExchSite;

// Every slot starts as 1, so settings the user leaves alone go out as a row of ones.
CVLRemoteApp::CVLRemoteApp() {
    m_changePermissions.fill(1);
}

CVLRemoteApp::~CVLRemoteApp() = default;

// Adapts the method to the form of a thread procedure: the application arrives as an untyped
// pointer and must outlive the call.
UINT RemoteInitThreadProc(LPVOID application) {
    static_cast<CVLRemoteApp*>(application)->ReadOrganization();
    return 0;
}

UINT RemoteConfigureThreadProc(LPVOID application) {
    static_cast<CVLRemoteApp*>(application)->ConfigureSites();
    return 0;
}

// Runs the whole program: read the organization, show the wizard, configure the chosen sites, end
// the directory sessions. The workers report through members, and m_abort set by the first one
// keeps the wizard from opening.
BOOL CVLRemoteApp::InitInstance() {
    Enable3dControls();
    // Every message box of the program carries the name as its caption.
    LPCSTR previousName = m_pszAppName;
    m_pszAppName = kRemoteTitle;

    // A dialog that could not be shown has stopped its worker, which then touched nothing.
    if (!library::RunBehindProgress(m_initProgress, [this] { RemoteInitThreadProc(this); }))
        m_abort = true;
    if (!m_abort) {
        CPropertySheet wizard(kRemoteTitle);
        CPageRemoteSites sites;
        CPageRemoteSettings settings;
        // The pages get pointers to members of this object, so what the user enters is already in
        // place when the second worker starts. They must be set before DoModal, since a page
        // without them refuses to become active.
        sites.m_allSites = &m_allSites;
        sites.m_chosenSites = &m_chosenSites;
        sites.m_directoryServer = &m_directoryServer;
        settings.m_changePermissions = &m_changePermissions;
        settings.m_authorizationRequired = &m_authorizationRequired;
        settings.m_managerAuthorizes = &m_managerAuthorizes;
        settings.m_hideUserForms = &m_hideUserForms;
        settings.m_authorizerName = &m_authorizerName;
        settings.m_authorizerAddress = &m_authorizerAddress;
        settings.m_authorizerAddressType = &m_authorizerAddressType;
        settings.m_directoryServer = &m_directoryServer;
        settings.m_rules = &m_rules;
        settings.m_userLists = &m_userLists;
        settings.m_reminderDays = &m_reminderDays;
        settings.m_language = &m_language;
        wizard.AddPage(&sites);
        wizard.AddPage(&settings);
        wizard.SetWizardMode();
        // Cancel skips the configuring. Any other result starts it, with the wizard already
        // closed.
        if (wizard.DoModal() != IDCANCEL)
            (void)library::RunBehindProgress(m_configureProgress,
                                             [this] { RemoteConfigureThreadProc(this); });
    }
    // The directory sessions end with the run, not with the program's static objects, some of
    // which the directory API needs to end them.
    m_directoryServer.EndDapi();
    // ConfigureSites ends each session itself when a site goes well, but returns early on a
    // failure or a stop. This loop ends the sessions left open that way.
    for (int i = 0; i < m_chosenSites.GetSize(); ++i)
        if (CExchSite* site = m_chosenSites.GetSite(i))
            for (int j = 0; j < site->GetSize(); ++j)
                if (auto* server = DYNAMIC_DOWNCAST(CExchServer, site->GetAt(j)))
                    server->EndDapi();
    m_pszAppName = previousName;
    // FALSE tells MFC to leave without a message loop, since all the work is done by now.
    return FALSE;
}

// The first worker: loads what the wizard needs while the progress window is up. Any early return
// after the window is shown sets m_abort, so the wizard never opens on half-read data.
void CVLRemoteApp::ReadOrganization() {
    library::CDlgRemoteProgress& progress = m_initProgress;
    if (!progress.WaitUntilShown()) {
        m_abort = true;
        return;
    }
    progress.SetStatus("Initializing, please wait...");
    // One step for each tick() below. Adding or removing a stage means changing this number too.
    progress.SetRange(6);
    // Hides the progress window before the message and marks the run as aborted. It returns
    // nothing, so the callers can leave with "return fatal(...)".
    auto fatal = [&](const std::string& text) {
        progress.ShowWindow(SW_HIDE);
        AfxMessageBox(text.c_str(), MB_OK | MB_ICONSTOP);
        m_abort = true;
    };
    // Advances the bar; false means that the user asked to stop, and the caller must return.
    auto tick = [&] {
        if (progress.StepIt())
            return true;
        m_abort = true;
        return false;
    };

    if (!m_environment.InitializeMapi(false))
        return fatal(m_environment.GetErrorText());
    if (!tick())
        return;
    if (!m_directoryServer.LoadSiteInfo())
        return fatal(m_directoryServer.GetErrorText());
    if (!tick())
        return;
    if (!m_directoryServer.StartDapi())
        return fatal(m_directoryServer.GetErrorText());
    if (!tick())
        return;
    // The network has to know its organization, home server and site before EnumerateSites is
    // called, and the names come from the site information loaded above.
    m_allSites.SetOrganizationName(m_directoryServer.GetOrganizationName());
    m_allSites.SetHomeServerName(m_directoryServer.GetMachineName());
    m_allSites.SetSiteName(m_directoryServer.GetSiteName());
    m_chosenSites.SetOrganizationName(m_directoryServer.GetOrganizationName());
    if (!m_allSites.EnumerateSites())
        return fatal(m_allSites.GetErrorText());
    if (!tick())
        return;
    // Gives each site the server where the agent was found. The site page reads this as its sign
    // that a site can be configured. The lookups use the directory session started above, so it
    // must still be open.
    for (int i = 0; i < m_allSites.GetSize(); ++i) {
        CExchSite* site = m_allSites.GetSite(i);
        if (!site)
            continue;
        std::string home;
        bool answered = false;
        // A failed lookup only leaves the site without a server, so it is not offered.
        if (m_directoryServer.FindAgentHomeServer(kAgentAlias, &answered, home,
                                                  site->GetSiteName()) &&
            !home.empty())
            site->AddServer(home);
    }
    if (!tick())
        return;
    // Unlike the stages before it, this one is not fatal: the user gets a warning and the wizard
    // still opens.
    if (!m_directoryServer.LoadCustomAttributeNames(false))
        AfxMessageBox(m_directoryServer.GetErrorText().c_str(), MB_OK | MB_ICONEXCLAMATION);
    if (!tick())
        return;
    m_directoryServer.EndDapi();
}

library::ServiceSettings CVLRemoteApp::BuildSettings() const {
    library::ServiceSettings settings;
    // Packs the slots into a string with one digit each, in slot order: 1, 0, 2 becomes "102".
    // This holds only for values from 0 to 9.
    for (int permission : m_changePermissions)
        settings.changePermissions += static_cast<char>('0' + permission);
    settings.authorizationRequired = m_authorizationRequired;
    settings.authorizerName = m_authorizerName;
    settings.authorizerAddress = m_authorizerAddress;
    settings.authorizerAddressType = m_authorizerAddressType;
    settings.hideUserForm = m_hideUserForms;
    settings.managerAuthorizes = m_managerAuthorizes;
    settings.reminderDays = m_reminderDays;
    settings.changeMarker = true;
    return settings;
}

// Repeats a step until it succeeds, the user stops the run or declines to retry. The message is
// the server's error text, so a step must leave its reason there before it returns false. It must
// also bear being run again from its start.
bool CVLRemoteApp::RunStep(CExchServer& server, const std::function<bool()>& step) {
    for (;;) {
        if (step())
            return true;
        // The user has already asked to stop: no question.
        if (!m_configureProgress.Continuing())
            return false;
        if (AfxMessageBox(server.GetErrorText().c_str(), MB_RETRYCANCEL | MB_ICONSTOP) != IDRETRY)
            return false;
    }
}

bool CVLRemoteApp::WriteRuleFiles(CExchServer& server) {
    // The language names the file as well: "ENGLISH" gives ENGLISH.INI.
    const std::string error = rules::WriteShareRuleFiles(
        m_rules, m_userLists, server.GetMachineName().c_str(), m_language.c_str(),
        server.ProductFolderPath("VLADMIN"), m_language + ".INI");
    // RunStep shows the server's error text, so the message is handed over to the server here.
    if (!error.empty())
        server.SetErrorText(error);
    return error.empty();
}

// The second worker: writes the same settings to the first server of each chosen site, one site
// after the other. A failure or a stop ends the run where it is, and sites already written keep
// their new settings.
void CVLRemoteApp::ConfigureSites() {
    library::CDlgRemoteProgress& progress = m_configureProgress;
    m_abort = true;
    if (!progress.WaitUntilShown())
        return;
    progress.SetStatus("Working...");
    // Built once, before the loop, so that every site gets an identical record.
    library::CPropertySetArray record;
    library::AddServiceSettings(record, BuildSettings());
    // Two steps a site, one after connecting and one after the rule files: three sites make 6.
    progress.SetRange(2 * m_chosenSites.GetSize());

    for (int i = 0; i < m_chosenSites.GetSize(); ++i) {
        CExchSite* site = m_chosenSites.GetSite(i);
        auto* server =
            site && site->GetSize() > 0 ? DYNAMIC_DOWNCAST(CExchServer, site->GetAt(0)) : nullptr;
        // A site without a server has nothing to write to; a nameless server would make a
        // path to no machine.
        if (!server || server->GetMachineName().empty())
            continue;
        progress.SetStatus("Connecting to " + server->GetMachineName() + "...");
        if (!RunStep(*server, [&] { return server->StartDapi(); }))
            return;
        if (!progress.StepIt())
            return;
        progress.SetStatus("Configuring Vellora...");
        if (!RunStep(*server,
                     [&] { return server->WriteExtensionData(kAgentAlias, record, false); }))
            return;
        // The directory work for this site is done; the rule files go to the server's product
        // folder.
        server->EndDapi();
        // The site's service follows the new record at once, so its rules must not be left
        // behind unnoticed.
        if (!RunStep(*server, [&] { return WriteRuleFiles(*server); }))
            return;
        if (!progress.StepIt())
            return;
    }
    // Reached only when no site ended the run early, so the message never follows a failed or
    // stopped step.
    progress.ShowWindow(SW_HIDE);
    AfxMessageBox("Remote Configuration completed successfully.", MB_OK | MB_ICONINFORMATION);
}

}  // namespace vl::remote

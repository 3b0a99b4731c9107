// Setup's flow from stage to stage, and the last message that says how it ended.
#include "setup/vl_setup_app.h"

#include <library/server_flags.h>

namespace vl::setup {

using library::CExchServer;
using library::CUDServerFlags;

namespace {

// Runs setup from start to end inside InitInstance: initialization, wizard, removal, installation,
// then the readme and a last message. m_abort is the gate between the stages; once it is set, the
// later ones are skipped. The wizard hands its choices over as marks on the servers, which
// MarkedServers collects, and as members that BuildSettings copies into the service's settings.
// FinalText and FinalIcon read m_outcome, m_skippedServers and the details of a stop, so those
// must be set before the run reaches its end.
std::string JoinNames(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

}  // namespace

CVLSetupApp::CVLSetupApp(SetupUi& ui) : m_ui(ui) {
    // BuildSettings writes these entries as digits, so an untouched entry comes out as '1'.
    m_changePermissions.fill(1);
}

CVLSetupApp::~CVLSetupApp() = default;

BOOL CVLSetupApp::InitInstance() {
    Enable3dControls();
    // Every message box of setup carries the name as its caption.
    LPCSTR previousName = m_pszAppName;
    m_pszAppName = kSetupTitle;
    // This has to come before servers are added: the marks are found by casting a server's user
    // data to CUDServerFlags, and a server without it is passed over.
    m_network.SetUserDataClass(RUNTIME_CLASS(CUDServerFlags));
    m_ui.ShowBackground();

    m_ui.RunWorker(SetupStage::Initializing, [this](SetupProgress& p) { Initialize(p); });
    if (!m_abort) {
        if (!m_ui.RunWizard(*this)) {
            m_abort = true;
            m_outcome = SetupOutcome::Cancelled;
        }
    }
    // Removal runs before installation, so a server with both marks is cleaned first. Without a
    // remove mark the stage does not appear at all.
    if (!m_abort && !MarkedServers(false).empty())
        m_ui.RunWorker(SetupStage::Removing, [this](SetupProgress& p) { RunRemoval(p); });
    // m_abort is tested again because the removal may have set it, and a stopped removal must not
    // be followed by an installation.
    if (!m_abort)
        m_ui.RunWorker(SetupStage::Installing, [this](SetupProgress& p) { RunInstallation(p); });

    // From here on everything runs after a failure or cancel too, so the background, the directory
    // session and the name are cleaned up on each path.
    m_ui.OpenReadme();
    m_ui.ShowMessage(FinalText(), FinalIcon());
    m_ui.HideBackground();
    // The directory session ends with the run, not with the program's static objects, some of
    // which the directory API needs to end it.
    m_directoryServer.EndDapi();
    m_pszAppName = previousName;
    // FALSE tells MFC not to start a message loop; the work is already done.
    return FALSE;
}

std::vector<library::CExchServer*> CVLSetupApp::MarkedServers(bool install) const {
    std::vector<library::CExchServer*> servers;
    for (int i = 0; i < m_network.GetSize(); ++i) {
        library::CExchSite* site = m_network.GetSite(i);
        for (int j = 0; site && j < site->GetSize(); ++j) {
            auto* server = DYNAMIC_DOWNCAST(CExchServer, site->GetAt(j));
            auto* flags =
                server ? DYNAMIC_DOWNCAST(CUDServerFlags, server->GetUserData()) : nullptr;
            if (flags && (install ? flags->GetInstall() : flags->GetRemove()))
                servers.push_back(server);
        }
    }
    return servers;
}

library::ServiceSettings CVLSetupApp::BuildSettings() const {
    library::ServiceSettings settings;
    // One character per entry, in order: 1, 0, 1 gives "101". An entry must lie between 0 and 9 to
    // give a digit.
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

std::string CVLSetupApp::FinalText() const {
    switch (m_outcome) {
        case SetupOutcome::Completed:
            if (m_skippedServers.empty())
                return "Vellora setup complete.";
            return "Vellora setup finished, but these servers were skipped and may be "
                   "incomplete: " +
                   JoinNames(m_skippedServers) + ".";
        case SetupOutcome::InitializationFailed:
            return "Vellora setup could not start. Nothing was installed or removed.";
        case SetupOutcome::Cancelled:
            return "Vellora setup was cancelled. Nothing was installed or removed.";
        case SetupOutcome::RemovalStopped:
            return std::string("Vellora setup was ") +
                   (m_stoppedByCancel ? "cancelled" : "stopped") + " while removing Vellora from " +
                   m_stoppedServer + ". Nothing was installed; servers after it were not touched.";
        case SetupOutcome::InstallationStopped:
            return std::string("Vellora setup was ") +
                   (m_stoppedByCancel ? "cancelled" : "stopped") + " while installing Vellora on " +
                   m_stoppedServer +
                   ". That server may be incomplete; servers after it were not touched.";
    }
    // Reached only if m_outcome holds none of the values handled above.
    return std::string();
}

// A completed run that skipped servers gets the exclamation mark, matching the "may be incomplete"
// text of FinalText.
MessageIcon CVLSetupApp::FinalIcon() const {
    if (m_outcome == SetupOutcome::Completed && m_skippedServers.empty())
        return MessageIcon::Information;
    return m_outcome == SetupOutcome::InitializationFailed ? MessageIcon::Stop
                                                           : MessageIcon::Exclamation;
}

}  // namespace vl::setup

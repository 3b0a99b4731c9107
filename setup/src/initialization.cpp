// Setup's first worker: the machine, an earlier local copy, the file list, the directory
// server, the service account, the earlier installations and the custom-attribute names.
#include "setup/app_folder.h"
#include "setup/vl_setup_app.h"

#include <library/registry_key.h>

namespace vl::setup {

bool CVLSetupApp::Fatal(const std::string& text, SetupProgress& progress) {
    m_ui.ShowMessage(text, MessageIcon::Stop);
    m_abort = true;
    m_outcome = SetupOutcome::InitializationFailed;
    progress.End();
    return false;
}

void CVLSetupApp::Cancelled(SetupProgress& progress) {
    m_abort = true;
    m_outcome = SetupOutcome::Cancelled;
    progress.End();
}

void CVLSetupApp::Initialize(SetupProgress& progress) {
    progress.WaitUntilReady();
    progress.SetStatus("Initializing, please wait...");
    progress.SetRange(6);
    auto tick = [&] {
        if (progress.Step(1))
            return true;
        Cancelled(progress);
        return false;
    };

    bool isNT = false;
    if (!m_environment.IsWindowsNT(isNT)) {
        Fatal(m_environment.GetErrorText(), progress);
        return;
    }
    if (!isNT) {
        Fatal("Vellora Setup must be run on a machine running Microsoft Windows NT.", progress);
        return;
    }
    if (!m_fileUtility.GetCurrentFolder() || !m_fileUtility.GetSystemFolder()) {
        Fatal(m_fileUtility.GetErrorText(), progress);
        return;
    }

    // What an earlier local installation recorded; nothing of it is reported. A folder that
    // is not an absolute folder below a root is never used, as setup would delete in it.
    {
        library::CRegistryKey key;
        m_appDir.clear();
        m_server.clear();
        if (key.Open("Software\\Kestrane\\Vellora", HKEY_LOCAL_MACHINE, KEY_ALL_ACCESS, false) &&
            key.ReadString(m_appDir, "AppDir", true)) {
            if (!key.ReadString(m_server, "Server", true))
                m_server.clear();
        } else {
            m_appDir.clear();
        }
        NormalizeAppFolder(m_appDir);
    }

    std::string errorText;
    m_files = FileList();
    if (!ReadFileList(m_fileUtility.GetCurrentFolderName() + "Files.dat", m_files, errorText)) {
        Fatal(errorText, progress);
        return;
    }
    for (const char* name : kInstalledOnlyNames)
        m_files.targets.emplace_back(name);

    if (!m_environment.InitializeMapi(false)) {
        Fatal(m_environment.GetErrorText(), progress);
        return;
    }
    if (!tick())
        return;

    library::CExchServer lookup;
    if (!lookup.LoadSiteInfo()) {
        Fatal(lookup.GetErrorText(), progress);
        return;
    }
    if (!tick())
        return;
    m_network.SetOrganizationName(lookup.GetOrganizationName());
    m_network.SetHomeServerName(lookup.GetMachineName());
    m_network.SetSiteName(lookup.GetSiteName());
    m_directoryServer.SetOrganizationName(lookup.GetOrganizationName());
    m_directoryServer.SetMachineName(lookup.GetMachineName());
    m_directoryServer.SetSiteName(lookup.GetSiteName());

    // Asked of the directory server just found: the machine setup runs on need run none.
    if (!lookup.GetServiceAccount(m_serviceAccount)) {
        m_serviceAccount.clear();
        m_ui.ShowMessage(lookup.GetErrorText(), MessageIcon::Exclamation);
    }
    if (!tick())
        return;

    if (!m_directoryServer.StartDapi()) {
        Fatal(m_directoryServer.GetErrorText(), progress);
        return;
    }
    if (!tick())
        return;

    m_installedSites.clear();
    m_installedServers.clear();
    if (!m_network.FindInstallations(kAgentAlias, m_directoryServer, m_installedSites,
                                     m_installedServers)) {
        Fatal(m_network.GetErrorText(), progress);
        return;
    }
    if (!tick())
        return;

    if (!m_directoryServer.LoadCustomAttributeNames(false))
        m_ui.ShowMessage(m_directoryServer.GetErrorText(), MessageIcon::Exclamation);
    if (!tick())
        return;
    progress.End();
}

}  // namespace vl::setup

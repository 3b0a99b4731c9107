// What the site pages decide about an earlier installation, and the marks they leave.
#include "setup/vl_setup_app.h"

#include <library/server_flags.h>

#include <algorithm>

namespace vl::setup {

using library::CExchServer;
using library::CUDServerFlags;

namespace {

// Decides whether a site with an earlier installation can take a new one, and keeps the choice as
// install and remove marks. The marks sit in the CUDServerFlags attached to the server objects of
// m_network, where MarkedServers reads them to pick the servers for removal and installation.
// CheckEarlierInstallation sets no marks: its answer goes back through its result, remove and
// server. ListSites adds sites by name, and ChooseSiteServer and ClearSiteMarks look them up by
// name.
constexpr const char* kUnknownServer = "*UNKNOWN*";
// Installations before this major version cannot be removed by this setup.
constexpr int kRemovableMajor = 2;

}  // namespace

bool CVLSetupApp::CheckEarlierInstallation(const std::string& site, bool& remove,
                                           std::string& server) {
    // Both results get their "nothing to remove" values first, so a false return or an unlisted
    // site never leaves the caller with old ones.
    remove = false;
    server = kUnknownServer;
    auto found = std::find(m_installedSites.begin(), m_installedSites.end(), site);
    if (found == m_installedSites.end())
        return true;
    std::size_t index = static_cast<std::size_t>(found - m_installedSites.begin());
    // The two lists are parallel: the site's index also finds its server. A site without a server
    // entry gets an empty name, which leads to the stop message below.
    const std::string recorded =
        index < m_installedServers.size() ? m_installedServers[index] : std::string();
    int major = 0, minor = 0;
    // The order matters: the version is asked for only with a known server name, and major is
    // compared only once it has been read. Version 2.0 passes, 1.9 does not.
    if (!recorded.empty() && recorded != kUnknownServer &&
        m_directoryServer.GetInstalledAddinVersion("VLADMIN", major, minor, site, recorded) &&
        major >= kRemovableMajor) {
        if (!m_ui.AskYesNo("Vellora has been found on:\nSite: " + site + "\nServer: " + recorded +
                           "\n\nDo you want to remove this software before reinstalling?"))
            return false;
        remove = true;
        server = recorded;
        return true;
    }
    m_ui.ShowMessage("An older version of Vellora has been found on:\nSite: " + site +
                         "\nServer: " + recorded +
                         "\n\nYou must uninstall Vellora before reinstalling.",
                     MessageIcon::Stop);
    return false;
}

void CVLSetupApp::ClearMarks() {
    for (int i = 0; i < m_network.GetSize(); ++i) {
        library::CExchSite* site = m_network.GetSite(i);
        for (int j = 0; site && j < site->GetSize(); ++j) {
            auto* object = DYNAMIC_DOWNCAST(CExchServer, site->GetAt(j));
            auto* flags =
                object ? DYNAMIC_DOWNCAST(CUDServerFlags, object->GetUserData()) : nullptr;
            if (flags) {
                flags->SetInstall(false);
                flags->SetRemove(false);
            }
        }
    }
}

// False means the directory session or the enumeration failed, and then no site has been added.
bool CVLSetupApp::ListSites() {
    std::vector<std::string> names;
    if (!m_directoryServer.StartDapi() || !m_directoryServer.EnumerateSites(names))
        return false;
    for (const std::string& name : names)
        m_network.AddSite(name);
    return true;
}

void CVLSetupApp::ChooseSiteServer(const std::string& site, const std::string& server) {
    library::CExchSite* siteObject = m_network.FindSite(site);
    for (int j = 0; siteObject && j < siteObject->GetSize(); ++j) {
        auto* object = DYNAMIC_DOWNCAST(CExchServer, siteObject->GetAt(j));
        auto* flags = object ? DYNAMIC_DOWNCAST(CUDServerFlags, object->GetUserData()) : nullptr;
        // Servers that do not match lose their install mark, so choosing B after A moves the mark.
        // Remove marks stay as they are.
        if (flags)
            flags->SetInstall(object->GetMachineName() == server);
    }
}

void CVLSetupApp::ClearSiteMarks(const std::string& site) {
    library::CExchSite* siteObject = m_network.FindSite(site);
    for (int j = 0; siteObject && j < siteObject->GetSize(); ++j) {
        auto* object = DYNAMIC_DOWNCAST(CExchServer, siteObject->GetAt(j));
        auto* flags = object ? DYNAMIC_DOWNCAST(CUDServerFlags, object->GetUserData()) : nullptr;
        if (flags) {
            flags->SetInstall(false);
            flags->SetRemove(false);
        }
    }
}

void CVLSetupApp::MarkSingleServer(const std::string& organization, const std::string& site,
                                   const std::string& server, const std::string& removeServer) {
    // Marks from an earlier choice, on whatever site, would otherwise be acted on together with
    // the new ones.
    ClearMarks();
    m_network.SetOrganizationName(organization);
    library::CExchSite* siteObject = m_network.AddSite(site);
    if (!siteObject)
        return;
    auto flagsOf = [](CExchServer* object) {
        return object ? DYNAMIC_DOWNCAST(CUDServerFlags, object->GetUserData()) : nullptr;
    };
    // An empty name means there is nothing to remove. Install and remove are separate flags, so
    // one server can carry both.
    if (!removeServer.empty())
        if (CUDServerFlags* flags = flagsOf(siteObject->AddServer(removeServer)))
            flags->SetRemove(true);
    if (CUDServerFlags* flags = flagsOf(siteObject->AddServer(server)))
        flags->SetInstall(true);
}

}  // namespace vl::setup

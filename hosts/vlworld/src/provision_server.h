// The installation of the product on one Exchange server, step by step as setup's installation
// run does it, with the files of a setup folder on this host in place of setup's own folder.
#pragma once

#include "provision_file_list.h"

#include <dapi/dapi.h>
#include <library/service_settings.h>

#include <array>
#include <filesystem>
#include <iosfwd>
#include <span>
#include <string>

namespace vl::vlworld {

struct ProvisionRequest {
    std::string server;
    // The service account as entered, domain and user, and its password.
    std::string account;
    std::string password;
    library::ServiceSettings settings;
    // When set, changes need authorization by this recipient; its display name is read from
    // the directory and its address type is "EX".
    std::string authorizerDn;
    // Where Files.dat and the files it names are.
    std::filesystem::path sourceFolder;
};

class ServerProvisioning {
public:
    // Progress lines go to progress as the steps succeed.
    ServerProvisioning(ProvisionRequest request, std::ostream& progress);
    ~ServerProvisioning();
    ServerProvisioning(const ServerProvisioning&) = delete;
    ServerProvisioning& operator=(const ServerProvisioning&) = delete;

    // Runs every step in setup's order and stops at the first failure, which leaves what the
    // earlier steps did; the error text says why. A server installed before is replaced,
    // because the first steps remove the service and both directory objects.
    bool Run();
    const std::string& GetErrorText() const { return m_errorText; }

private:
    // Before the steps: the server's names, its directory session and what setup reads once.
    bool LoadSiteInfo();
    bool StartDapi();
    void EndDapi();
    void LoadCustomAttributeNames();
    bool ResolveAuthorizer();
    // The first value of one attribute of a directory object; false with the error text set.
    bool ReadText(const std::string& dn, const char* attribute, std::string& text);

    // The steps, each true or false with the error text set.
    bool StopAndRemoveService();
    bool RemoveMailboxAgent();
    bool RemoveAdminExtension();
    bool InstallUninstallEntry();
    bool CreateShareFolders();
    bool CopyShareFiles();
    bool WriteServerDataFiles();
    bool InstallAdminExtension();
    bool InstallMailboxAgent();
    bool InstallService();
    bool InstallEventSource();
    bool WriteExtensionData();
    bool WriteRegistryValues(const std::string& subKey, std::span<const std::string> names,
                             std::span<const std::string> values);
    // After the settings record: the rule sections and the user lists, not checked.
    void WriteRuleFiles();

    // "\\SERVER\ADD-INS\VLADMIN\i386\", the product folder of the server's share.
    std::string ProductFolder() const;
    std::string SiteDn() const;
    std::string AgentDisplayName() const;
    bool Fail(std::string text);
    std::ostream& Done();

    ProvisionRequest m_request;
    std::ostream& m_progress;
    std::string m_organization;
    std::string m_site;
    DAPI_HANDLE m_session = nullptr;
    std::array<std::string, 10> m_customAttributeNames;
    FileList m_files;
    std::string m_errorText;
};

}  // namespace vl::vlworld

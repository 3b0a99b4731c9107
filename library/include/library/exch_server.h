// One Exchange server and the library's door to the directory: its site and organization, one
// directory session, directory objects read and written as attribute sets, a mailbox agent's
// extension data, the Exchange service account and the names of the ten custom attributes.
// The administration programs only.
#pragma once

#include "library/build_kind.h"
#include "library/server.h"

#if VL_BUILD_KIND == 1

#include "library/attribute_set.h"
#include "library/property_set.h"

#include <dapi/dapi.h>

#include <array>
#include <string>
#include <vector>

namespace vl::library {

inline constexpr int kCustomAttributeCount = 10;

class CExchServer : public CServer {
    DECLARE_SERIAL(CExchServer)
public:
    CExchServer() = default;
    // Ends an open directory session.
    ~CExchServer() override;

    // Machine name, site and organization from the directory server of that name, or from
    // the directory API's local server when the machine name is empty; the machine name then
    // becomes the server that answered.
    bool LoadSiteInfo();
    // Opens the directory session on the machine (the local server when empty), in the site's
    // container when the site is known. An open session is kept: TRUE at once.
    bool StartDapi();
    void EndDapi();
    // All attributes of the object. answered, when given, is TRUE after a read and after a
    // read that found no such object, FALSE when the directory could not say.
    bool ReadObject(const std::string& dn, CAttributeSet& attributes, bool* answered = nullptr);
    // Modifies the existing object that the set's "Directory Name" names.
    bool WriteObject(CAttributeSet& attributes);
    // The mailbox agent's "Extension-Data": one packed section per set, in order; with the
    // computer name also its "Computer-Name". Nothing is written unless every section packs.
    bool WriteExtensionData(const std::string& alias, CPropertySetArray& sections,
                            bool withComputerName);
    // The logon account of the directory service of this server, asked of the server (this
    // machine when no name is set), since an administration machine runs none of its own.
    bool GetServiceAccount(std::string& account);
    // The display name of custom attribute n (1 to 10) in this server's site.
    bool GetCustomAttributeName(int n, std::string& name);
    // Fills the ten names ("Custom &n" for one that cannot be read, the failure's text kept);
    // with keepLoaded, names already loaded are kept without reading.
    bool LoadCustomAttributeNames(bool keepLoaded);
    // The home server of the mailbox agent alias in the site (empty: this server's site):
    // the server part of its "Home-MDB", empty when that has none.
    bool FindAgentHomeServer(const std::string& alias, bool* answered, std::string& server,
                             const std::string& site);
    // The names of the organization's sites, asked of this machine.
    bool EnumerateSites(std::vector<std::string>& names);

    // Setup's steps on this server. Folders and files live in the product folder
    // "\\server\ADD-INS\folder\i386\" (with its "doc" folder); removals count what is
    // already gone as removed.
    bool CreateShareFolders(const std::string& folder, bool withDoc);
    bool RemoveShareFolders(const std::string& folder, bool withDoc);
    // Copies sourceFolder + sources[i] to the product folder as targets[i], which must have at
    // least as many names.
    bool CopyShareFiles(const std::string& folder, const std::string& sourceFolder,
                        const std::vector<std::string>& sources,
                        const std::vector<std::string>& targets);
    bool RemoveShareFiles(const std::string& folder, const std::vector<std::string>& names);
    bool InstallAdminExtension(const std::string& folder, const std::string& productName,
                               unsigned major, unsigned second, const std::string& libraryFile);
    bool RemoveAdminExtension(const std::string& folder, const std::string& productName);
    bool InstallMailboxAgent(const std::string& alias, const std::string& displayName,
                             const std::string& extensionName, const std::string& account);
    bool RemoveMailboxAgent(const std::string& alias, const std::string& displayName);
    // Creates the service and writes its Parameters key; a failure after the creation leaves
    // the service in place.
    bool InstallService(const std::string& name, const std::string& displayName,
                        const std::string& productId, const std::string& programPath,
                        const std::string& account, const std::string& password);
    // Stops a running service, deletes it and waits (bounded) until it is gone; an absent
    // service counts as removed. With its program's path it also waits until the ended
    // service's process has let go of the program, which outlives the stop report briefly.
    bool StopAndRemoveService(const std::string& name, const std::string& displayName,
                              const std::string& programPath = {});
    bool InstallEventSource(const std::string& source, const std::string& messageFile,
                            const std::string& folder);
    bool InstallUninstallEntry(const std::string& folder, const std::string& entryName,
                               const std::string& displayName);
    // The version of the administrator extension library on the share of shareServer (empty:
    // this server), provided the site (empty: this server's) has the extension's directory
    // object. The library is read where the installation is, whichever server is asked.
    bool GetInstalledAddinVersion(const std::string& folder, int& major, int& minor,
                                  const std::string& site, const std::string& shareServer = {});
    // "\\server\ADD-INS\folder\i386\".
    std::string ProductFolderPath(const std::string& folder) const;

    const std::string& GetSiteName() const { return m_siteName; }
    void SetSiteName(const std::string& site) { m_siteName = site; }
    const std::string& GetOrganizationName() const { return m_organizationName; }
    void SetOrganizationName(const std::string& organization) { m_organizationName = organization; }
    DAPI_HANDLE GetDapiSession() const { return m_session; }
    // Entry i holds the display name of custom attribute i + 1.
    const std::array<std::string, kCustomAttributeCount>& GetCustomAttributeNames() const {
        return m_customAttributeNames;
    }

private:
    std::string m_siteName;
    std::string m_organizationName;
    DAPI_HANDLE m_session = nullptr;
    std::array<std::string, kCustomAttributeCount> m_customAttributeNames;
};

}  // namespace vl::library

#endif

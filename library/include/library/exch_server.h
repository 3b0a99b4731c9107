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
    // The logon account of the directory service of this machine.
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

// One site of the organization as the collection of its Exchange servers, refreshed from the
// directory by mark and sweep. The administration programs only.
#pragma once

#include "library/build_kind.h"
#include "library/collection.h"
#include "library/user_data.h"

#if VL_BUILD_KIND == 1

#include "library/exch_server.h"

#include <string>

namespace vl::library {

class CExchSite : public CCollection {
    DECLARE_SERIAL(CExchSite)
public:
    CExchSite();
    ~CExchSite() override = default;

    // The site name, the embedded user data, then the servers.
    void Serialize(CArchive& ar) override;
    void AssertValid() const override;
    void Dump(CDumpContext& dc) const override;

    // The server of that name (exact comparison), found or created, named, given the site's
    // names and marked.
    CExchServer* AddServer(const std::string& name);
    CExchServer* FindServer(const std::string& name) const;
    // Refreshes the servers from one directory export asked of the directory server: servers
    // still exported keep their objects, the others are deleted.
    bool EnumerateServers(const std::string& directoryServer);

    // The site's mark and the user data its owner hangs on it.
    CUserData& GetSiteData() { return m_siteData; }
    const CUserData& GetSiteData() const { return m_siteData; }

    const std::string& GetSiteName() const { return m_siteName; }
    void SetSiteName(const std::string& site) { m_siteName = site; }
    const std::string& GetOrganizationName() const { return m_organizationName; }
    void SetOrganizationName(const std::string& organization) { m_organizationName = organization; }
    const std::string& GetHomeServerName() const { return m_homeServerName; }
    void SetHomeServerName(const std::string& server) { m_homeServerName = server; }
    // The outcome of the last server enumeration, and whether it found any server.
    bool GetExportSucceeded() const { return m_exportSucceeded; }
    bool GetServersListed() const { return m_serversListed; }

private:
    static BOOL OnExported(ULONG row, LPVOID context, PDAPI_ENTRY entry);
    static BOOL OnExportEvent(LPVOID context, PDAPI_EVENT event);

    std::string m_siteName;
    std::string m_organizationName;
    std::string m_homeServerName;
    bool m_exportSucceeded = false;
    bool m_serversListed = false;
    CUserData m_siteData;
};

}  // namespace vl::library

#endif

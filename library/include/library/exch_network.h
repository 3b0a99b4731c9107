// The organization as the collection of its sites, and the sites where the product's mailbox
// agent already exists. The administration programs only.
#pragma once

#include "library/build_kind.h"
#include "library/collection.h"

#if VL_BUILD_KIND == 1

#include "library/exch_server.h"
#include "library/exch_site.h"

#include <string>
#include <vector>

namespace vl::library {

class CExchNetwork : public CCollection {
    DECLARE_SERIAL(CExchNetwork)
public:
    CExchNetwork();
    ~CExchNetwork() override = default;

    // The organization name, then the sites.
    void Serialize(CArchive& ar) override;
    void AssertValid() const override;
    void Dump(CDumpContext& dc) const override;

    // The site of that name, found or created, given the network's names and user-data class
    // and marked; nullptr for an empty name.
    CExchSite* AddSite(const std::string& name);
    // nullptr for an index outside the collection.
    CExchSite* GetSite(int index) const;
    CExchSite* FindSite(const std::string& name) const;
    // Adds and marks the sites the home server lists; sites no longer listed stay, unmarked.
    bool EnumerateSites();
    // For each site (enumerated first when they are not yet) in which the alias exists as a
    // recipient: the site's name and its home server ("*UNKNOWN*" when the directory does not
    // say), appended to the two lists. A site where the lookup fails is left out.
    bool FindInstallations(const std::string& alias, CExchServer& server,
                           std::vector<std::string>& sites, std::vector<std::string>& servers);

    const std::string& GetOrganizationName() const { return m_organizationName; }
    void SetOrganizationName(const std::string& organization) { m_organizationName = organization; }
    // The server that answers the directory queries, and its site.
    const std::string& GetHomeServerName() const { return m_homeServerName; }
    void SetHomeServerName(const std::string& server) { m_homeServerName = server; }
    const std::string& GetSiteName() const { return m_siteName; }
    void SetSiteName(const std::string& site) { m_siteName = site; }
    bool GetSitesEnumerated() const { return m_sitesEnumerated; }

private:
    std::string m_organizationName;
    std::string m_homeServerName;
    std::string m_siteName;
    bool m_sitesEnumerated = false;
};

}  // namespace vl::library

#endif

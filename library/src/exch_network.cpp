// The organization's sites and the sites with an installation.
#include "library/exch_network.h"

#if VL_BUILD_KIND == 1

#include "library/directory_names.h"
#include "library/error_text.h"

#include <edk/directory_names.h>
#include <mapi/memory.h>
#include <mfc/archive.h>

#include <cstring>

namespace vl::library {

// Keeps an organization's sites as a collection and asks a server which of them have an
// installation. EnumerateSites needs the organization and home server names; it clears the marks,
// lists the sites from the directory and hands each to AddSite, which finds or creates the site
// and marks it. FindInstallations enumerates first unless an earlier enumeration succeeded.
IMPLEMENT_SERIAL(CExchNetwork, CCollection, 1)

CExchNetwork::CExchNetwork() : CCollection(RUNTIME_CLASS(CExchSite)) {}

// The organization name comes before the elements in both directions. The home server name and
// m_sitesEnumerated are not archived here.
void CExchNetwork::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << CString(m_organizationName);
    } else {
        CString organization;
        ar >> organization;
        m_organizationName = organization;
    }
    CCollection::Serialize(ar);
}

void CExchNetwork::AssertValid() const {}

void CExchNetwork::Dump(CDumpContext&) const {}

CExchSite* CExchNetwork::GetSite(int index) const {
    // nullptr for an index out of range as well as for an element of another class.
    return DYNAMIC_DOWNCAST(CExchSite, GetAt(index));
}

CExchSite* CExchNetwork::FindSite(const std::string& name) const {
    for (int i = 0; i < GetSize(); ++i) {
        CExchSite* site = GetSite(i);
        if (site && site->GetSiteName() == name)
            return site;
    }
    return nullptr;
}

CExchSite* CExchNetwork::AddSite(const std::string& name) {
    if (name.empty())
        return nullptr;
    // A name already present reuses its site, so a repeated enumeration makes no duplicates and
    // keeps the site objects that others may point to.
    CExchSite* site = FindSite(name);
    if (!site)
        site = DYNAMIC_DOWNCAST(CExchSite, CreateElement());
    if (!site)
        return nullptr;
    site->SetSiteName(name);
    site->SetOrganizationName(m_organizationName);
    site->SetHomeServerName(m_homeServerName);
    site->GetSiteData().SetMark();
    // A site found again gets the current class too, not only a new one.
    site->SetUserDataClass(GetUserDataClass());
    return site;
}

bool CExchNetwork::EnumerateSites() {
    if (m_organizationName.empty() || m_homeServerName.empty()) {
        m_errorText = std::string(
                          "An attempt was made to enumerate Exchange sites without a "
                          "valid ") +
                      (m_organizationName.empty() ? "organization name." : "home server name.") +
                      "\n\n" + SupportContactText();
        return false;
    }
    // Sites are no CUserData elements: their marks are in their embedded user data.
    for (int i = 0; i < GetSize(); ++i)
        if (CExchSite* site = GetSite(i))
            site->GetSiteData().ClearMark();
    LPSTR list = nullptr;
    HRESULT hr = vl::edk::ListDistinguishedNames(m_homeServerName.c_str(),
                                                 MakeOrganizationDN(m_organizationName).c_str(),
                                                 "Organizational-Unit", &list);
    if (FAILED(hr)) {
        MAPIFreeBuffer(list);
        m_errorText = "Could not enumerate the Exchange sites.";
        AppendMapiErrorText(m_errorText, hr);
        return false;
    }
    // The list is a run of zero-terminated names closed by an empty one, so the step is the length
    // plus 1 for the zero.
    for (const char* name = list; name && *name; name += std::strlen(name) + 1) {
        std::string site = SiteNameFromDN(name);
        if (!site.empty())
            AddSite(site);
    }
    MAPIFreeBuffer(list);
    // Sites no longer listed are still in the collection, only unmarked. RemoveUnmarked does not
    // drop them, since it looks for marks on CUserData elements.
    m_sitesEnumerated = true;
    return true;
}

// The server must already have its directory session and organization name, because the search
// reads through them and starts nothing. Results are appended to both vectors, which are not
// cleared first.
bool CExchNetwork::FindInstallations(const std::string& alias, CExchServer& server,
                                     std::vector<std::string>& sites,
                                     std::vector<std::string>& servers) {
    if (!m_sitesEnumerated && !EnumerateSites())
        return false;
    for (int i = 0; i < GetSize(); ++i) {
        CExchSite* site = GetSite(i);
        if (!site)
            continue;
        std::string home;
        // A site without the recipient, or whose directory cannot be read, has no installation.
        if (!server.FindAgentHomeServer(alias, nullptr, home, site->GetSiteName()))
            continue;
        sites.push_back(site->GetSiteName());
        // A recipient without a known home server gets a placeholder, so that sites and servers
        // stay parallel.
        servers.push_back(home.empty() ? "*UNKNOWN*" : home);
    }
    return true;
}

}  // namespace vl::library

#endif

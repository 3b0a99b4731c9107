// A site's Exchange servers, listed by one directory export.
#include "library/exch_site.h"

#if VL_BUILD_KIND == 1

#include "library/directory_names.h"
#include "library/error_text.h"

#include <mfc/archive.h>

#include <cstdint>
#include <cstring>

namespace vl::library {

// The last argument is the schema number that MFC writes with each archived object. Loading an
// object stored under another number throws an archive exception, so raise it when the layout in
// Serialize changes.
IMPLEMENT_SERIAL(CExchSite, CCollection, 1)

namespace {

constexpr DWORD kExportFlags = 0x00000E21;
// Events of every export that report how it went, not a failure.
constexpr std::uint32_t kPassedOver[] = {0x40000026, 0x40000029, 0x80000027};

}  // namespace

CExchSite::CExchSite() : CCollection(RUNTIME_CLASS(CExchServer)) {}

// Reading must take the parts in the order they were written: site name, site data, then the
// servers through the base class. The organization name is not stored here.
void CExchSite::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << CString(m_siteName);
    } else {
        CString site;
        ar >> site;
        m_siteName = site;
    }
    m_siteData.Serialize(ar);
    CCollection::Serialize(ar);
}

void CExchSite::AssertValid() const {}

void CExchSite::Dump(CDumpContext&) const {}

// Compares names exactly, so "SRV1" and "srv1" are two servers. Elements of another class give
// null in the downcast and are passed over.
CExchServer* CExchSite::FindServer(const std::string& name) const {
    for (int i = 0; i < GetSize(); ++i) {
        auto* server = DYNAMIC_DOWNCAST(CExchServer, GetAt(i));
        if (server && server->GetMachineName() == name)
            return server;
    }
    return nullptr;
}

// A server already listed is reused rather than replaced, so a second enumeration keeps the object
// and pointers to it. The mark is what saves it from RemoveUnmarked in EnumerateServers.
CExchServer* CExchSite::AddServer(const std::string& name) {
    CExchServer* server = FindServer(name);
    if (!server)
        server = DYNAMIC_DOWNCAST(CExchServer, CreateElement());
    if (!server)
        return nullptr;
    server->SetMachineName(name);
    server->SetSiteName(m_siteName);
    server->SetOrganizationName(m_organizationName);
    server->SetMark();
    return server;
}

// BatchExport calls this for each exported row, with the site as context. Rows without a usable
// name are skipped and the export goes on.
BOOL CExchSite::OnExported(ULONG row, LPVOID context, PDAPI_ENTRY entry) {
    // Row 0 carries the attribute names; "Directory Name" is the second attribute.
    if (row == 0 || !entry || !entry->rgEntryValues || entry->unAttributes < 2)
        return TRUE;
    const ATT_VALUE& name = entry->rgEntryValues[1];
    // The length is bounded by the value's size, so the name needs no terminator within it.
    if (name.DapiType == DAPI_STRING8 && name.Value.pszA)
        static_cast<CExchSite*>(context)->AddServer(
            std::string(name.Value.pszA, strnlen(name.Value.pszA, name.size)));
    return TRUE;
}

BOOL CExchSite::OnExportEvent(LPVOID context, PDAPI_EVENT event) {
    if (!event)
        return TRUE;
    for (std::uint32_t code : kPassedOver)
        if (event->dwDAPIError == code)
            return TRUE;
    auto* site = static_cast<CExchSite*>(context);
    site->m_errorText =
        "An error occurred enumerating the Exchange Servers from Site: " + site->m_siteName +
        ".\n" + DapiErrorText(*event);
    // EnumerateServers learns of the failure through this flag alone, as it drops what BatchExport
    // returns.
    site->m_exportSucceeded = false;
    return FALSE;
}

// Works by mark and sweep: all marks are cleared, AddServer marks every server the export reports,
// and those left unmarked are removed. An export that finds no server still returns true, but
// m_serversListed stays false.
bool CExchSite::EnumerateServers(const std::string& directoryServer) {
    m_exportSucceeded = true;
    ClearMarks();
    std::string basePoint = MakeSiteDN(m_organizationName, m_siteName);
    // The class list ends with an empty string: the written \0 and the literal's own terminator
    // make the two zeros.
    static const char kClasses[] = "Computer\0";
    // OnExported reads the name by position, so "Directory Name" must stay second. The entries
    // below point into these strings, which therefore have to live until BatchExport returns.
    std::string attributeNames[] = {"Obj-Class", "Directory Name", "Obj-Dist-Name"};
    ATT_VALUE attributes[3] = {};
    for (int i = 0; i < 3; ++i) {
        attributes[i].DapiType = DAPI_STRING8;
        attributes[i].Value.pszA = attributeNames[i].data();
        attributes[i].size = static_cast<UINT>(attributeNames[i].size());
    }
    DAPI_ENTRY attributeEntry{3, VALUE_ARRAY, attributes};
    BEXPORT_PARMS parms{};
    parms.dwDAPISignature = DAPI_SIGNATURE;
    parms.dwFlags = kExportFlags;
    parms.pszExportFile = nullptr;
    parms.pszDSAName = directoryServer.c_str();
    parms.pszBasePoint = basePoint.c_str();
    parms.pszParent = "/cn=Configuration/cn=Servers";
    parms.pszClasses = kClasses;
    parms.pAttributes = &attributeEntry;
    parms.pvContext = this;
    parms.pfnExportCallback = OnExported;
    parms.pfnErrorCallback = OnExportEvent;
    // Its count of errors is not needed: the error callback has seen each of them.
    BatchExport(&parms);
    RemoveUnmarked();
    m_serversListed = m_exportSucceeded && GetSize() > 0;
    return m_exportSucceeded;
}

}  // namespace vl::library

#endif

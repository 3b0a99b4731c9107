// The Exchange server: site information, the directory session, object reads and writes.
#include "library/exch_server.h"

#if VL_BUILD_KIND == 1

#include "library/directory_names.h"
#include "library/error_text.h"

#include <edk/directory_names.h>
#include <edk/service_account.h>
#include <mapi/memory.h>
#include <mfc/archive.h>

#include <cstdio>
#include <cstring>

namespace vl::library {

// Reads and writes Exchange directory objects through one DAPI session and turns failures into
// m_errorText. LoadSiteInfo fills the machine, site and organization names; StartDapi uses them to
// open the session; ReadObject and WriteObject then work on that session, with CAttributeSet
// carrying the data both ways. The methods for recipients and custom attributes build their object
// names from the same members, so those must be set first. GetServiceAccount and EnumerateSites
// use the edk helpers and need no session.
IMPLEMENT_SERIAL(CExchServer, CServer, 1)

namespace {

constexpr DWORD kStartFlags = 0x00800020;
constexpr DWORD kReadFlags = DAPI_READ_DEFINED_ATTRIBUTES;
// An existing object is changed and each written attribute gets exactly the values given.
constexpr DWORD kWriteFlags = DAPI_WRITE_UPDATE | DAPI_MODIFY_REPLACE_PROPERTIES;
constexpr std::uint32_t kObjectNotFound = 0xC000009F;
constexpr const char* kServersPart = "/cn=Servers/cn=";

// The event's text, and the event freed.
std::string TextOfEvent(PDAPI_EVENT event) {
    // Callers may pass on a missing event, as when a call gave neither an event nor a result.
    if (!event)
        return std::string();
    std::string text = DapiErrorText(*event);
    DAPIFreeMemory(event);
    return text;
}

}  // namespace

CExchServer::~CExchServer() {
    EndDapi();
}

bool CExchServer::LoadSiteInfo() {
    PDAPI_SITE_INFO info = nullptr;
    PDAPI_EVENT event =
        DAPIGetSiteInfo(0, m_machineName.empty() ? nullptr : m_machineName.c_str(), &info);
    if (event || !info) {
        m_errorText = m_machineName.empty()
                          ? "Could not locate a computer running Microsoft Exchange Server on "
                            "your network."
                          : "Could not access the computer: " + m_machineName;
        m_errorText += "\n" + TextOfEvent(event);
        DAPIFreeMemory(info);
        return false;
    }
    // Replaces the name asked for with the one the directory reports, so a call with an empty name
    // ends with a concrete machine. The strings are copied here because info is freed next.
    m_machineName = info->pszDSA ? info->pszDSA : "";
    m_siteName = info->pszSiteName ? info->pszSiteName : "";
    m_organizationName = info->pszOrganization ? info->pszOrganization : "";
    DAPIFreeMemory(info);
    return true;
}

bool CExchServer::StartDapi() {
    // An open session is kept as it is: names changed since then take effect only after EndDapi
    // and a new start.
    if (m_session)
        return true;
    // Without a site name no container is passed; with one it is, for example, "/o=Org/ou=North".
    std::string container =
        m_siteName.empty() ? std::string() : MakeSiteDN(m_organizationName, m_siteName);
    DAPI_PARMS parms{};
    parms.dwDAPISignature = DAPI_SIGNATURE;
    parms.dwFlags = kStartFlags;
    parms.pszDSAName = m_machineName.empty() ? nullptr : m_machineName.c_str();
    parms.pszContainer = container.empty() ? nullptr : container.c_str();
    PDAPI_EVENT event = DAPIStart(&m_session, &parms);
    if (!event && m_session)
        return true;
    // A session handed out together with an event is not used.
    if (m_session)
        DAPIEnd(&m_session);
    m_session = nullptr;
    m_errorText = "Could not initialize DAPI.\n" + TextOfEvent(event);
    return false;
}

void CExchServer::EndDapi() {
    if (m_session)
        DAPIEnd(&m_session);
    // Cleared so that a second EndDapi, such as the destructor's, does nothing and StartDapi can
    // open a new session.
    m_session = nullptr;
}

bool CExchServer::ReadObject(const std::string& dn, CAttributeSet& attributes, bool* answered) {
    PDAPI_ENTRY values = nullptr;
    PDAPI_ENTRY names = nullptr;
    PDAPI_EVENT event = DAPIRead(m_session, kReadFlags, dn.c_str(), nullptr, &values, &names);
    if (event) {
        // A missing object is a definite answer from the directory; another error leaves the
        // question open, and answered is false. The code has to be read here, before TextOfEvent
        // frees the event.
        if (answered)
            *answered = event->dwDAPIError == kObjectNotFound;
        m_errorText =
            "Could not retrieve the properties for a directory object.\n" + TextOfEvent(event);
        DAPIFreeMemory(values);
        DAPIFreeMemory(names);
        return false;
    }
    if (answered)
        *answered = true;
    // Copies the entries into the set, so both can be freed right after.
    attributes.LoadFrom(values, names);
    DAPIFreeMemory(values);
    DAPIFreeMemory(names);
    return true;
}

bool CExchServer::WriteObject(CAttributeSet& attributes) {
    // Both entries point into attributes, which must stay unchanged until DAPIWrite returns.
    PDAPI_ENTRY names = attributes.GetNamesEntry();
    PDAPI_ENTRY values = attributes.GetValuesEntry();
    PDAPI_EVENT event = DAPIWrite(m_session, kWriteFlags, names, values, nullptr, nullptr, nullptr);
    if (!event)
        return true;
    m_errorText = "Could not modify the properties of an object.\n" + TextOfEvent(event);
    return false;
}

bool CExchServer::WriteExtensionData(const std::string& alias, CPropertySetArray& sections,
                                     bool withComputerName) {
    std::string dn = MakeRecipientDN(m_organizationName, m_siteName, alias);
    std::vector<std::string> packed;
    // All sections are packed before anything is written, so one that fails leaves the directory
    // object untouched.
    for (int i = 0; i < sections.GetSize(); ++i) {
        CPropertySet* section = sections.GetAt(i);
        CBinaryValue bytes;
        if (!section->Pack(bytes)) {
            m_errorText = section->GetErrorText();
            return false;
        }
        // The attribute is written as strings, so each section goes out as hexadecimal text: the
        // bytes 0A FF become "0aff".
        packed.push_back(bytes.ToHex());
    }
    CAttributeSet attributes;
    attributes.SetString("Object-Class", "Mailbox-Agent");
    // The object to write is named by this attribute; DAPIWrite gets no separate name.
    attributes.SetString("Directory Name", dn);
    // One string per section, in order. Without sections the attribute goes out as DAPI_NO_VALUE.
    attributes.SetStrings("Extension-Data", packed);
    if (withComputerName)
        attributes.SetString("Computer-Name", m_machineName);
    return WriteObject(attributes);
}

bool CExchServer::GetServiceAccount(std::string& account) {
    LPSTR found = nullptr;
    HRESULT hr = vl::edk::GetServiceLogonAccount(m_machineName.c_str(), "MSExchangeDS", &found);
    if (FAILED(hr)) {
        MAPIFreeBuffer(found);
        m_errorText =
            "Could not retrieve the name of the Microsoft Exchange Server service account.";
        AppendMapiErrorText(m_errorText, hr);
        return false;
    }
    // When the call succeeds without a name, account keeps its value and the result is still true.
    if (found)
        account = found;
    MAPIFreeBuffer(found);
    return true;
}

bool CExchServer::GetCustomAttributeName(int n, std::string& name) {
    char suffix[64];
    // The attribute's object lies under the site: n = 3 gives the site's name followed by
    // "/cn=Microsoft DMD/cn=Extension-Attribute-3".
    std::snprintf(suffix, sizeof suffix, "/cn=Microsoft DMD/cn=Extension-Attribute-%d", n);
    CAttributeSet attributes;
    if (!ReadObject(MakeSiteDN(m_organizationName, m_siteName) + suffix, attributes))
        return false;
    if (!attributes.GetString("Admin-Display-Name", name)) {
        std::snprintf(suffix, sizeof suffix,
                      "Could not locate the display name for Custom Attribute %d", n);
        m_errorText = suffix;
        return false;
    }
    return true;
}

bool CExchServer::LoadCustomAttributeNames(bool keepLoaded) {
    m_errorText.clear();
    // A filled first entry stands for an earlier load. Fallback names fill entries too, so with
    // keepLoaded they are kept and not looked up again.
    if (keepLoaded && !m_customAttributeNames[0].empty())
        return true;
    for (int n = 1; n <= kCustomAttributeCount; ++n) {
        std::string& entry = m_customAttributeNames[static_cast<std::size_t>(n - 1)];
        if (!GetCustomAttributeName(n, entry))
            entry = "Custom &" + std::to_string(n);
    }
    // The text was cleared at the start, so it is empty here only if no lookup failed.
    return m_errorText.empty();
}

bool CExchServer::FindAgentHomeServer(const std::string& alias, bool* answered, std::string& server,
                                      const std::string& site) {
    const std::string& siteName = site.empty() ? m_siteName : site;
    // Cleared first, so that true with an empty server means the recipient exists but its home
    // server could not be told.
    server.clear();
    CAttributeSet attributes;
    if (!ReadObject(MakeRecipientDN(m_organizationName, siteName, alias), attributes, answered))
        return false;
    std::string homeStore;
    attributes.GetString("Home-MDB", homeStore);
    // The server is the part between "/cn=Servers/cn=" and the next "/cn=":
    // "/cn=Servers/cn=EX1/cn=Store" gives "EX1". Without a following "/cn=" the server stays
    // empty.
    std::size_t servers = homeStore.find(kServersPart);
    if (servers != std::string::npos) {
        std::string rest = homeStore.substr(servers + std::char_traits<char>::length(kServersPart));
        std::size_t next = rest.find("/cn=");
        if (next != std::string::npos)
            server = rest.substr(0, next);
    }
    return true;
}

bool CExchServer::EnumerateSites(std::vector<std::string>& names) {
    if (m_organizationName.empty() || m_machineName.empty()) {
        m_errorText = std::string("An attempt was made to enumerate Sites without a valid ") +
                      (m_organizationName.empty() ? "organization name." : "server name.") +
                      "\n\n" + SupportContactText();
        return false;
    }
    LPSTR list = nullptr;
    HRESULT hr = vl::edk::ListDistinguishedNames(m_machineName.c_str(),
                                                 MakeOrganizationDN(m_organizationName).c_str(),
                                                 "Organizational-Unit", &list);
    if (FAILED(hr)) {
        MAPIFreeBuffer(list);
        m_errorText = "Could not enumerate the Sites on your network.";
        AppendMapiErrorText(m_errorText, hr);
        return false;
    }
    std::size_t k = 0;
    for (const char* name = list; name && *name; name += std::strlen(name) + 1) {
        // Each listed name gets an entry, an empty one if it has no site part. At the first name
        // the resize to 1 also drops what the caller had in the vector.
        names.resize(++k);
        names[k - 1] = SiteNameFromDN(name);
    }
    MAPIFreeBuffer(list);
    return true;
}

}  // namespace vl::library

#endif

// The sequence of the installation on one server, its directory session and directory objects.
#include "provision_server.h"
#include "provision_names.h"

#include <edk/directory_import.h>
#include <library/directory_names.h>
#include <library/error_text.h>
#include <library/property_set.h>
#include <rules/property_rules.h>
#include <rules/property_user_lists.h>
#include <world/text.h>

#include <ostream>
#include <vector>

namespace vl::vlworld {

namespace {

using namespace provision;

// Installs the product on one server as a fixed sequence of steps and keeps the directory session
// they share. Run first collects what the steps need (file list, site names, session, authorizer)
// and only then starts to change things, stopping at the first step that fails. A step answers
// with a bool, leaves its reason in m_errorText through Fail and writes what it did to the
// progress stream. LoadSiteInfo has to come before the directory work, because the DNs are built
// from the site and organization it finds.
constexpr DWORD kStartFlags = 0x00800020;
constexpr DWORD kReadFlags = DAPI_READ_DEFINED_ATTRIBUTES;
// Values are replaced, not added to, so a settings record written earlier does not remain beside
// the new one.
constexpr DWORD kWriteFlags = DAPI_WRITE_UPDATE | DAPI_MODIFY_REPLACE_PROPERTIES;
// Relative to the site's DN. The last name equals kServiceName, from which WriteExtensionData
// builds the DN of the same object, so the two have to change together.
constexpr const char* kRecipientPath = "/cn=Recipients/cn=KSVELLORA";

// The text of a failure event, which is freed here.
std::string EventText(PDAPI_EVENT event) {
    // The text is taken first because the event is gone after the next line.
    std::string text = library::DapiErrorText(*event);
    DAPIFreeMemory(event);
    return text;
}

// Points into the given string without copying it, so the string must outlive the value and stay
// unchanged; a temporary would leave a dangling pointer. The size leaves out the terminating null.
ATT_VALUE TextValue(const std::string& text) {
    ATT_VALUE value{};
    value.DapiType = DAPI_STRING8;
    value.Value.pszA = const_cast<LPSTR>(text.c_str());
    value.size = static_cast<UINT>(text.size());
    return value;
}

}  // namespace

ServerProvisioning::ServerProvisioning(ProvisionRequest request, std::ostream& progress)
    : m_request(std::move(request)), m_progress(progress) {}

// Covers the early returns of Run, which leave the session open. After a full run the handle is
// already null and this does nothing.
ServerProvisioning::~ServerProvisioning() {
    EndDapi();
}

bool ServerProvisioning::Run() {
    // What setup finds before its wizard: the file list, the server's names, a directory
    // session and the custom attribute names.
    if (!ReadFileList(m_request.sourceFolder, m_files, m_errorText) || !LoadSiteInfo() ||
        !StartDapi() || !ResolveAuthorizer())
        return false;
    // Comes after the checks that can stop the run: it needs the open session, cannot fail itself
    // and clears m_errorText when it is done.
    LoadCustomAttributeNames();
    m_progress << "Installing on " << m_request.server << " (site " << m_site << " of "
               << m_organization << ")\n";
    using Step = bool (ServerProvisioning::*)();
    // The order matters. The earlier service, agent and extension are removed before new ones are
    // made, the share folders exist before files are copied into them, and WriteExtensionData
    // comes after InstallMailboxAgent because it writes to the object created there.
    for (Step step :
         {&ServerProvisioning::StopAndRemoveService, &ServerProvisioning::RemoveMailboxAgent,
          &ServerProvisioning::RemoveAdminExtension, &ServerProvisioning::InstallUninstallEntry,
          &ServerProvisioning::CreateShareFolders, &ServerProvisioning::CopyShareFiles,
          &ServerProvisioning::WriteServerDataFiles, &ServerProvisioning::InstallAdminExtension,
          &ServerProvisioning::InstallMailboxAgent, &ServerProvisioning::InstallService,
          &ServerProvisioning::InstallEventSource, &ServerProvisioning::WriteExtensionData})
        if (!(this->*step)()) {
            // Added to the step's own reason, which stays in front. Nothing is rolled back; a new
            // run clears the leftovers through its removal steps.
            m_errorText +=
                "\nThe steps before this one stay done; provision again to replace them.";
            return false;
        }
    // Runs outside the loop because its outcome is only reported and does not decide whether the
    // installation succeeded.
    WriteRuleFiles();
    EndDapi();
    m_progress << "Installed on " << m_request.server << "\n";
    return true;
}

bool ServerProvisioning::LoadSiteInfo() {
    PDAPI_SITE_INFO info = nullptr;
    // The DAPI calls here return null on success and otherwise an event, which EventText turns
    // into text and frees.
    if (PDAPI_EVENT event = DAPIGetSiteInfo(0, m_request.server.c_str(), &info))
        return Fail("Could not access the computer: " + m_request.server + "\n" + EventText(event));
    // The directory server's own spelling of its name is the one the steps use.
    m_request.server = info->pszDSA;
    m_site = info->pszSiteName;
    m_organization = info->pszOrganization;
    // The block is freed only after the names are taken over, since the pointers in it end with
    // it.
    DAPIFreeMemory(info);
    return true;
}

bool ServerProvisioning::StartDapi() {
    // An open session is kept, so a repeated call does not start a second one.
    if (m_session)
        return true;
    // Held in a variable because parms stores only a pointer to the text, which must last until
    // DAPIStart returns.
    std::string container = SiteDn();
    DAPI_PARMS parms{};
    parms.dwDAPISignature = DAPI_SIGNATURE;
    parms.dwFlags = kStartFlags;
    parms.pszDSAName = m_request.server.c_str();
    parms.pszContainer = container.c_str();
    if (PDAPI_EVENT event = DAPIStart(&m_session, &parms)) {
        // Makes sure that EndDapi does not try to end a session that never began.
        m_session = nullptr;
        return Fail("Could not initialize DAPI.\n" + EventText(event));
    }
    return true;
}

void ServerProvisioning::EndDapi() {
    if (m_session)
        DAPIEnd(&m_session);
    m_session = nullptr;
}

bool ServerProvisioning::ReadText(const std::string& dn, const char* attribute, std::string& text) {
    PDAPI_ENTRY values = nullptr;
    PDAPI_ENTRY names = nullptr;
    // No attribute list is passed, so the object's defined attributes come back together with
    // their names, and the wanted one is searched for below.
    if (PDAPI_EVENT event = DAPIRead(m_session, kReadFlags, dn.c_str(), nullptr, &values, &names))
        return Fail("Could not retrieve the properties for a directory object.\n" +
                    EventText(event));
    bool found = false;
    // Names and values are parallel arrays: entry i of one belongs to entry i of the other. The
    // search ends at the first match.
    for (ULONG i = 0; !found && i < names->unAttributes; ++i) {
        const ATT_VALUE& name = names->rgEntryValues[i];
        const ATT_VALUE& value = values->rgEntryValues[i];
        // The type is tested before the text pointer is used, because the value is a union and
        // pszA is meaningful only for DAPI_STRING8. A matching name whose value is not text is
        // passed over.
        if (name.DapiType == DAPI_STRING8 && world::EqualsNoCase(name.Value.pszA, attribute) &&
            value.DapiType == DAPI_STRING8) {
            text.assign(value.Value.pszA, value.size);
            found = true;
        }
    }
    DAPIFreeMemory(values);
    DAPIFreeMemory(names);
    // Both arrays are freed by now, whether or not the attribute was found. When it is absent,
    // text keeps what it held and the error names the attribute and the object.
    return found || Fail("There is no \"" + std::string(attribute) + "\" on " + dn + ".");
}

// Setup reads the names once from its directory server; a name it cannot read becomes
// "Custom &n", and the last failure is a warning.
void ServerProvisioning::LoadCustomAttributeNames() {
    std::string warning;
    for (int n = 1; n <= 10; ++n) {
        // Attribute numbers start at 1 and the array at 0: Extension-Attribute-3 fills element 2,
        // or "Custom &3" goes there if it cannot be read.
        std::string& name = m_customAttributeNames[n - 1];
        std::string dn = SiteDn() + "/cn=Microsoft DMD/cn=Extension-Attribute-" + std::to_string(n);
        if (!ReadText(dn, "Admin-Display-Name", name)) {
            // Saved from m_errorText, where ReadText leaves its reason; a later failure overwrites
            // an earlier one.
            warning = m_errorText;
            name = "Custom &" + std::to_string(n);
        }
    }
    // The run goes on after a failed name, so no error may stay behind from it.
    m_errorText.clear();
    if (!warning.empty())
        m_progress << "Warning: " << warning << "\n";
}

bool ServerProvisioning::ResolveAuthorizer() {
    library::ServiceSettings& settings = m_request.settings;
    // Without an authorizer the settings stay as the request has them, and the step counts as
    // done.
    if (m_request.authorizerDn.empty())
        return true;
    // The display name is read straight into the settings. On failure the new message is put
    // together from the old m_errorText before Fail replaces it, so the cause is kept.
    if (!ReadText(m_request.authorizerDn, "Display Name", settings.authorizerName))
        return Fail("The authorizer " + m_request.authorizerDn + " cannot be used: " + m_errorText);
    // Set only once the authorizer was found, so authorization is not required in the name of an
    // object that could not be read.
    settings.authorizationRequired = true;
    settings.authorizerAddress = m_request.authorizerDn;
    settings.authorizerAddressType = "EX";
    return true;
}

bool ServerProvisioning::RemoveMailboxAgent() {
    std::string dn = SiteDn();
    // A failing probe is taken to mean that there is no agent, and the step still succeeds; that
    // is how a first installation gets past it.
    if (FAILED(edk::ProbeMailboxAgent(m_request.server.c_str(), dn.c_str(), kRecipientPath))) {
        Done() << "Mailbox agent " << kServiceName << ": none to remove\n";
        return true;
    }
    if (HRESULT hr = edk::RemoveMailboxAgent(m_request.server.c_str(), dn.c_str(), kRecipientPath);
        FAILED(hr))
        return Fail("Could not remove the mailbox agent " + AgentDisplayName() +
                    " from the server " + m_request.server + "\n" + library::MapiErrorText(hr));
    Done() << "Mailbox agent " << kServiceName << ": removed the earlier one\n";
    return true;
}

bool ServerProvisioning::RemoveAdminExtension() {
    std::string dn = SiteDn();
    // Gives "VLADMIN:i386" for the progress lines; the calls take the two parts separately.
    std::string name = std::string(kProductFolder) + ":" + kMachineType;
    if (FAILED(edk::ProbeAdminExtension(m_request.server.c_str(), dn.c_str(), kProductFolder,
                                        kMachineType))) {
        Done() << "Administrator extension " << name << ": none to remove\n";
        return true;
    }
    // Unlike a failing probe, a failing removal ends the run, so no new extension is created over
    // one that could not be removed.
    if (HRESULT hr = edk::RemoveAdminExtension(m_request.server.c_str(), dn.c_str(), kProductFolder,
                                               kMachineType);
        FAILED(hr))
        return Fail(std::string("Could not remove an add-in for ") + kProductName +
                    " from the server " + m_request.server + "\n" + library::MapiErrorText(hr));
    Done() << "Administrator extension " << name << ": removed the earlier one\n";
    return true;
}

bool ServerProvisioning::InstallAdminExtension() {
    std::string dn = SiteDn();
    std::string displayName = std::string("Extension for ") + kProductName + " for " + kMachineType;
    // The major version sits in the upper 16 bits: 3 << 16 is 0x30000. The second number is passed
    // as an argument of its own.
    if (HRESULT hr = edk::CreateAdminExtension(
            m_request.server.c_str(), dn.c_str(), kProductFolder, kMachineType, displayName.c_str(),
            kAdminExtensionLibrary, kAdminExtensionMajor << 16, kAdminExtensionSecond);
        FAILED(hr))
        return Fail(std::string("Could not install the add-in for ") + kProductName +
                    " on the server " + m_request.server + "\n" + library::MapiErrorText(hr));
    Done() << "Administrator extension " << dn
           << "/cn=Configuration/cn=Add-Ins/cn=" << kProductFolder << ":" << kMachineType << " ("
           << kAdminExtensionLibrary << ")\n";
    return true;
}

bool ServerProvisioning::InstallMailboxAgent() {
    std::string dn = SiteDn();
    std::string displayName = AgentDisplayName();
    // The settings record follows through the directory session, so the row carries none.
    if (HRESULT hr = edk::CreateMailboxAgent(m_request.server.c_str(), dn.c_str(), kRecipientPath,
                                             displayName.c_str(), kProductFolder,
                                             m_request.account.c_str(), nullptr, 0);
        FAILED(hr))
        return Fail("Could not install the mailbox agent for " + displayName + " on the server " +
                    m_request.server + "\n" + library::MapiErrorText(hr));
    Done() << "Mailbox agent " << dn << kRecipientPath << " \"" << displayName << "\" for "
           << m_request.account << "\n";
    return true;
}

// The settings record goes in as one packed section, and the agent's computer becomes the
// server, where the service runs.
bool ServerProvisioning::WriteExtensionData() {
    library::CPropertySetArray sections;
    library::AddServiceSettings(sections, m_request.settings);
    // The texts are all collected before any ATT_VALUE is made from them, because a growing vector
    // moves its strings and would leave the stored pointers dangling.
    std::vector<std::string> hexTexts;
    for (int i = 0; i < sections.GetSize(); ++i) {
        library::CBinaryValue packed;
        // A section that cannot be packed ends the step before anything is written to the
        // directory.
        if (!sections.GetAt(i)->Pack(packed))
            return Fail(sections.GetAt(i)->GetErrorText());
        hexTexts.push_back(packed.ToHex());
    }
    std::string dn = library::MakeRecipientDN(m_organization, m_site, kServiceName);
    // Names and values are matched by position, so an entry added or moved here needs the same
    // change in valueValues and in the count of 4 below.
    const std::string names[] = {"Object-Class", "Directory Name", "Extension-Data",
                                 "Computer-Name"};
    const std::string objectClass = "Mailbox-Agent";
    std::vector<ATT_VALUE> sectionValues;
    for (const std::string& text : hexTexts)
        sectionValues.push_back(TextValue(text));
    // Chains the sections into one attribute with several values: with three, 0 points to 1 and 1
    // to 2, while the last keeps the null from TextValue. The links point into the vector, which
    // must not grow afterwards. Writing i + 1 < size avoids the wrap that size - 1 would give for
    // an empty vector.
    for (std::size_t i = 0; i + 1 < sectionValues.size(); ++i)
        sectionValues[i].pNextValue = &sectionValues[i + 1];
    ATT_VALUE nameValues[] = {TextValue(names[0]), TextValue(names[1]), TextValue(names[2]),
                              TextValue(names[3])};
    // Only the first section is copied into the array; its copied link leads on to the others in
    // sectionValues, which must therefore live until DAPIWrite returns. At least one section has
    // to exist for front to be valid.
    ATT_VALUE valueValues[] = {TextValue(objectClass), TextValue(dn), sectionValues.front(),
                               TextValue(m_request.server)};
    DAPI_ENTRY nameEntry{4, VALUE_ARRAY, nameValues};
    DAPI_ENTRY valueEntry{4, VALUE_ARRAY, valueValues};
    if (PDAPI_EVENT event =
            DAPIWrite(m_session, kWriteFlags, &nameEntry, &valueEntry, nullptr, nullptr, nullptr))
        return Fail("Could not modify the properties of an object.\n" + EventText(event));
    Done() << "Settings record " << library::kServiceSettingsSection << " in the Extension-Data of "
           << dn << "\n";
    return true;
}

// Setup does not check these writes: the service and the forms work with default rules.
void ServerProvisioning::WriteRuleFiles() {
    const CString server = m_request.server;
    // The two writes are independent: the user lists are written even if the rules were not, and
    // each result shows up only in the progress line.
    bool rules = CPropertyRules().WriteIni(server, "English", false);
    bool lists = CPropertyUserLists().WriteIni(server, false);
    m_progress << "  The rule sections in " << ProductFolder() << kEnglishFile << ": "
               << (rules ? "written" : "not written") << "; " << ProductFolder()
               << "UserLists.INI: " << (lists ? "written" : "not written") << "\n";
}

std::string ServerProvisioning::ProductFolder() const {
    return "\\\\" + m_request.server + "\\ADD-INS\\" + kProductFolder + "\\" + kMachineType + "\\";
}

// Built anew on each call from the names that LoadSiteInfo stored, so it is of use only after that
// has succeeded.
std::string ServerProvisioning::SiteDn() const {
    return library::MakeSiteDN(m_organization, m_site);
}

// For a site named HQ this gives "KS Vellora (HQ)".
std::string ServerProvisioning::AgentDisplayName() const {
    return std::string(kServiceDisplayName) + " (" + m_site + ")";
}

// Returns false so that a step can set its reason and give up in one return statement. The text is
// taken by value, so a caller may build it from the current m_errorText.
bool ServerProvisioning::Fail(std::string text) {
    m_errorText = std::move(text);
    return false;
}

// Starts an indented line under the "Installing on" heading; the caller adds the text and the line
// end.
std::ostream& ServerProvisioning::Done() {
    return m_progress << "  ";
}

}  // namespace vl::vlworld

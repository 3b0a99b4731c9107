// The service's directory object: site information, the custom attribute names of the site,
// reads of any object and the writes of a user's changed properties and direct reports.
#include "service/directory_object.h"

#include <library/error_text.h>
#include <mfc/cstring.h>

#include <algorithm>
#include <charconv>
#include <memory>

namespace vl::service {

namespace {

using vl::library::AppendMapiErrorText;
using vl::library::SupportContactText;

// Frees what DAPI returned, events as well as entries and site information, so a result wrapped in
// one of the owners below is released on each return path, early failures included.
struct FreeWithDapi {
    void operator()(void* memory) const { DAPIFreeMemory(memory); }
};
using OwnedEvent = std::unique_ptr<DAPI_EVENT, FreeWithDapi>;
using OwnedEntry = std::unique_ptr<DAPI_ENTRY, FreeWithDapi>;
using OwnedSiteInfo = std::unique_ptr<DAPI_SITE_INFO, FreeWithDapi>;

// Shared by the check of a proposed direct report and by the write of its properties, so a report
// that passes the check is written under the class it was checked for.
constexpr const char* kMailboxClass = "Mailbox";
constexpr const char* kDirectReportsPrefix = "Could not change the direct reports for the object: ";

// Property slots 0 to 28; the custom attributes until the site's schema names them.
constexpr std::array<const char*, CDirectoryObject::kDirectReportsSlot> kDefaultAttributeNames = {
    "Address",
    "City",
    "State",
    "Postal code",
    "Country",
    "Title",
    "Company",
    "Department",
    "Office",
    "Assistant",
    "Phone number",
    "Business phone number 2",
    "Fax number",
    "Assistant phone number",
    "Home phone number",
    "Home phone number 2",
    "Mobile number",
    "Pager number",
    "Custom Attribute 1",
    "Custom Attribute 2",
    "Custom Attribute 3",
    "Custom Attribute 4",
    "Custom Attribute 5",
    "Custom Attribute 6",
    "Custom Attribute 7",
    "Custom Attribute 8",
    "Custom Attribute 9",
    "Custom Attribute 10",
    "Manager",
};

// A null field becomes an empty string; building a std::string straight from a null pointer is
// undefined.
std::string Text(const char* text) {
    return text ? std::string(text) : std::string();
}

// The case-blind comparison works on null-terminated text, which a string_view does not promise,
// so both sides are copied into strings first. The exact comparison needs no copy.
bool SameName(std::string_view a, std::string_view b, NameMatch match) {
    if (match == NameMatch::Exact)
        return a == b;
    return CString(std::string(a)).CompareNoCase(std::string(b).c_str()) == 0;
}

// For a type other than DAPI_STRING8 the union does not hold a text pointer, so null is returned
// and the callers skip the value.
const char* TextOf(const ATT_VALUE& value) {
    return value.DapiType == DAPI_STRING8 ? value.Value.pszA : nullptr;
}

// A direct-reports value as a request carries it: the count in decimal and ";", that many
// non-empty DNs each ended by ";", then free display text. It comes from outside the service,
// so anything else is refused rather than read as far as it goes.
bool ParseDirectReports(std::string_view value, std::vector<std::string>& dns) {
    // Starting from an empty list lets an empty value succeed with no DNs, which
    // WriteDirectReports takes as "remove everybody". After a refusal the list may hold the DNs
    // read so far, so a caller has to discard it.
    dns.clear();
    if (value.empty())
        return true;
    // In "2;/cn=A;/cn=B;A, B" the first semicolon is at position 1, so the count is 2. The loop
    // then takes "/cn=A" and "/cn=B", and "A, B" is left over and ignored.
    std::size_t end = value.find(';');
    if (end == std::string_view::npos || end == 0)
        return false;
    unsigned long count = 0;
    const char* first = value.data();
    const char* last = value.data() + end;
    // The conversion accepts no blank and no sign before the digits and reports a number too large
    // for the type. Comparing the stop position with the semicolon also refuses "2x;".
    auto [stop, error] = std::from_chars(first, last, count);
    if (error != std::errc() || stop != last)
        return false;
    std::string_view rest = value.substr(end + 1);
    // The count is not used to reserve memory. A huge count with few DNs ends at the first missing
    // field, so the work is bounded by the length of the text.
    for (unsigned long i = 0; i < count; ++i) {
        // A position of 0 is an empty DN: "2;/cn=A;;" fails on the second pass although it has
        // enough semicolons.
        std::size_t fieldEnd = rest.find(';');
        if (fieldEnd == std::string_view::npos || fieldEnd == 0)
            return false;
        dns.emplace_back(rest.substr(0, fieldEnd));
        rest.remove_prefix(fieldEnd + 1);
    }
    return true;
}

}  // namespace

// Finds the first attribute with the given name and returns its text values in the order of the
// directory. Missing lists, an unknown name and an attribute without text all give an empty
// vector, so callers cannot tell these cases apart.
std::vector<std::string> DirectoryValueTexts(const DAPI_ENTRY* attributes, const DAPI_ENTRY* values,
                                             std::string_view name, NameMatch match) {
    std::vector<std::string> texts;
    if (!attributes || !values || !attributes->rgEntryValues || !values->rgEntryValues)
        return texts;
    // The lists are parallel; a value list shorter than its names has nothing for the rest.
    ULONG count = std::min(attributes->unAttributes, values->unAttributes);
    for (ULONG i = 0; i < count; ++i) {
        const char* attributeName = TextOf(attributes->rgEntryValues[i]);
        if (!attributeName || !SameName(attributeName, name, match))
            continue;
        // The first value sits in the array itself and further values of the same attribute hang
        // from it as a linked list. A value that is not text is passed over without ending the
        // walk.
        for (const ATT_VALUE* value = &values->rgEntryValues[i]; value; value = value->pNextValue)
            if (const char* text = TextOf(*value))
                texts.emplace_back(text);
        break;
    }
    return texts;
}

// Fills in the default names so that writes have names to use before LoadCustomAttributeNames has
// run. That call later replaces the custom attribute names and leaves the others.
CDirectoryObject::CDirectoryObject() {
    for (std::size_t slot = 0; slot < m_attributeNames.size(); ++slot)
        m_attributeNames[slot] = kDefaultAttributeNames[slot];
}

// Returns a reference into this object, so its text changes when custom names are loaded. The
// direct reports slot counts as out of range because it has no attribute name here;
// WriteDirectReports handles it.
const std::string& CDirectoryObject::GetAttributeName(int slot) const {
    // A static string outlives the call, so an invalid slot can also be answered with a reference.
    static const std::string kNone;
    if (slot < 0 || slot >= kDirectReportsSlot)
        return kNone;
    return m_attributeNames[static_cast<std::size_t>(slot)];
}

// Completes the sentence the caller has already begun in m_errorText, so that text must be set
// first. The false result lets a caller return this call directly.
bool CDirectoryObject::Misuse(const char* missing) {
    m_errorText += missing;
    m_errorText += SupportContactText();
    return false;
}

// Fills the server name, site name and site DN that later calls build on. They are assigned on
// success alone, so a failed lookup leaves the previous site in place.
bool CDirectoryObject::LocateServer(const std::string& serverName) {
    m_errorText.clear();
    PDAPI_SITE_INFO info = nullptr;
    OwnedEvent event(DAPIGetSiteInfo(0, serverName.empty() ? nullptr : serverName.c_str(), &info));
    // Ownership is taken after the call because DAPI fills the pointer during it.
    OwnedSiteInfo owned(info);
    if (!event && owned) {
        m_serverName = Text(owned->pszDSA);
        m_siteName = Text(owned->pszSiteName);
        m_siteDn = Text(owned->pszSiteDN);
        return true;
    }
    m_errorText = serverName.empty() ? "Could not locate an Exchange Server on your network."
                                     : "Could not access the Exchange Server: " + serverName;
    // A call may bring neither an event nor site information; the text then stays without an error
    // code.
    if (event)
        AppendMapiErrorText(m_errorText, static_cast<HRESULT>(event->dwDAPIError));
    return false;
}

bool CDirectoryObject::GetCustomAttributeName(int number, std::string& name) {
    // Custom attributes are numbered from 1, as in their directory names, not from 0 as an array
    // index would be.
    if (number < 1 || number > kCustomAttributeCount) {
        m_errorText =
            "An attempt was made to retrieve the Custom Attribute Display Name for an invalid "
            "Custom Attribute.\n\n";
        return Misuse("");
    }
    // For number 3 the DN is the site's DN followed by "/cn=Microsoft
    // DMD/cn=Extension-Attribute-3". LocateServer must have run before, since it supplies
    // m_siteDn.
    std::string entry =
        m_siteDn + "/cn=Microsoft DMD/cn=Extension-Attribute-" + std::to_string(number);
    PDAPI_ENTRY attributes = nullptr;
    PDAPI_ENTRY values = nullptr;
    if (!ReadObject(entry, &attributes, &values))
        return false;
    // After a successful ReadObject both entries belong to this method. A failed one has set both
    // pointers to null, so returning before this point loses nothing.
    OwnedEntry ownedAttributes(attributes);
    OwnedEntry ownedValues(values);
    return GetAdminDisplayName(attributes, values, name);
}

// Takes the first text of the attribute if it has several. On failure the caller's name keeps its
// old content.
bool CDirectoryObject::GetAdminDisplayName(const DAPI_ENTRY* attributes, const DAPI_ENTRY* values,
                                           std::string& name) {
    if (!attributes || !values) {
        m_errorText =
            "An attempt was made to find the Admin Display Name for an object without first "
            "retrieving the objects properties.\n\n";
        return Misuse("");
    }
    m_errorText.clear();
    std::vector<std::string> texts =
        DirectoryValueTexts(attributes, values, "Admin-Display-Name", NameMatch::Exact);
    if (texts.empty()) {
        m_errorText = "Could not locate the display name property for an object.";
        return false;
    }
    name = texts.front();
    return true;
}

// Stops at the first attribute that cannot be read; names loaded before it stay in place.
// WriteUserProperties sends these names to the directory, so they decide which attribute a custom
// slot changes.
bool CDirectoryObject::LoadCustomAttributeNames() {
    for (int number = 1; number <= kCustomAttributeCount; ++number) {
        std::string name;
        if (!GetCustomAttributeName(number, name))
            return false;
        // Number 1 lands in kFirstCustomSlot itself and number 2 in the slot after it.
        m_attributeNames[static_cast<std::size_t>(kFirstCustomSlot - 1 + number)] = name;
    }
    return true;
}

// Reads an object without touching m_errorText, so each caller can word its own failure. The
// result is 0 on success; with any other code the two output pointers are left as they were.
DWORD CDirectoryObject::ReadEntries(const std::string& dn, PDAPI_ENTRY* attributes,
                                    PDAPI_ENTRY* values) {
    PDAPI_ENTRY readValues = nullptr;
    PDAPI_ENTRY readNames = nullptr;
    // The call takes the values before the names, the reverse of this method's own parameters.
    OwnedEvent event(DAPIRead(m_session, DAPI_READ_DEFINED_ATTRIBUTES, dn.c_str(), nullptr,
                              &readValues, &readNames));
    // Both results get an owner before the event is looked at, so anything delivered along with an
    // error is freed too.
    OwnedEntry ownedValues(readValues);
    OwnedEntry ownedNames(readNames);
    if (event)
        return event->dwDAPIError;
    *attributes = ownedNames.release();
    *values = ownedValues.release();
    return 0;
}

// On success the caller owns both entries and has to free them as DAPI memory.
bool CDirectoryObject::ReadObject(const std::string& dn, PDAPI_ENTRY* attributes,
                                  PDAPI_ENTRY* values) {
    // Never left pointing at anything the caller might free twice.
    if (attributes)
        *attributes = nullptr;
    if (values)
        *values = nullptr;
    // This first half of the sentence is completed by whichever precondition fails below.
    m_errorText = "An attempt was made to retrieve the properties of an object ";
    if (dn.empty())
        return Misuse("without a valid object DN.\n\n");
    if (!attributes || !values)
        return Misuse("with invalid parameters.");
    if (!m_session)
        return Misuse("without first initializing DAPI.\n\n");
    if (DWORD code = ReadEntries(dn, attributes, values)) {
        m_errorText = "Could not access an Exchange directory object.";
        AppendMapiErrorText(m_errorText, static_cast<HRESULT>(code));
        return false;
    }
    return true;
}

// Collects the changed slots and writes them in one call. The loop stops before the direct reports
// slot, because those are stored as the manager of other mailboxes.
bool CDirectoryObject::WriteUserProperties(const std::string& mailboxDn, const Changes* changes) {
    m_errorText = "An attempt was made to write user properties ";
    if (mailboxDn.empty())
        return Misuse("without a valid mailbox DN.\n\n");
    if (!changes)
        return Misuse("without any properties.\n\n");
    std::vector<Property> properties;
    for (int slot = 0; slot < kDirectReportsSlot; ++slot) {
        const Change& change = (*changes)[static_cast<std::size_t>(slot)];
        // If slot 1 is marked as changed, "Oslo" is sent as City = "Oslo", while an empty value is
        // sent as DAPI_DELETE_VALUE and removes the attribute. An unmarked slot is not sent,
        // whatever its value holds.
        if (change.changed)
            properties.push_back({m_attributeNames[static_cast<std::size_t>(slot)],
                                  change.value.empty() ? DAPI_DELETE_VALUE : change.value});
    }
    // Having nothing to write is reported as a failure with a text of its own, not as a silent
    // success.
    if (properties.empty()) {
        m_errorText = "Could not find any user properties to change.";
        return false;
    }
    return WriteObjectProperties(kMailboxClass, mailboxDn, properties.data(), properties.size());
}

bool CDirectoryObject::WriteObjectProperties(const std::string& objectClass, const std::string& dn,
                                             const Property* properties, std::size_t count) {
    m_errorText = "An attempt was made to write properties to an object ";
    if (objectClass.empty())
        return Misuse("without a valid object class.\n\n");
    if (dn.empty())
        return Misuse("without a valid object DN.\n\n");
    if (!properties)
        return Misuse("without valid properties.\n\n");
    if (count == 0)
        return Misuse("with no properties to write.\n\n");
    if (!m_session)
        return Misuse("without first initializing DAPI.\n\n");

    // The class and the DN name the object; the properties follow in their order. DAPI takes
    // writable texts, so both lists point into copies that live until the call returns.
    std::vector<std::string> names = {"Obj-Class", "Directory Name"};
    std::vector<std::string> texts = {objectClass, dn};
    // Both lists grow in step: properties[0] stands at index 2 in names and in texts, behind the
    // class and the DN.
    for (std::size_t i = 0; i < count; ++i) {
        names.push_back(properties[i].name);
        texts.push_back(properties[i].value);
    }
    // The entries point into the strings' own buffers, so neither list may gain or lose an element
    // once it has been converted.
    auto toValues = [](std::vector<std::string>& strings) {
        std::vector<ATT_VALUE> entryValues(strings.size());
        for (std::size_t i = 0; i < strings.size(); ++i) {
            entryValues[i].DapiType = DAPI_STRING8;
            entryValues[i].Value.pszA = strings[i].data();
            // The size leaves out the terminating null: "Mailbox" has size 7.
            entryValues[i].size = static_cast<UINT>(strings[i].size());
            entryValues[i].pNextValue = nullptr;
        }
        return entryValues;
    };
    std::vector<ATT_VALUE> nameValues = toValues(names);
    std::vector<ATT_VALUE> valueValues = toValues(texts);
    DAPI_ENTRY nameEntry{static_cast<ULONG>(nameValues.size()), VALUE_ARRAY, nameValues.data()};
    DAPI_ENTRY valueEntry{static_cast<ULONG>(valueValues.size()), VALUE_ARRAY, valueValues.data()};

    // DAPI reports success by returning no event. An event carries the error code and is freed by
    // its owner on return.
    OwnedEvent event(DAPIWrite(m_session, DAPI_WRITE_UPDATE | DAPI_MODIFY_REPLACE_PROPERTIES,
                               &nameEntry, &valueEntry, nullptr, nullptr, nullptr));
    if (!event)
        return true;
    m_errorText = "Could not change the properties for the object: " + dn;
    AppendMapiErrorText(m_errorText, static_cast<HRESULT>(event->dwDAPIError));
    return false;
}

// Runs three checks before a report is accepted: it is not the manager, it can be read, and it is
// a mailbox.
bool CDirectoryObject::CheckDirectReport(const std::string& managerDn,
                                         const std::string& reportDn) {
    // A DN that differs from the manager's in case alone names the same user, so case is ignored.
    if (SameName(reportDn, managerDn, NameMatch::IgnoreCase)) {
        m_errorText = kDirectReportsPrefix + managerDn + "\nA user cannot report to himself.";
        return false;
    }
    PDAPI_ENTRY attributes = nullptr;
    PDAPI_ENTRY values = nullptr;
    if (DWORD code = ReadEntries(reportDn, &attributes, &values)) {
        m_errorText =
            kDirectReportsPrefix + managerDn + "\nCould not read the direct report: " + reportDn;
        AppendMapiErrorText(m_errorText, static_cast<HRESULT>(code));
        return false;
    }
    OwnedEntry ownedAttributes(attributes);
    OwnedEntry ownedValues(values);
    std::vector<std::string> classes =
        DirectoryValueTexts(attributes, values, "Obj-Class", NameMatch::IgnoreCase);
    // An object without a readable class is refused like one of another class. The test for an
    // empty list must come first because front() needs an element.
    if (classes.empty() || !SameName(classes.front(), kMailboxClass, NameMatch::IgnoreCase)) {
        m_errorText =
            kDirectReportsPrefix + managerDn + "\nThe direct report is not a mailbox: " + reportDn;
        return false;
    }
    return true;
}

// The relation is stored on the other side: each report's Manager attribute is written, not the
// manager's own object.
bool CDirectoryObject::WriteDirectReports(const std::string& managerDn,
                                          const std::string& directReports) {
    m_errorText = "An attempt was made to write the direct reports of a user ";
    if (managerDn.empty())
        return Misuse("without a valid user DN.\n\n");
    if (!m_session)
        return Misuse("without first initializing DAPI.\n\n");

    // Everything is checked before the first write, so a bad list changes nobody.
    std::vector<std::string> listed;
    if (!ParseDirectReports(directReports, listed)) {
        m_errorText =
            kDirectReportsPrefix + managerDn + "\nThe list of direct reports is not valid.";
        return false;
    }
    for (const std::string& dn : listed)
        if (!CheckDirectReport(managerDn, dn))
            return false;
    // Whom to remove the manager from: without knowing that, the new list would only be added.
    PDAPI_ENTRY attributes = nullptr;
    PDAPI_ENTRY values = nullptr;
    if (DWORD code = ReadEntries(managerDn, &attributes, &values)) {
        m_errorText = kDirectReportsPrefix + managerDn;
        AppendMapiErrorText(m_errorText, static_cast<HRESULT>(code));
        return false;
    }
    OwnedEntry ownedAttributes(attributes);
    OwnedEntry ownedValues(values);
    // The old list comes from the directory, not from the request, so reports that the request
    // leaves out are found as well.
    std::vector<std::string> current =
        DirectoryValueTexts(attributes, values, "Direct reports", NameMatch::IgnoreCase);

    Changes changes{};
    // An empty value marked as changed makes WriteUserProperties delete the Manager attribute; the
    // other slots stay unmarked.
    changes[kManagerSlot] = {std::string(), true};
    // A former report that keeps the manager is not worth failing the request for.
    for (const std::string& dn : current)
        WriteUserProperties(dn, &changes);
    // Clearing has to come before setting. With A and B as current reports and B and C in the new
    // list, A and B first lose the manager, then B and C get it. In the reverse order B would end
    // without one.
    changes[kManagerSlot] = {managerDn, true};
    // The first failure ends the request with the text WriteUserProperties has set. Reports
    // cleared or written before it stay changed.
    for (const std::string& dn : listed)
        if (!WriteUserProperties(dn, &changes))
            return false;
    // Drops the opening words set at the start and any text left by a former report that could not
    // be cleared.
    m_errorText.clear();
    return true;
}

}  // namespace vl::service

// The directory through the directory API: exports for the tree, reads and writes of objects.
#include "directory_access.h"

#include <dapi/dapi.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace vl::admin {

namespace {

// Reads and writes the directory along two paths. The tree path exports the children of one
// container at a time, gathers them in an ExportContext through callbacks and goes down into each
// container found. The object path opens a Session for one call, then reads or writes a single
// entry. Failures come from the API as events, which become text in the caller's error string next
// to a false result. The attribute values handed to the API only point into strings and vectors
// held here, so those must live until the call returns.
constexpr DWORD kStartFlags = 0x00800020;
constexpr DWORD kExportFlags = 0x00000E21;
// Replacing means the values written become the whole attribute. To change one section of the
// extension data, a caller passes the unchanged sections as well.
constexpr DWORD kWriteFlags = DAPI_WRITE_UPDATE | DAPI_MODIFY_REPLACE_PROPERTIES;
// The greatest depth of a tree item, counting the organization as 0. A container at depth 6 is
// listed but not opened, which also bounds the recursion.
constexpr int kDeepest = 6;

// The lengths are compared first, since std::equal reads as many characters from b as a has. The
// casts are needed because tolower is undefined for negative char values.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The event's text, which is freed here.
std::string EventText(PDAPI_EVENT event) {
    std::string text;
    // One failure can be a chain of events. Each gives its code and its substitution strings, and
    // "; " separates them, as in "event 00000005 name; event 00000007".
    for (PDAPI_EVENT at = event; at; at = at->pNextEvent) {
        char code[16];
        std::snprintf(code, sizeof code, "%08lX", static_cast<unsigned long>(at->dwDAPIError));
        text += text.empty() ? "" : "; ";
        text += std::string("event ") + code;
        // Bounded by the array's size as well as by the event's own count.
        for (UINT i = 0; i < at->unSubst && i < DAPI_MAX_SUBST; ++i)
            if (at->rgpszSubst[i])
                text += std::string(" ") + at->rgpszSubst[i];
    }
    // Freed only after the walk, as the substitution strings and links are read from this memory.
    DAPIFreeMemory(event);
    return text;
}

// Gives any value as text for display and comparison. A type without a case here becomes an empty
// string, so a list of values keeps its length.
std::string ValueText(const ATT_VALUE& value) {
    switch (value.DapiType) {
        case DAPI_STRING8:
            // The size caps the search for the zero, so a text that has none is not read past its
            // end.
            return value.Value.pszA
                       ? std::string(value.Value.pszA, strnlen(value.Value.pszA, value.size))
                       : std::string();
        case DAPI_INT:
            return std::to_string(value.Value.iValue);
        case DAPI_BOOL:
            return value.Value.bValue ? "TRUE" : "FALSE";
        case DAPI_BINARY: {
            std::string hex;
            // Two digits and the closing zero. The bytes 0A FF become "0aff".
            char digits[3];
            for (UINT i = 0; i < value.size && value.Value.lpBinary; ++i) {
                std::snprintf(digits, sizeof digits, "%02x", value.Value.lpBinary[i]);
                hex += digits;
            }
            return hex;
        }
        default:
            return {};
    }
}

// The value borrows the string's characters and copies nothing, so the string has to outlive every
// use of the value. The const_cast only fits the API's pointer type.
ATT_VALUE TextValue(const std::string& text) {
    ATT_VALUE value{};
    value.DapiType = DAPI_STRING8;
    value.Value.pszA = const_cast<LPSTR>(text.c_str());
    value.size = static_cast<UINT>(text.size());
    return value;
}

// A directory session on the server (empty: the one this machine asks), ended with the object.
class Session {
public:
    bool Start(const std::string& server, std::string& error) {
        DAPI_PARMS parms{};
        parms.dwDAPISignature = DAPI_SIGNATURE;
        parms.dwFlags = kStartFlags;
        parms.pszDSAName = server.empty() ? nullptr : server.c_str();
        // A null return means success; an event means the session did not open. The handle is then
        // reset so that the destructor does not end a session that never began.
        if (PDAPI_EVENT event = DAPIStart(&m_handle, &parms)) {
            m_handle = nullptr;
            error = "The directory could not be opened (" + EventText(event) + ").";
            return false;
        }
        return true;
    }
    ~Session() {
        if (m_handle)
            DAPIEnd(&m_handle);
    }
    DAPI_HANDLE Handle() const { return m_handle; }

private:
    DAPI_HANDLE m_handle = nullptr;
};

struct ExportContext {
    std::vector<TreeItem> children;
    std::string error;
};

// Called for each exported row. The three columns arrive in the order ExportChildren asked for
// them: class, name, DN. Row 0 and rows with fewer than three attributes are passed over, and TRUE
// lets the export go on.
BOOL OnExported(ULONG row, LPVOID context, PDAPI_ENTRY entry) {
    if (row == 0 || !entry || entry->unAttributes < 3)
        return TRUE;
    TreeItem item;
    item.objectClass = ValueText(entry->rgEntryValues[0]);
    item.name = ValueText(entry->rgEntryValues[1]);
    item.dn = ValueText(entry->rgEntryValues[2]);
    static_cast<ExportContext*>(context)->children.push_back(std::move(item));
    return TRUE;
}

BOOL OnExportEvent(LPVOID context, PDAPI_EVENT event) {
    // Exports begin and end with information and warning events that are no failure.
    if (!event || event->uiEventType != 1)
        return TRUE;
    auto* export_ = static_cast<ExportContext*>(context);
    char code[16];
    std::snprintf(code, sizeof code, "%08lX", static_cast<unsigned long>(event->dwDAPIError));
    // The error goes into the context, since the callback has no other way to reach
    // ExportChildren, and FALSE asks the export to stop.
    export_->error = std::string("The directory could not be listed (event ") + code + ").";
    return FALSE;
}

// Lists what one container holds. The caller's list is replaced only on success, so an export that
// broke off leaves no partial result in it.
bool ExportChildren(const std::string& dn, std::vector<TreeItem>& children, std::string& error) {
    // Held in a local array because the attribute values below point into these strings.
    std::string names[] = {"Obj-Class", "Directory Name", "Obj-Dist-Name"};
    ATT_VALUE attributes[3] = {TextValue(names[0]), TextValue(names[1]), TextValue(names[2])};
    DAPI_ENTRY attributeEntry{3, VALUE_ARRAY, attributes};
    ExportContext context;
    BEXPORT_PARMS parms{};
    parms.dwDAPISignature = DAPI_SIGNATURE;
    parms.dwFlags = kExportFlags;
    parms.pszBasePoint = dn.c_str();
    parms.pAttributes = &attributeEntry;
    parms.pvContext = &context;
    parms.pfnExportCallback = OnExported;
    parms.pfnErrorCallback = OnExportEvent;
    BatchExport(&parms);
    // The callbacks have filled the context by now; an error text in it is what marks the export
    // as failed.
    if (!context.error.empty()) {
        error = context.error;
        return false;
    }
    children = std::move(context.children);
    return true;
}

bool IsContainer(const std::string& objectClass) {
    return EqualsNoCase(objectClass, "Organizational-Unit") ||
           EqualsNoCase(objectClass, "Container");
}

// Adds each child and then, before the next one, everything below it, so the flat list with its
// depths reads as a tree from top to bottom. On failure the items found so far stay in the list.
bool AddChildren(const std::string& dn, int depth, std::vector<TreeItem>& items,
                 std::string& error) {
    std::vector<TreeItem> children;
    if (!ExportChildren(dn, children, error))
        return false;
    for (TreeItem& child : children) {
        child.depth = depth;
        bool container = IsContainer(child.objectClass) && depth < kDeepest;
        // The DN is copied and the class tested before the child is moved into the list. A
        // reference into the list would not do either, because the recursion makes it grow.
        std::string childDn = child.dn;
        items.push_back(std::move(child));
        if (container && !AddChildren(childDn, depth + 1, items, error))
            return false;
    }
    return true;
}

}  // namespace

// Takes the first attribute that matches. A missing attribute and one without values both give an
// empty string.
std::string DirectoryObject::Text(const std::string& name) const {
    for (const auto& [attribute, values] : attributes)
        if (EqualsNoCase(attribute, name))
            return values.empty() ? std::string() : values.front();
    return {};
}

bool ReadOrganizationTree(std::vector<TreeItem>& items, std::string& error) {
    items.clear();
    PDAPI_SITE_INFO info = nullptr;
    if (PDAPI_EVENT event = DAPIGetSiteInfo(0, nullptr, &info)) {
        error = "The directory server could not be found (" + EventText(event) + ").";
        return false;
    }
    // Copied before the site information is freed. The root's DN is built from it: "Acme" gives
    // "/o=Acme".
    std::string organization = info->pszOrganization ? info->pszOrganization : "";
    DAPIFreeMemory(info);
    TreeItem root;
    root.dn = "/o=" + organization;
    root.name = organization;
    root.objectClass = "Organization";
    items.push_back(root);
    // The root keeps its default depth of 0, so its children start at 1.
    return AddChildren(root.dn, 1, items, error);
}

bool ReadDirectoryObject(const std::string& server, const std::string& dn, DirectoryObject& object,
                         std::string& error) {
    Session session;
    if (!session.Start(server, error))
        return false;
    PDAPI_ENTRY values = nullptr;
    PDAPI_ENTRY names = nullptr;
    if (PDAPI_EVENT event = DAPIRead(session.Handle(), DAPI_READ_DEFINED_ATTRIBUTES, dn.c_str(),
                                     nullptr, &values, &names)) {
        error = "The object " + dn + " could not be read (" + EventText(event) + ").";
        return false;
    }
    // Cleared only once the read has succeeded, so after a failure the caller still has the former
    // contents.
    object = DirectoryObject{};
    object.dn = dn;
    // Names and values are parallel lists: entry i of one names entry i of the other. The loop
    // ends with the shorter, and does nothing if either is missing.
    for (UINT i = 0; names && values && i < names->unAttributes && i < values->unAttributes; ++i) {
        std::string name = ValueText(names->rgEntryValues[i]);
        std::vector<std::string> texts;
        bool extensionData = EqualsNoCase(name, "Extension-Data");
        // Further values of the same attribute hang on the first as a linked list.
        for (const ATT_VALUE* value = &values->rgEntryValues[i]; value; value = value->pNextValue) {
            texts.push_back(ValueText(*value));
            // Extension data is kept twice: as hex among the attributes, and here as raw bytes
            // that can be changed and written back.
            if (extensionData && value->DapiType == DAPI_BINARY && value->Value.lpBinary)
                object.extensionData.emplace_back(value->Value.lpBinary,
                                                  value->Value.lpBinary + value->size);
        }
        if (EqualsNoCase(name, "Obj-Class") && !texts.empty())
            object.objectClass = texts.front();
        // The moves come last, after the name and the first text have been looked at.
        object.attributes.emplace_back(std::move(name), std::move(texts));
    }
    DAPIFreeMemory(values);
    DAPIFreeMemory(names);
    return true;
}

// Opens its own session and writes three attributes in one entry. Class and DN say which object is
// meant; the sections are the new data.
bool WriteExtensionData(const std::string& server, const DirectoryObject& object,
                        const std::vector<Bytes>& sections, std::string& error) {
    Session session;
    if (!session.Start(server, error))
        return false;
    const std::string names[] = {"Obj-Class", "Directory Name", "Extension-Data"};
    std::vector<ATT_VALUE> sectionValues;
    for (const Bytes& section : sections) {
        ATT_VALUE value{};
        value.DapiType = DAPI_BINARY;
        value.Value.lpBinary = const_cast<LPBYTE>(section.data());
        value.size = static_cast<UINT>(section.size());
        sectionValues.push_back(value);
    }
    // No section left clears the attribute.
    if (sectionValues.empty())
        sectionValues.push_back(TextValue(DAPI_DELETE_VALUE));
    // Linked only when the vector is complete, because adding an element could move the others and
    // break the pointers.
    for (std::size_t i = 0; i + 1 < sectionValues.size(); ++i)
        sectionValues[i].pNextValue = &sectionValues[i + 1];
    ATT_VALUE nameValues[] = {TextValue(names[0]), TextValue(names[1]), TextValue(names[2])};
    // The entry takes a copy of the first section, made after the linking, so it carries the link
    // to the second. With sections A, B and C, the copy of A leads to B and C in the vector.
    ATT_VALUE valueValues[] = {TextValue(object.objectClass), TextValue(object.dn),
                               sectionValues.front()};
    DAPI_ENTRY nameEntry{3, VALUE_ARRAY, nameValues};
    DAPI_ENTRY valueEntry{3, VALUE_ARRAY, valueValues};
    if (PDAPI_EVENT event = DAPIWrite(session.Handle(), kWriteFlags, &nameEntry, &valueEntry,
                                      nullptr, nullptr, nullptr)) {
        error = "The object " + object.dn + " could not be written (" + EventText(event) + ").";
        return false;
    }
    return true;
}

// Without a slash the whole text counts as the last part, and without an equals sign that part is
// returned as it is. Only the first equals sign splits, so "cn=a=b" gives "a=b".
std::string LastNameOf(const std::string& dn) {
    std::size_t slash = dn.rfind('/');
    std::string last = slash == std::string::npos ? dn : dn.substr(slash + 1);
    std::size_t equals = last.find('=');
    return equals == std::string::npos ? last : last.substr(equals + 1);
}

std::u16string SectionNameOf(const Bytes& section) {
    std::u16string name;
    for (std::size_t at = 0; at + 1 < section.size(); at += 2) {
        // The low byte comes first: 53 00 45 00 00 00 reads as "SE".
        char16_t unit = static_cast<char16_t>(section[at] | (section[at + 1] << 8));
        if (unit == 0)
            return name;
        name += unit;
    }
    // No zero was found, so the characters gathered are dropped. An odd last byte is never read as
    // half a unit: 53 00 00 gives an empty name.
    return {};
}

}  // namespace vl::admin

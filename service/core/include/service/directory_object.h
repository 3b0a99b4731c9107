// The service's one way into the directory: the server and site it runs in, the DAPI name of
// each property slot, reading any object by its DN and writing the changes of a user's entry.
#pragma once

#include <dapi/dapi.h>
#include <mfc/object.h>

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vl::service {

enum class NameMatch { Exact, IgnoreCase };

// The text values, in chain order, of the first attribute of that name in the two parallel
// lists of a read; empty when there is none or it holds no text.
std::vector<std::string> DirectoryValueTexts(const DAPI_ENTRY* attributes, const DAPI_ENTRY* values,
                                             std::string_view name, NameMatch match);

class CDirectoryObject : public CObject {
public:
    static constexpr int kSlotCount = 30;
    static constexpr int kFirstCustomSlot = 18;
    static constexpr int kCustomAttributeCount = 10;
    static constexpr int kManagerSlot = 28;
    // Has no attribute of its own: it is written as the Manager of each report.
    static constexpr int kDirectReportsSlot = 29;

    // One property slot's requested change; an empty value clears the attribute.
    struct Change {
        std::string value;
        bool changed = false;
    };
    using Changes = std::array<Change, kSlotCount>;

    // An attribute to write, under the name DAPI takes it by.
    struct Property {
        std::string name;
        std::string value;
    };

    CDirectoryObject();

    // Server name, site name and site DN from the site information of that server; with an
    // empty name DAPI finds a server itself.
    bool LocateServer(const std::string& serverName);
    // The display names of custom attributes 1 to 10 become the names of slots 18 to 27; a
    // failure keeps the names read so far.
    bool LoadCustomAttributeNames();
    // The current display name of custom attribute number (1 to 10) from the site's schema.
    bool GetCustomAttributeName(int number, std::string& name);
    // All attributes of the object as two parallel DAPI entries, which the caller frees with
    // DAPIFreeMemory.
    bool ReadObject(const std::string& dn, PDAPI_ENTRY* attributes, PDAPI_ENTRY* values);
    // The value of the attribute named "Admin-Display-Name" in a read's lists.
    bool GetAdminDisplayName(const DAPI_ENTRY* attributes, const DAPI_ENTRY* values,
                             std::string& name);
    // Writes the changed slots 0 to 28 of the mailbox; slot 29 is never written here.
    bool WriteUserProperties(const std::string& mailboxDn, const Changes* changes);
    // Writes count properties to the object of that class and DN in one DAPIWrite.
    bool WriteObjectProperties(const std::string& objectClass, const std::string& dn,
                               const Property* properties, std::size_t count);
    // Makes the manager the Manager of exactly the mailboxes the list names (count + ";", each
    // DN + ";", then a display text; empty for none) and removes him from his other reports.
    // The list comes from a request, so it is checked whole before anything is written.
    bool WriteDirectReports(const std::string& managerDn, const std::string& directReports);

    // Set by the service's configuration step and its messaging environment.
    void SetServerName(std::string name) { m_serverName = std::move(name); }
    void SetSiteName(std::string name) { m_siteName = std::move(name); }
    void SetSiteDN(std::string dn) { m_siteDn = std::move(dn); }
    // The session stays the environment's: this object never starts or ends one.
    void SetDapiSession(DAPI_HANDLE session) { m_session = session; }

    const std::string& GetErrorText() const { return m_errorText; }
    const std::string& GetServerName() const { return m_serverName; }
    const std::string& GetSiteName() const { return m_siteName; }
    const std::string& GetSiteDN() const { return m_siteDn; }
    // The DAPI name of slots 0 to 28; empty for any other slot.
    const std::string& GetAttributeName(int slot) const;

private:
    // Appends the missing thing and the support sentence to the attempt in the error text.
    bool Misuse(const char* missing);
    // DAPIRead of all defined attributes; the failing event's code, 0 on success.
    DWORD ReadEntries(const std::string& dn, PDAPI_ENTRY* attributes, PDAPI_ENTRY* values);
    // Reads a listed report and checks that it is a mailbox other than the manager.
    bool CheckDirectReport(const std::string& managerDn, const std::string& reportDn);

    std::string m_serverName;
    std::string m_siteName;
    std::string m_siteDn;
    std::array<std::string, kDirectReportsSlot> m_attributeNames;
    std::string m_errorText;
    DAPI_HANDLE m_session = nullptr;
};

}  // namespace vl::service

// The address book's containers and entries, and their opening by entry identifier.
#include "address_book_directory.h"
#include "address_book_objects.h"
#include "address_book_tables.h"
#include "directory/attribute_schema.h"
#include "directory/directory_store.h"
#include "fault_rules.h"
#include "mapi/entry_access.h"
#include "mapi/entry_id.h"
#include "store_objects.h"

#include <algorithm>

namespace vl::mapi {

namespace {

// MAPI_MODIFY is listed although it is refused later, so that asking for write access fails with
// MAPI_E_NO_ACCESS and not as an unknown flag. MAPI_BEST_ACCESS passes and gives an entry that
// cannot be changed.
constexpr ULONG kOpenFlags = MAPI_MODIFY | MAPI_DEFERRED_ERRORS | MAPI_BEST_ACCESS;

// The containers' own provider: four flag bytes, the identifier, a version and the name.
constexpr MAPIUID kContainerProvider = {{0x56, 0x4C, 0x41, 0x42, 0x43, 0x00, 0x4E, 0x11, 0x9A, 0x3B,
                                         0x00, 0x10, 0x5A, 0x7E, 0x21, 0x04}};
constexpr const char* kGlobalAddressListName = "Global Address List";

// Built on first use and kept for the life of the process, so the reference stays valid. Parse
// recognises the container by comparing all of these bytes.
const Blob& GlobalAddressListId() {
    static const Blob id = [] {
        std::string_view name("GAL");
        // 4 flag bytes, 16 of the provider, 1 of version, 3 of the name and a closing zero make 25
        // bytes. The flags and the closing zero come from the fill value.
        Blob bytes(4 + sizeof kContainerProvider.ab + 1 + name.size() + 1, 0);
        std::copy(std::begin(kContainerProvider.ab), std::end(kContainerProvider.ab),
                  bytes.begin() + 4);
        bytes[4 + sizeof kContainerProvider.ab] = 1;
        // Counted from the end: 25 - 1 - 3 = 21, directly after the version byte at index 20,
        // which leaves byte 24 as the terminator.
        std::copy(name.begin(), name.end(), bytes.end() - 1 - name.size());
        return bytes;
    }();
    return id;
}

enum class EntryKind { Root, GlobalAddressList, Recipient, OneOff };

// The kind says which member counts: dn is filled for Recipient, oneOff for OneOff, and neither
// for the two containers.
struct ParsedEntry {
    EntryKind kind = EntryKind::Root;
    std::string dn{};
    OneOffAddress oneOff{};
};

// Looks at the identifier's bytes alone, without the directory, so a recipient that no longer
// exists still parses. Callers that need it to exist go on to FindEntry.
ParsedEntry Parse(std::span<const BYTE> entryId) {
    if (entryId.empty())
        return {EntryKind::Root};
    if (std::ranges::equal(entryId, GlobalAddressListId()))
        return {EntryKind::GlobalAddressList};
    if (auto dn = DirectoryEntryDn(entryId))
        return {EntryKind::Recipient, std::move(*dn)};
    if (auto oneOff = ParseOneOffEntryId(entryId))
        return {EntryKind::OneOff, {}, std::move(*oneOff)};
    // Reached when no form fitted. A known provider means that the rest of the bytes is wrong, for
    // instance a container identifier with another version byte; any other provider means that the
    // identifier comes from elsewhere.
    if (HasProvider(entryId, kDirectoryProvider) || HasProvider(entryId, kOneOffProvider) ||
        HasProvider(entryId, kContainerProvider))
        throw MapiFailure(MAPI_E_INVALID_ENTRYID, "The address book entry identifier is damaged.");
    throw MapiFailure(MAPI_E_UNKNOWN_ENTRYID, "The entry identifier belongs to no address book.");
}

directory::Recipient FindEntry(world::Db& db, const std::string& dn) {
    auto recipient = directory::FindRecipient(db, dn);
    if (!recipient)
        throw MapiFailure(MAPI_E_NOT_FOUND, "The directory has no recipient " + dn + ".");
    return std::move(*recipient);
}

// Supplies the same six properties as kResolvedTags, so a one-off picked in the dialog gives an
// entry of the same shape as a directory recipient.
std::vector<Property> OneOffProperties(const OneOffAddress& address) {
    return {Property::Long(PR_OBJECT_TYPE, MAPI_MAILUSER),
            Property::Binary(PR_ENTRYID, OneOffEntryId(address)),
            Property::String(PR_DISPLAY_NAME, address.displayName),
            Property::String(PR_ADDRTYPE, address.addressType),
            Property::String(PR_EMAIL_ADDRESS, address.address),
            Property::Long(PR_DISPLAY_TYPE, DT_MAILUSER)};
}

// Serves both as the container's own properties and as its row in the root's hierarchy table,
// which keeps the two in agreement.
std::vector<Property> GlobalAddressListProperties() {
    return {Property::Long(PR_OBJECT_TYPE, MAPI_ABCONT),
            Property::Binary(PR_ENTRYID, GlobalAddressListId()),
            Property::String(PR_DISPLAY_NAME, kGlobalAddressListName),
            Property::Long(PR_DISPLAY_TYPE, static_cast<LONG>(DT_GLOBAL))};
}

// One class for both containers; m_kind decides which table each offers. The root has a hierarchy
// table whose single row is the global address list, and that list has a contents table of
// recipients. Asking for the other table fails with MAPI_E_NO_SUPPORT.
class Container : public AddressBookProp<IABContainer> {
public:
    Container(AddressBookRef book, EntryKind kind) : m_book(std::move(book)), m_kind(kind) {}

    HRESULT GetContentsTable(ULONG ulFlags, LPMAPITABLE* lppTable) override {
        return m_error.Guard([&] {
            // Comes before the test of the kind, so after logoff both containers report the ended
            // session first.
            m_book->World();
            if (m_kind != EntryKind::GlobalAddressList)
                throw MapiFailure(MAPI_E_NO_SUPPORT, "The root container holds only containers.");
            return CreateTable(RecipientRows(m_book), kAddressBookComponent, lppTable);
        });
    }

    HRESULT GetHierarchyTable(ULONG ulFlags, LPMAPITABLE* lppTable) override {
        return m_error.Guard([&] {
            m_book->World();
            if (m_kind != EntryKind::Root)
                throw MapiFailure(MAPI_E_NO_SUPPORT,
                                  "The global address list holds no containers.");
            return CreateTable(
                FixedRows({GlobalAddressListProperties()},
                          {PR_ENTRYID, PR_DISPLAY_NAME, PR_OBJECT_TYPE, PR_DISPLAY_TYPE}),
                kAddressBookComponent, lppTable);
        });
    }

    HRESULT OpenEntry(ULONG cbEntryID, LPENTRYID lpEntryID, LPCIID lpInterface, ULONG ulFlags,
                      ULONG* lpulObjType, LPUNKNOWN* lppUnk) override {
        return m_error.Guard([&] {
            // The identifier need not belong to this container: whatever the address book itself
            // can open opens here too.
            return OpenAddressBookObject(m_book, EntryIdBytes(cbEntryID, lpEntryID), lpInterface,
                                         ulFlags, lpulObjType, lppUnk);
        });
    }

protected:
    std::vector<Property> Properties() override {
        m_book->World();
        if (m_kind == EntryKind::GlobalAddressList)
            return GlobalAddressListProperties();
        // The root has no name and no identifier property; it is opened with an empty identifier.
        return {Property::Long(PR_OBJECT_TYPE, MAPI_ABCONT)};
    }

private:
    AddressBookRef m_book;
    EntryKind m_kind;
};

// A recipient of the directory, read afresh for every request.
class DirectoryEntry : public AddressBookProp<IMailUser> {
public:
    DirectoryEntry(AddressBookRef book, std::string dn)
        : m_book(std::move(book)), m_dn(std::move(dn)) {}

    HRESULT OpenProperty(ULONG ulPropTag, LPCIID lpiid, ULONG ulInterfaceOptions, ULONG ulFlags,
                         LPUNKNOWN* lppUnk) override {
        return m_error.Guard([&] {
            if (!lppUnk)
                throw MapiFailure(MAPI_E_INVALID_PARAMETER, "No place for the object was given.");
            *lppUnk = nullptr;
            RecipientList list;
            // The functions below capture this copy and not the object, because the table they
            // feed may outlive the entry that opened it.
            std::string dn = m_dn;
            // Compared by identifier, so the type half of the requested tag does not matter.
            // RecipientProperties lists both properties with the value 0, and their content is
            // reached here.
            if (PROP_ID(ulPropTag) == PROP_ID(PR_EMS_AB_MANAGER))
                list = [dn](world::Db& db) { return ManagerOf(db, dn); };
            else if (PROP_ID(ulPropTag) == PROP_ID(PR_EMS_AB_REPORTS))
                list = [dn](world::Db& db) { return directory::ReportsOf(db, dn); };
            else
                throw MapiFailure(MAPI_E_NO_SUPPORT,
                                  "Only the manager and the direct reports open as tables.");
            // A null interface is refused as well; there is no default. These checks come before
            // the session check.
            if (!lpiid || *lpiid != IID_IMAPITable)
                throw MapiFailure(MAPI_E_INTERFACE_NOT_SUPPORTED,
                                  "The manager and the direct reports open as tables.");
            m_book->World();
            // The cast works because IMAPITable derives from IUnknown alone, so the table's
            // pointer serves as either.
            return CreateTable(RecipientRows(m_book, std::move(list)), kAddressBookComponent,
                               reinterpret_cast<LPMAPITABLE*>(lppUnk));
        });
    }

protected:
    std::vector<Property> Properties() override {
        return m_book->World().Read([&](world::Db& db) {
            // Looked up again on each request. A recipient removed after opening is reported as
            // MAPI_E_OBJECT_DELETED, while FindEntry reports one already missing at opening as
            // MAPI_E_NOT_FOUND.
            auto recipient = directory::FindRecipient(db, m_dn);
            if (!recipient)
                throw MapiFailure(MAPI_E_OBJECT_DELETED,
                                  "The recipient " + m_dn + " has left the directory.");
            return RecipientProperties(db, *recipient);
        });
    }

private:
    static std::vector<std::string> ManagerOf(world::Db& db, const std::string& dn) {
        std::vector<std::string> managers;
        auto object = directory::FindObject(db, dn);
        // A recipient that has left the directory gives an empty table here, not an error.
        if (!object)
            return managers;
        for (const auto& value : directory::ReadValues(
                 db, *object, *directory::FindStandardAttribute(directory::kAttrManager)))
            managers.push_back(directory::ValueText(value));
        return managers;
    }

    AddressBookRef m_book;
    std::string m_dn;
};

// Everything it shows was read from the identifier, so it depends on the session but not on any
// recipient in the directory.
class OneOffEntry : public AddressBookProp<IMailUser> {
public:
    OneOffEntry(AddressBookRef book, OneOffAddress address)
        : m_book(std::move(book)), m_address(std::move(address)) {}

protected:
    std::vector<Property> Properties() override {
        m_book->World();
        return OneOffProperties(m_address);
    }

private:
    AddressBookRef m_book;
    OneOffAddress m_address;
};

}  // namespace

// Runs in a fixed order: arguments, parsing, a transaction that checks existence and fault rules,
// then creation. A damaged identifier is therefore reported even when the session has ended, since
// World() is first called after Parse.
HRESULT OpenAddressBookObject(const AddressBookRef& book, std::span<const BYTE> entryId,
                              LPCIID lpInterface, ULONG ulFlags, ULONG* lpulObjType,
                              LPUNKNOWN* lppUnk) {
    if (!lppUnk)
        throw MapiFailure(MAPI_E_INVALID_PARAMETER, "No place for the entry was given.");
    *lppUnk = nullptr;
    if (ulFlags & ~kOpenFlags)
        throw MapiFailure(MAPI_E_UNKNOWN_FLAGS, "OpenEntry takes no such flags.");
    if (ulFlags & MAPI_MODIFY)
        throw MapiFailure(MAPI_E_NO_ACCESS, "The address book cannot be changed.");
    ParsedEntry entry = Parse(entryId);
    LPUNKNOWN object = nullptr;
    // Right for both containers; the other two kinds replace it in the transaction.
    ULONG type = MAPI_ABCONT;
    book->World().Write([&](world::Db& db) {
        switch (entry.kind) {
            case EntryKind::Root:
            case EntryKind::GlobalAddressList:
                CheckFaultRules(db, "OpenEntry",
                                entry.kind == EntryKind::Root ? "" : kGlobalAddressListName);
                break;
            case EntryKind::Recipient: {
                directory::Recipient recipient = FindEntry(db, entry.dn);
                CheckFaultRules(db, "OpenEntry", recipient.dn);
                // From here on the entry goes by the distinguished name the directory returned,
                // not the one in the identifier.
                entry.dn = recipient.dn;
                type = ObjectTypeOf(recipient);
                break;
            }
            case EntryKind::OneOff:
                CheckFaultRules(db, "OpenEntry", entry.oneOff.address);
                type = MAPI_MAILUSER;
                break;
        }
    });
    // Objects are created after the transaction, so a failed lookup or a fault rule leaves nothing
    // to release.
    switch (entry.kind) {
        case EntryKind::Root:
        case EntryKind::GlobalAddressList:
            object = static_cast<IABContainer*>(new Container(book, entry.kind));
            break;
        case EntryKind::Recipient:
            object = static_cast<IMailUser*>(new DirectoryEntry(book, std::move(entry.dn)));
            break;
        case EntryKind::OneOff:
            object = static_cast<IMailUser*>(new OneOffEntry(book, std::move(entry.oneOff)));
            break;
    }
    HRESULT hr = AsInterface(object, lpInterface, lppUnk);
    // Written whatever hr says, but left untouched when an exception ends the call earlier.
    if (lpulObjType)
        *lpulObjType = type;
    return hr;
}

// Works in the caller's transaction, so the dialog's picks are all read from one state of the
// directory. The result holds the values of kResolvedTags, without further attributes.
std::vector<Property> ResolvedEntry(world::Db& db, std::span<const BYTE> entryId) {
    ParsedEntry entry = Parse(entryId);
    switch (entry.kind) {
        case EntryKind::Recipient:
            return RecipientProperties(db, FindEntry(db, entry.dn), kResolvedTags);
        case EntryKind::OneOff:
            return OneOffProperties(entry.oneOff);
        // Takes in both containers. An empty identifier parses as the root, so a pick without an
        // identifier ends here too.
        default:
            throw MapiFailure(MAPI_E_INVALID_ENTRYID, "A container is no recipient.");
    }
}

}  // namespace vl::mapi

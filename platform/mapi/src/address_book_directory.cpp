// Recipients of the directory as address book entries.
#include "address_book_directory.h"

#include "directory/attribute_schema.h"
#include "directory/directory_store.h"
#include "directory/object_classes.h"
#include "mapi/address_book_entries.h"
#include "mapi/entry_access.h"
#include "mapi/entry_id.h"
#include "world/text.h"

#include <algorithm>

namespace vl::mapi {

namespace {

// Triggers on the directory's tables count its changes, so that a live table asks one row
// before each read instead of comparing the whole directory.
const world::Schema kSchema("address_book", {
                                                R"sql(
        CREATE TABLE ab_directory_version (
            id INTEGER PRIMARY KEY CHECK (id = 1),
            version INTEGER NOT NULL);
        INSERT INTO ab_directory_version (id, version) VALUES (1, 0);
        CREATE TRIGGER ab_object_inserted AFTER INSERT ON dir_objects
            BEGIN UPDATE ab_directory_version SET version = version + 1; END;
        CREATE TRIGGER ab_object_updated AFTER UPDATE ON dir_objects
            BEGIN UPDATE ab_directory_version SET version = version + 1; END;
        CREATE TRIGGER ab_object_deleted AFTER DELETE ON dir_objects
            BEGIN UPDATE ab_directory_version SET version = version + 1; END;
        CREATE TRIGGER ab_value_inserted AFTER INSERT ON dir_values
            BEGIN UPDATE ab_directory_version SET version = version + 1; END;
        CREATE TRIGGER ab_value_updated AFTER UPDATE ON dir_values
            BEGIN UPDATE ab_directory_version SET version = version + 1; END;
        CREATE TRIGGER ab_value_deleted AFTER DELETE ON dir_values
            BEGIN UPDATE ab_directory_version SET version = version + 1; END;
        )sql",
                                            });

// Compared without regard to case, so "ex:" works as well.
constexpr std::string_view kExPrefix = "EX:";

// Attributes as address book properties; custom attributes map by their number, whatever the
// site's schema calls them now.
struct AttributeTag {
    std::string_view attribute;
    // The type half matters as well as the identifier: AttributeProperty answers a PT_OBJECT tag
    // with a placeholder number instead of the attribute's text.
    ULONG tag;
};
// Searched by exact attribute name. A standard attribute missing from this table does not show up
// in the address book at all.
constexpr AttributeTag kAttributeTags[] = {
    {directory::kAttrGivenName, PR_GIVEN_NAME},
    {directory::kAttrSurname, PR_SURNAME},
    {"Address", PR_STREET_ADDRESS},
    {"City", PR_LOCALITY},
    {"State", PR_STATE_OR_PROVINCE},
    {"Postal code", PR_POSTAL_CODE},
    {"Country", PR_COUNTRY},
    {"Title", PR_TITLE},
    {"Company", PR_COMPANY_NAME},
    {"Department", PR_DEPARTMENT_NAME},
    {"Office", PR_OFFICE_LOCATION},
    {"Assistant", PR_ASSISTANT},
    {"Phone number", PR_BUSINESS_TELEPHONE_NUMBER},
    {"Business phone number 2", PR_BUSINESS2_TELEPHONE_NUMBER},
    {"Fax number", PR_PRIMARY_FAX_NUMBER},
    {"Assistant phone number", PR_ASSISTANT_TELEPHONE_NUMBER},
    {"Home phone number", PR_HOME_TELEPHONE_NUMBER},
    {"Home phone number 2", PR_HOME2_TELEPHONE_NUMBER},
    {"Mobile number", PR_MOBILE_TELEPHONE_NUMBER},
    {"Pager number", PR_PAGER_TELEPHONE_NUMBER},
    {directory::kAttrManager, PR_EMS_AB_MANAGER},
    {directory::kAttrReports, PR_EMS_AB_REPORTS},
};

// No tags means that everything is wanted. Because the type half is dropped, asking for the
// Unicode form of a tag also selects its 8-bit property.
bool Wanted(std::span<const ULONG> tags, ULONG tag) {
    return tags.empty() || std::any_of(tags.begin(), tags.end(), [&](ULONG wanted) {
               return PROP_ID(wanted) == PROP_ID(tag);
           });
}

// Decides whether RecipientProperties must look up the object and its attributes. For {PR_ENTRYID,
// PR_DISPLAY_NAME} it is false; adding PR_TITLE, which is not among kResolvedTags, makes it true,
// and so does an empty list.
bool NeedsAttributes(std::span<const ULONG> tags) {
    return tags.empty() || std::any_of(tags.begin(), tags.end(), [](ULONG tag) {
               // The resolved values come from the recipient itself, without its attributes.
               return std::none_of(std::begin(kResolvedTags), std::end(kResolvedTags),
                                   [&](ULONG entry) { return PROP_ID(entry) == PROP_ID(tag); });
           });
}

// The address book property of an attribute's values, if it has one.
std::optional<Property> AttributeProperty(const directory::Attribute& attribute) {
    // Expects an attribute with a definition and at least one value. When there are several
    // values, the property shows the first.
    const directory::AttributeDefinition& definition = *attribute.definition;
    // Custom attributes are numbered from 1, and 0 marks a standard one. Number 1 gets the
    // identifier of PR_EMS_AB_EXTENSION_ATTRIBUTE_1 itself, number 3 the one two higher. The test
    // comes before the name table, so a custom attribute renamed to "City" still maps by its
    // number.
    if (definition.customIndex != 0) {
        ULONG id = PROP_ID(PR_EMS_AB_EXTENSION_ATTRIBUTE_1) +
                   static_cast<ULONG>(definition.customIndex - 1);
        return Property::String(PROP_TAG(PT_STRING8, id),
                                directory::ValueText(attribute.values.front()));
    }
    for (const AttributeTag& mapped : kAttributeTags) {
        if (mapped.attribute != definition.name)
            continue;
        // The manager and the reports are objects: OpenProperty opens them as tables.
        if (PROP_TYPE(mapped.tag) == PT_OBJECT)
            return Property::Long(mapped.tag, 0);
        return Property::String(mapped.tag, directory::ValueText(attribute.values.front()));
    }
    return std::nullopt;
}

}  // namespace

const world::Schema& AddressBookSchema() {
    return kSchema;
}

// Meant to be compared for equality with an earlier result. The triggers run once per row, so a
// statement that changes three rows raises the version by three.
std::int64_t DirectoryVersion(world::Db& db) {
    return db.QueryInt("SELECT version FROM ab_directory_version WHERE id = 1").value_or(0);
}

// Anything but a distribution list is a mail user here, custom recipients included; DisplayTypeOf
// is what tells those apart.
ULONG ObjectTypeOf(const directory::Recipient& recipient) {
    return recipient.objectClass == directory::kClassDistributionList ? MAPI_DISTLIST
                                                                      : MAPI_MAILUSER;
}

ULONG DisplayTypeOf(const directory::Recipient& recipient) {
    if (recipient.objectClass == directory::kClassDistributionList)
        return DT_DISTLIST;
    if (recipient.objectClass == directory::kClassCustomRecipient)
        return DT_REMOTE_MAILUSER;
    return DT_MAILUSER;
}

// Tries the narrowest reading first: an "EX:" address, then a bare distinguished name, then
// display names. Both distinguished-name forms give at most one recipient, and only the last step
// uses the limit.
std::vector<directory::Recipient> ResolveRecipients(world::Db& db, std::string_view name,
                                                    std::size_t limit) {
    std::vector<directory::Recipient> found;
    // An empty name would otherwise count as the beginning of every display name.
    if (name.empty() || limit == 0)
        return found;
    // The name must be longer than the prefix, so a bare "EX:" is looked up as a display name. For
    // "EX:/o=Site/cn=ann" the part from the slash on is the distinguished name.
    if (name.size() > kExPrefix.size() &&
        world::EqualsNoCase(name.substr(0, kExPrefix.size()), kExPrefix)) {
        if (auto recipient = directory::FindRecipient(db, name.substr(kExPrefix.size())))
            found.push_back(std::move(*recipient));
        // Returns even when nothing was found: an explicit address never falls back to display
        // names.
        return found;
    }
    // A leading slash is only a hint. If no recipient has that distinguished name, the text goes
    // on to the display name search.
    if (name.front() == '/') {
        if (auto recipient = directory::FindRecipient(db, name)) {
            found.push_back(std::move(*recipient));
            return found;
        }
    }
    // Names equal to the one asked for sort before every longer name that begins with it.
    found = directory::FindRecipientsByDisplayName(db, name, limit);
    // Finds where the exact matches at the front end. This relies on the order described above: a
    // longer name sorted among the equal ones would cut the list short.
    auto firstLonger = std::find_if(found.begin(), found.end(), [&](const auto& recipient) {
        return !world::EqualsNoCase(recipient.displayName, name);
    });
    // With "Ann" and "Anna" found for "Ann", the first longer name is at index 1 and "Anna" is
    // erased. For "An" it is at index 0, so there is no exact match and both stay. If all are
    // exact, the range to erase is empty.
    if (firstLonger != found.begin())
        found.erase(firstLonger, found.end());
    return found;
}

std::vector<Property> RecipientProperties(world::Db& db, const directory::Recipient& recipient,
                                          std::span<const ULONG> tags) {
    std::vector<Property> properties;
    // Every property passes through this filter, so the code below can offer all it has without
    // looking at the tags.
    auto add = [&](Property property) {
        if (Wanted(tags, property.tag))
            properties.push_back(std::move(property));
    };
    add(Property::Long(PR_OBJECT_TYPE, static_cast<LONG>(ObjectTypeOf(recipient))));
    add(Property::Binary(PR_ENTRYID, DirectoryEntryId(recipient.dn)));
    if (!recipient.displayName.empty())
        add(Property::String(PR_DISPLAY_NAME, recipient.displayName));
    // A recipient without an address (a list kept without one) has neither property.
    if (!recipient.address.empty()) {
        add(Property::String(PR_ADDRTYPE, recipient.addressType));
        add(Property::String(PR_EMAIL_ADDRESS, recipient.address));
    }
    add(Property::Long(PR_DISPLAY_TYPE, static_cast<LONG>(DisplayTypeOf(recipient))));
    if (NeedsAttributes(tags)) {
        // If the object cannot be found, the properties taken from the recipient itself are still
        // returned.
        if (auto object = directory::FindObject(db, recipient.dn))
            for (const directory::Attribute& attribute : directory::ReadAttributes(db, *object))
                if (auto property = AttributeProperty(attribute))
                    add(std::move(*property));
    }
    // The attributes arrive in the directory's order, not by identifier. A stable sort keeps
    // properties with equal identifiers in the order they were added.
    std::stable_sort(properties.begin(), properties.end(),
                     [](const Property& a, const Property& b) { return a.Id() < b.Id(); });
    return properties;
}

}  // namespace vl::mapi

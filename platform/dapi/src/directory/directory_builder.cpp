// The organization's directory objects as the world builder and tests create them.
#include "directory/directory_builder.h"

#include "directory/attribute_schema.h"
#include "directory/directory_error.h"
#include "directory/directory_store.h"
#include "directory/distinguished_name.h"
#include "directory/object_classes.h"

#include <world/world.h>

namespace vl::directory {

namespace {

// Builds a directory tree of sites, servers and recipients, either inside a caller's transaction
// through the free functions or step by step through DirectoryBuilder. The builder's adding and
// setting methods each open a write transaction on the current world, call the matching function
// and return the builder for chaining. Sites and their containers go through EnsureObject and may
// exist already, while servers and recipients go straight to CreateObject. AddServer adds its site
// itself; the recipient functions do not.
DirectoryObject EnsureObject(Db& db, const std::string& dn, std::string_view objectClass) {
    if (auto existing = FindObject(db, dn))
        return *existing;
    return CreateObject(db, dn, objectClass);
}

// Empty text leaves the attribute untouched, so callers can pass optional fields without testing
// them. It therefore cannot be used to store an empty string.
void SetText(Db& db, const DirectoryObject& object, std::string_view name, std::string_view text) {
    if (text.empty())
        return;
    const AttributeDefinition* attribute = ResolveAttribute(db, object, name);
    if (!attribute)
        throw DirectoryError(kUnknownAttribute, {std::string(name)});
    WriteValues(db, object, *attribute, {ValueFromText(*attribute, name, text)});
}

// The DN is the alias resolved below the site's recipients container. Without a display name the
// alias is shown instead.
DirectoryObject CreateRecipient(Db& db, std::string_view organization, std::string_view site,
                                std::string_view alias, std::string_view objectClass,
                                std::string_view displayName) {
    std::string container = RecipientsDn(SiteDn(organization, site));
    DirectoryObject object = CreateObject(db, ResolveDn(container, alias), objectClass);
    SetText(db, object, kAttrDisplayName, displayName.empty() ? alias : displayName);
    return object;
}

}  // namespace

// Parents are created before what lies below them. Repeating the call adds just what is absent:
// existing objects are taken as they are, without a check of their class.
std::string AddSite(Db& db, std::string_view organization, std::string_view site) {
    EnsureObject(db, OrganizationDn(organization), kClassOrganization);
    std::string siteDn = SiteDn(organization, site);
    EnsureObject(db, siteDn, kClassSite);
    EnsureObject(db, ConfigurationDn(siteDn), kClassContainer);
    EnsureObject(db, ServersDn(siteDn), kClassContainer);
    EnsureObject(db, AddInsDn(siteDn), kClassContainer);
    EnsureObject(db, RecipientsDn(siteDn), kClassContainer);
    EnsureObject(db, SchemaDn(siteDn), kClassSchema);
    for (int n = 1; n <= kCustomAttributeCount; ++n) {
        std::string entryDn = CustomAttributeEntryDn(siteDn, n);
        // An existing entry keeps its display name. AddServer runs AddSite again, and resetting
        // the default here would undo an earlier RenameCustomAttribute.
        if (FindObject(db, entryDn))
            continue;
        DirectoryObject entry = CreateObject(db, entryDn, kClassAttributeSchema);
        SetText(db, entry, kAttrAdminDisplayName, DefaultCustomAttributeName(n));
    }
    return siteDn;
}

// The server gets its private store in the same step, at the DN that AddMailbox derives for
// kAttrHomeStore.
std::string AddServer(Db& db, std::string_view organization, std::string_view site,
                      std::string_view server) {
    std::string siteDn = AddSite(db, organization, site);
    std::string serverDn = ServerDn(siteDn, server);
    CreateObject(db, serverDn, kClassServer);
    CreateObject(db, PrivateStoreDn(serverDn), kClassPrivateStore);
    return serverDn;
}

std::string AddMailbox(Db& db, std::string_view organization, const MailboxSpec& spec) {
    DirectoryObject mailbox =
        CreateRecipient(db, organization, spec.site, spec.alias, kClassMailbox, spec.displayName);
    SetText(db, mailbox, kAttrGivenName, spec.givenName);
    SetText(db, mailbox, kAttrSurname, spec.surname);
    // The server is taken to be in the mailbox's own site. Home server and store are set together
    // from one DN, or both are left out.
    if (!spec.server.empty()) {
        std::string serverDn = ServerDn(SiteDn(organization, spec.site), spec.server);
        SetText(db, mailbox, kAttrHomeServer, serverDn);
        SetText(db, mailbox, kAttrHomeStore, PrivateStoreDn(serverDn));
    }
    SetText(db, mailbox, kAttrNtAccount, spec.ntAccount);
    SetText(db, mailbox, kAttrManager, spec.managerDn);
    for (const auto& [name, text] : spec.attributes)
        SetText(db, mailbox, name, text);
    // Custom values are addressed by number, so they reach the right attribute whatever it is
    // currently called; element 0 holds number 1.
    for (int n = 1; n <= kCustomAttributeCount; ++n) {
        const std::string& text = spec.customAttributes[static_cast<std::size_t>(n - 1)];
        if (!text.empty())
            WriteValues(db, mailbox, CustomAttribute(n), {text});
    }
    return mailbox.dn;
}

std::string AddCustomRecipient(Db& db, std::string_view organization,
                               const CustomRecipientSpec& spec) {
    DirectoryObject recipient = CreateRecipient(db, organization, spec.site, spec.alias,
                                                kClassCustomRecipient, spec.displayName);
    SetText(db, recipient, kAttrEmailAddress, spec.emailAddress);
    return recipient.dn;
}

std::string AddDistributionList(Db& db, std::string_view organization,
                                const DistributionListSpec& spec) {
    DirectoryObject list = CreateRecipient(db, organization, spec.site, spec.alias,
                                           kClassDistributionList, spec.displayName);
    std::vector<Value> members(spec.memberDns.begin(), spec.memberDns.end());
    WriteValues(db, list, *FindStandardAttribute(kAttrMembers), std::move(members));
    // Writes an explicit empty text. SetText would skip it, so WriteValues is called directly.
    if (!spec.hasEmailAddress)
        WriteValues(db, list, *FindStandardAttribute(kAttrEmailAddress), {std::string()});
    return list.dn;
}

// A custom attribute's name is the admin display name of its schema entry below the site, so a
// rename changes that site's entry alone. n is checked first because the entry's DN is built from
// it.
void RenameCustomAttribute(Db& db, std::string_view siteDn, int n, std::string_view name) {
    if (n < 1 || n > kCustomAttributeCount)
        throw DirectoryError(kInvalidParameter, {"RenameCustomAttribute", std::to_string(n)});
    DirectoryObject entry = GetObject(db, CustomAttributeEntryDn(siteDn, n));
    WriteValues(db, entry, *FindStandardAttribute(kAttrAdminDisplayName), {std::string(name)});
}

// OR REPLACE drops a row that conflicts on a unique key instead of failing. The server name is
// stored as given, without looking it up.
void SetLocalServer(Db& db, std::string_view machine, std::string_view server) {
    db.Run("INSERT OR REPLACE INTO dir_local_servers (machine, server) VALUES (?, ?)", machine,
           server);
}

// The tables are set up here, so they exist before the first method opens its transaction.
DirectoryBuilder::DirectoryBuilder(std::string organization)
    : m_organization(std::move(organization)) {
    DirectorySchema().Ensure();
}

// The qualified call is needed because the method hides the free function of the same name.
std::string DirectoryBuilder::SiteDn(std::string_view site) const {
    return vl::directory::SiteDn(m_organization, site);
}

DirectoryBuilder& DirectoryBuilder::Site(std::string_view site) {
    vl::world::World::Current().Write([&](Db& db) { AddSite(db, m_organization, site); });
    return *this;
}

DirectoryBuilder& DirectoryBuilder::Server(std::string_view site, std::string_view server) {
    vl::world::World::Current().Write([&](Db& db) { AddServer(db, m_organization, site, server); });
    return *this;
}

DirectoryBuilder& DirectoryBuilder::Mailbox(const MailboxSpec& spec) {
    vl::world::World::Current().Write([&](Db& db) { AddMailbox(db, m_organization, spec); });
    return *this;
}

DirectoryBuilder& DirectoryBuilder::CustomRecipient(const CustomRecipientSpec& spec) {
    vl::world::World::Current().Write(
        [&](Db& db) { AddCustomRecipient(db, m_organization, spec); });
    return *this;
}

DirectoryBuilder& DirectoryBuilder::DistributionList(const DistributionListSpec& spec) {
    vl::world::World::Current().Write(
        [&](Db& db) { AddDistributionList(db, m_organization, spec); });
    return *this;
}

// SiteDn here is the member, which adds the organization, while the qualified name picks the free
// function that does the work.
DirectoryBuilder& DirectoryBuilder::RenameCustomAttribute(std::string_view site, int n,
                                                          std::string_view name) {
    vl::world::World::Current().Write(
        [&](Db& db) { vl::directory::RenameCustomAttribute(db, SiteDn(site), n, name); });
    return *this;
}

DirectoryBuilder& DirectoryBuilder::LocalServer(std::string_view machine, std::string_view server) {
    vl::world::World::Current().Write([&](Db& db) { SetLocalServer(db, machine, server); });
    return *this;
}

}  // namespace vl::directory

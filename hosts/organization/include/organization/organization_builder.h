// Builds a whole organization in a world: the machines of the network (world), the Exchange
// directory (sites, servers, mailboxes) and the system files each machine carries.
#pragma once

#include <directory/directory_builder.h>
#include <world/builder.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vl::organization {

class OrganizationBuilder {
public:
    // Creates the world at folder (made current) for the organization.
    OrganizationBuilder(const std::filesystem::path& folder, std::string organization = "Acme");

    OrganizationBuilder& Site(const std::string& site);
    // An Exchange server: an NT machine with messaging, its ADD-INS share and its directory
    // object, and the directory API's message library in its system folder.
    OrganizationBuilder& Server(const std::string& name, const std::string& site);
    // The account the Exchange services of servers added later run as.
    OrganizationBuilder& ServiceAccount(const std::string& qualifiedAccount);
    // An administration workstation has the directory API's library too, and knows the
    // directory server it asks when a program names none: the given one, or else the first
    // server this builder added.
    OrganizationBuilder& AdminWorkstation(const std::string& name,
                                          const std::string& directoryServer = {});
    // A workstation has the mail client's extensions key, and each account its shell folders
    // ("AppData", "Local AppData") there.
    OrganizationBuilder& Workstation(const std::string& name,
                                     world::Platform platform = world::Platform::NT);
    OrganizationBuilder& Account(const world::UserAccount& account);
    OrganizationBuilder& Mailbox(const directory::MailboxSpec& spec);
    OrganizationBuilder& CustomRecipient(const directory::CustomRecipientSpec& spec);

    world::WorldBuilder& World() { return m_world; }
    directory::DirectoryBuilder& Directory() { return m_directory; }
    const std::string& Organization() const { return m_directory.Organization(); }
    // The DN of a recipient of the site: "/o=Acme/ou=East/cn=Recipients/cn=jdoe".
    std::string RecipientDn(const std::string& site, const std::string& alias) const;

private:
    world::WorldBuilder m_world;
    directory::DirectoryBuilder m_directory;
    std::string m_serviceAccount = "ACME\\ExchSvc";
    std::string m_firstServer;
    std::vector<std::string> m_workstations;
    std::vector<std::string> m_accounts;
};

// Where the build left the directory API's message library (dapi.dll).
std::filesystem::path DapiLibraryFile();

}  // namespace vl::organization

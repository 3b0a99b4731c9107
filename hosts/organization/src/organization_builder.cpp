/*
 * Builds a test's organization step by step, writing most steps both to the world (machines,
 * accounts) and to the directory (sites, servers, mailboxes) so that the two agree. Each step
 * returns the builder, so calls can be chained. Some steps leave state for later ones: the first
 * server's name, the service account, and the lists of workstations and accounts. The service
 * account therefore has to be named before the servers whose services use it, while workstations
 * and accounts may come in either order.
 */
#include "organization/organization_builder.h"

#include <win32/registry.h>
#include <win32/service.h>
#include <world/machines.h>
#include <world/paths.h>
#include <world/world.h>

namespace vl::organization {

namespace {

// An unknown machine, or a system folder with no host path, is passed over silently. A copy that
// fails throws, because copy_file is called without an error code. A DAPI.DLL already in the
// folder is replaced.
void PlaceDapiLibrary(const std::string& machineName) {
    world::World::Current().Read([&](world::Db& db) {
        auto machine = world::FindMachine(db, machineName);
        if (!machine)
            return;
        auto system = world::HostPathOnMachine(db, machine->name, machine->systemDir);
        if (system)
            std::filesystem::copy_file(DapiLibraryFile(), *system / "DAPI.DLL",
                                       std::filesystem::copy_options::overwrite_existing);
    });
}

// The user folders of an account on a workstation, as its profile's shell folders name them.
void PlaceShellFolders(const std::string& machineName, const std::string& qualifiedAccount,
                       const std::string& accountName) {
    // A machine that cannot be found falls back to C:\WINNT, so the profile path below is never
    // left without a Windows folder.
    std::string windows = world::World::Current().Read([&](world::Db& db) {
        auto machine = world::FindMachine(db, machineName);
        return machine ? machine->windowsDir : std::string("C:\\WINNT");
    });
    std::string profile = windows + "\\Profiles\\" + accountName;
    const char* key = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
    // The values go to HKCU as the given account, so accounts on one machine keep separate sets.
    // For jdoe under C:\WINNT, AppData becomes C:\WINNT\Profiles\jdoe\Application Data. Only the
    // registry is written here; the folders themselves are not created.
    for (const auto& [name, folder] :
         {std::pair{"AppData", profile + "\\Application Data"},
          std::pair{"Local AppData", profile + "\\Local Settings\\Application Data"}})
        win32::WriteRegistryValue(machineName, key, name, REG_SZ, win32::RegistryString(folder),
                                  qualifiedAccount);
}

}  // namespace

std::filesystem::path DapiLibraryFile() {
    return VL_DAPI_LIBRARY;
}

// The directory takes the name first and the move into the world comes last, because the string's
// content can't be relied on after the move.
OrganizationBuilder::OrganizationBuilder(const std::filesystem::path& folder,
                                         std::string organization)
    : m_world(folder), m_directory(organization) {
    m_world.Organization(std::move(organization));
}

OrganizationBuilder& OrganizationBuilder::Site(const std::string& site) {
    m_world.Site(site);
    m_directory.Site(site);
    return *this;
}

OrganizationBuilder& OrganizationBuilder::Server(const std::string& name, const std::string& site) {
    m_world.Server(name, site);
    m_directory.Server(site, name);
    // The first server is kept as the directory server for administration workstations that name
    // none; later servers don't change it.
    if (m_firstServer.empty())
        m_firstServer = name;
    PlaceDapiLibrary(name);
    // The Exchange services every server runs; services of the product depend on them.
    for (const auto& [service, display] :
         {std::pair{"MSExchangeDS", "Microsoft Exchange Directory"},
          std::pair{"MSExchangeIS", "Microsoft Exchange Information Store"},
          std::pair{"MSExchangeMTA", "Microsoft Exchange Message Transfer Agent"}})
        win32::AddSystemService(name, service, display, m_serviceAccount, true);
    return *this;
}

// Server reads this value at the moment it runs, so servers added earlier keep the account their
// services were given then.
OrganizationBuilder& OrganizationBuilder::ServiceAccount(const std::string& qualifiedAccount) {
    m_serviceAccount = qualifiedAccount;
    return *this;
}

OrganizationBuilder& OrganizationBuilder::AdminWorkstation(const std::string& name,
                                                           const std::string& directoryServer) {
    m_world.Workstation(name, world::Platform::NT, true);
    PlaceDapiLibrary(name);
    // With no server named here and none added yet, the workstation gets no directory server entry
    // at all.
    std::string server = directoryServer.empty() ? m_firstServer : directoryServer;
    if (!server.empty())
        m_directory.LocalServer(name, server);
    return *this;
}

OrganizationBuilder& OrganizationBuilder::Workstation(const std::string& name,
                                                      world::Platform platform) {
    m_world.Workstation(name, platform, true);
    win32::CreateRegistryKey(name, "HKLM\\Software\\Microsoft\\Exchange\\Client\\Extensions");
    // Covers the accounts added so far, and Account does the same for the workstations added so
    // far. Whichever of a pair comes second writes its shell folders. Administration workstations
    // are not in m_workstations, so Account writes none for them.
    for (const std::string& account : m_accounts)
        PlaceShellFolders(name, m_world.DomainName() + "\\" + account, account);
    m_workstations.push_back(name);
    return *this;
}

OrganizationBuilder& OrganizationBuilder::Account(const world::UserAccount& account) {
    m_world.Account(account);
    for (const std::string& workstation : m_workstations)
        PlaceShellFolders(workstation, m_world.DomainName() + "\\" + account.name, account.name);
    m_accounts.push_back(account.name);
    return *this;
}

OrganizationBuilder& OrganizationBuilder::Mailbox(const directory::MailboxSpec& spec) {
    m_directory.Mailbox(spec);
    return *this;
}

OrganizationBuilder& OrganizationBuilder::CustomRecipient(
    const directory::CustomRecipientSpec& spec) {
    m_directory.CustomRecipient(spec);
    return *this;
}

// Joins strings only, without checking that the recipient exists. The alias Administrator gives
// the site's DN followed by /cn=Recipients/cn=Administrator.
std::string OrganizationBuilder::RecipientDn(const std::string& site,
                                             const std::string& alias) const {
    return m_directory.SiteDn(site) + "/cn=Recipients/cn=" + alias;
}

}  // namespace vl::organization

// The machines of the world's network, their shares and the NT accounts.
#pragma once

#include "world/database.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vl::world {

enum class Platform { NT, Win95 };

struct Machine {
    std::string name;  // upper case, as NetBIOS names are
    Platform platform = Platform::NT;
    std::string windowsDir = "C:\\WINNT";
    std::string systemDir = "C:\\WINNT\\system32";
    std::string drives = "C";  // drive letters present
    std::string domain = "ACME";
    bool messaging = false;      // the messaging system is installed
    std::string defaultAccount;  // "DOMAIN\\name" a process runs as when none is named
    std::string site;            // the Exchange site of a server, empty elsewhere
};

struct Site {
    std::string name;
    std::string organization;
};

struct Share {
    std::string machine;
    std::string name;
    std::string path;  // local path on the machine, "C:\\exchsrvr\\ADD-INS"
};

struct Account {
    std::string domain;
    std::string name;
    std::string fullName;
    std::string Qualified() const { return domain + "\\" + name; }
};

// Adds a machine and creates its drive folders.
void AddMachine(Db& db, const Machine& machine);
std::optional<Machine> FindMachine(Db& db, std::string_view name);
std::vector<Machine> ListMachines(Db& db);
std::filesystem::path MachineFolder(std::string_view machine);
std::filesystem::path DriveFolder(std::string_view machine, char drive);

void AddSite(Db& db, const Site& site);
std::vector<Site> ListSites(Db& db);

// Adds a share and creates the folder it maps to.
void AddShare(Db& db, const Share& share);
std::optional<Share> FindShare(Db& db, std::string_view machine, std::string_view name);
std::vector<Share> ListShares(Db& db);

// Passwords are kept only as salted, stretched hashes.
void AddAccount(Db& db, const Account& account, std::string_view password);
void SetAccountPassword(Db& db, std::string_view domain, std::string_view name,
                        std::string_view password);
std::optional<Account> FindAccount(Db& db, std::string_view domain, std::string_view name);
// Accepts "DOMAIN\\name" or a bare name in the given default domain.
std::optional<Account> FindQualifiedAccount(Db& db, std::string_view qualified,
                                            std::string_view defaultDomain);
bool CheckPassword(Db& db, std::string_view domain, std::string_view name,
                   std::string_view password);
std::vector<Account> ListAccounts(Db& db);

// A world setting stored with the world (default machine, organization name, ...).
void SetMeta(Db& db, std::string_view key, std::string_view value);
std::optional<std::string> GetMeta(Db& db, std::string_view key);

}  // namespace vl::world

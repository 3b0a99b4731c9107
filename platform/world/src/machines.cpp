// Machines, shares, accounts and world settings.
#include "world/machines.h"

#include "sha256.h"
#include "world/paths.h"
#include "world/text.h"
#include "world/world.h"

#include <fstream>

namespace vl::world {

namespace {

// Keeps machines, sites, shares, accounts and settings in the world's database, and creates the
// host folders that machines and shares stand for. Machine and domain names are case-folded both
// when stored and when looked up, so a row written around these functions may not be found.
// Folders are made right after the row is inserted and are not part of the transaction: a rollback
// removes the row but leaves the folder. Passwords are kept only as a salt and a repeated SHA-256
// digest.
constexpr int kHashRounds = 20000;

// Columns are read by position, so the order here must follow kMachineColumns.
Machine ReadMachine(const Statement& row) {
    Machine machine;
    machine.name = row.Text(0);
    // Anything but "95" reads as NT.
    machine.platform = row.Text(1) == "95" ? Platform::Win95 : Platform::NT;
    machine.windowsDir = row.Text(2);
    machine.systemDir = row.Text(3);
    machine.drives = row.Text(4);
    machine.domain = row.Text(5);
    machine.messaging = row.Int(6) != 0;
    machine.defaultAccount = row.Text(7);
    machine.site = row.Text(8);
    return machine;
}

// An empty default account or site is stored as null by AddMachine; coalesce turns it back into
// the empty string that callers such as CurrentAccount test for.
constexpr std::string_view kMachineColumns =
    "name, platform, windows_dir, system_dir, drives, domain, messaging,"
    " coalesce(default_account, ''), coalesce(site, '')";

Blob RandomSalt() {
    Blob salt(16);
    std::ifstream random("/dev/urandom", std::ios::binary);
    random.read(reinterpret_cast<char*>(salt.data()), static_cast<std::streamsize>(salt.size()));
    // A read of fewer than 16 bytes also sets the failure state, so a partly filled salt is not
    // used.
    if (!random)
        throw WorldError("cannot read random bytes for a password salt");
    return salt;
}

// The first digest covers the salt and then the password, each later one the previous digest and
// then the salt. Changing this order or the number of rounds makes every stored hash stop
// matching.
Blob HashPassword(const Blob& salt, std::string_view password) {
    Blob input(salt);
    input.insert(input.end(), password.begin(), password.end());
    auto digest = Sha256(input);
    // Starts at 1 because the digest above is the first round, which makes 20000 in all.
    for (int round = 1; round < kHashRounds; ++round) {
        Blob next(digest.begin(), digest.end());
        next.insert(next.end(), salt.begin(), salt.end());
        digest = Sha256(next);
    }
    return Blob(digest.begin(), digest.end());
}

}  // namespace

// The folder lies under the current world, whatever database the caller holds, so AddMachine and
// AddShare need a database of that same world. Folding the name makes every spelling of a machine
// lead to one folder.
std::filesystem::path MachineFolder(std::string_view machine) {
    return World::Current().MachinesFolder() / FoldCase(machine);
}

std::filesystem::path DriveFolder(std::string_view machine, char drive) {
    return MachineFolder(machine) / std::string(1, static_cast<char>(std::toupper(drive)));
}

void AddMachine(Db& db, const Machine& machine) {
    std::string name = FoldCase(machine.name);
    db.Run(
        "INSERT INTO machines (name, platform, windows_dir, system_dir, drives, domain,"
        " messaging, default_account, site) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
        name, machine.platform == Platform::Win95 ? "95" : "NT", machine.windowsDir,
        machine.systemDir, FoldCase(machine.drives), FoldCase(machine.domain), machine.messaging,
        machine.defaultAccount.empty() ? std::optional<std::string>()
                                       : std::optional<std::string>(machine.defaultAccount),
        machine.site.empty() ? std::optional<std::string>()
                             : std::optional<std::string>(machine.site));
    // Each character is one drive: "CD" creates two folders, C and D.
    for (char drive : FoldCase(machine.drives))
        std::filesystem::create_directories(DriveFolder(name, drive));
    // This has to follow the insert, since HostPathOnMachine looks the machine up in the database
    // and checks its drives. A directory on a drive the machine lacks gets no folder and raises no
    // error.
    for (const std::string& folder : {machine.windowsDir, machine.systemDir}) {
        auto host = HostPathOnMachine(db, name, folder);
        if (host)
            std::filesystem::create_directories(*host);
    }
}

std::optional<Machine> FindMachine(Db& db, std::string_view name) {
    auto row = db.Query("SELECT " + std::string(kMachineColumns) + " FROM machines WHERE name = ?",
                        FoldCase(name));
    if (!row.Step())
        return std::nullopt;
    return ReadMachine(row);
}

std::vector<Machine> ListMachines(Db& db) {
    std::vector<Machine> machines;
    auto row = db.Query("SELECT " + std::string(kMachineColumns) + " FROM machines ORDER BY name");
    while (row.Step())
        machines.push_back(ReadMachine(row));
    return machines;
}

void AddSite(Db& db, const Site& site) {
    db.Run("INSERT INTO sites (name, organization) VALUES (?, ?)", site.name, site.organization);
}

std::vector<Site> ListSites(Db& db) {
    std::vector<Site> sites;
    auto row = db.Query("SELECT name, organization FROM sites ORDER BY name");
    while (row.Step())
        sites.push_back(Site{row.Text(0), row.Text(1)});
    return sites;
}

void AddShare(Db& db, const Share& share) {
    db.Run("INSERT INTO shares (machine, name, path) VALUES (?, ?, ?)", FoldCase(share.machine),
           share.name, share.path);
    // A path that is not on one of the machine's drives, such as a network path, keeps its row but
    // gets no folder.
    if (auto host = HostPathOnMachine(db, share.machine, share.path))
        std::filesystem::create_directories(*host);
}

std::optional<Share> FindShare(Db& db, std::string_view machine, std::string_view name) {
    auto row = db.Query("SELECT machine, name, path FROM shares WHERE machine = ? AND name = ?",
                        FoldCase(machine), FoldCase(name));
    if (!row.Step())
        return std::nullopt;
    return Share{row.Text(0), row.Text(1), row.Text(2)};
}

std::vector<Share> ListShares(Db& db) {
    std::vector<Share> shares;
    auto row = db.Query("SELECT machine, name, path FROM shares ORDER BY machine, name");
    while (row.Step())
        shares.push_back(Share{row.Text(0), row.Text(1), row.Text(2)});
    return shares;
}

void AddAccount(Db& db, const Account& account, std::string_view password) {
    // A fresh salt for each account gives equal passwords different hashes.
    Blob salt = RandomSalt();
    db.Run(
        "INSERT INTO accounts (domain, name, full_name, salt, password_hash)"
        " VALUES (?, ?, ?, ?, ?)",
        FoldCase(account.domain), account.name, account.fullName, salt,
        HashPassword(salt, password));
}

void SetAccountPassword(Db& db, std::string_view domain, std::string_view name,
                        std::string_view password) {
    Blob salt = RandomSalt();
    // Salt and hash change in one statement, as either is useless with the other's old value. An
    // unknown account matches no row, so nothing changes.
    db.Run("UPDATE accounts SET salt = ?, password_hash = ? WHERE domain = ? AND name = ?", salt,
           HashPassword(salt, password), FoldCase(domain), name);
}

std::optional<Account> FindAccount(Db& db, std::string_view domain, std::string_view name) {
    auto row =
        db.Query("SELECT domain, name, full_name FROM accounts WHERE domain = ? AND name = ?",
                 FoldCase(domain), name);
    if (!row.Step())
        return std::nullopt;
    return Account{row.Text(0), row.Text(1), row.Text(2)};
}

std::optional<Account> FindQualifiedAccount(Db& db, std::string_view qualified,
                                            std::string_view defaultDomain) {
    auto slash = qualified.find('\\');
    // Without a backslash the whole text is the name and the default domain applies.
    if (slash == std::string_view::npos)
        return FindAccount(db, defaultDomain, qualified);
    // Splits at the first backslash: "SALES\ann" looks for ann in SALES. A leading backslash gives
    // an empty domain, not the default one.
    return FindAccount(db, qualified.substr(0, slash), qualified.substr(slash + 1));
}

bool CheckPassword(Db& db, std::string_view domain, std::string_view name,
                   std::string_view password) {
    auto row = db.Query("SELECT salt, password_hash FROM accounts WHERE domain = ? AND name = ?",
                        FoldCase(domain), name);
    // An unknown account gives the same answer as a wrong password, so callers that must tell them
    // apart need FindAccount.
    if (!row.Step())
        return false;
    // The hash cannot be turned back, so the given password is hashed with the stored salt and the
    // results are compared.
    return HashPassword(row.Bytes(0), password) == row.Bytes(1);
}

std::vector<Account> ListAccounts(Db& db) {
    std::vector<Account> accounts;
    auto row = db.Query("SELECT domain, name, full_name FROM accounts ORDER BY domain, name");
    while (row.Step())
        accounts.push_back(Account{row.Text(0), row.Text(1), row.Text(2)});
    return accounts;
}

// Setting a key again replaces its value. The conflict clause relies on key being unique in the
// table.
void SetMeta(Db& db, std::string_view key, std::string_view value) {
    db.Run(
        "INSERT INTO world_meta (key, value) VALUES (?, ?)"
        " ON CONFLICT(key) DO UPDATE SET value = excluded.value",
        key, value);
}

// A missing key gives nothing, while a stored empty value gives an empty string; CurrentMachine
// would accept the latter as a name.
std::optional<std::string> GetMeta(Db& db, std::string_view key) {
    auto row = db.Query("SELECT value FROM world_meta WHERE key = ?", key);
    if (!row.Step())
        return std::nullopt;
    return row.Text(0);
}

}  // namespace vl::world

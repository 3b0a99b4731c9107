// World builders for vlworld and the tests.
#include "world/builder.h"

#include "world/paths.h"
#include "world/schema.h"
#include "world/text.h"
#include "world/world.h"

#include <cstdlib>
#include <fstream>
#include <random>

namespace vl::world {

namespace {

// Builds a world step by step: the constructor creates the folder, makes it this process's current
// world and applies the core schema, and the calls after it each write in a transaction of their
// own and return the builder for chaining. Organization and domain are held in the builder as well
// as in the world, and rows copy the value held when they are added. So Organization belongs
// before Site, and Domain before Server, Workstation and Account; rows already written keep the
// old value.
std::filesystem::path MakeTemporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vlworld-XXXXXX").string();
    // mkdtemp replaces the X's in place, so afterwards pattern holds the name of the folder it
    // made.
    if (!mkdtemp(pattern.data()))
        throw WorldError("cannot create a temporary world folder");
    return pattern;
}

// The messaging system's libraries exist only where it is installed.
void PlaceSystemLibraries(Db& db, const Machine& machine) {
    auto system = HostPathOnMachine(db, machine.name, machine.systemDir);
    if (!system)
        return;
    std::filesystem::create_directories(*system);
    std::vector<std::string> libraries = {"KERNEL32.DLL", "USER32.DLL", "ADVAPI32.DLL"};
    // An NT server ends up with five libraries, a Win95 workstation without messaging with three.
    if (machine.platform == Platform::NT)
        libraries.push_back("PSAPI.DLL");
    if (machine.messaging)
        libraries.insert(libraries.end(), {"MAPI32.DLL"});
    for (const auto& library : libraries)
        std::ofstream(*system / library) << "system library of the world\n";
}

}  // namespace

WorldBuilder::WorldBuilder(const std::filesystem::path& folder) {
    World::Create(folder);
    World::SetCurrent(folder);
    // Ensure works on the current world, so it follows SetCurrent, and SetMeta needs the tables it
    // creates.
    CoreSchema().Ensure();
    World::Current().Write([&](Db& db) {
        SetMeta(db, "organization", m_organization);
        SetMeta(db, "domain", m_domain);
    });
}

WorldBuilder& WorldBuilder::Organization(std::string name) {
    m_organization = std::move(name);
    World::Current().Write([&](Db& db) { SetMeta(db, "organization", m_organization); });
    return *this;
}

WorldBuilder& WorldBuilder::Domain(std::string name) {
    m_domain = FoldCase(name);
    World::Current().Write([&](Db& db) { SetMeta(db, "domain", m_domain); });
    return *this;
}

WorldBuilder& WorldBuilder::Site(std::string name) {
    World::Current().Write([&](Db& db) { AddSite(db, {name, m_organization}); });
    return *this;
}

WorldBuilder& WorldBuilder::Server(std::string name, std::string site) {
    World::Current().Write([&](Db& db) {
        Machine machine;
        machine.name = FoldCase(name);
        machine.domain = m_domain;
        machine.messaging = true;
        machine.site = site;
        AddMachine(db, machine);
        AddShare(db, {machine.name, kAddInsShare, kAddInsPath});
        PlaceSystemLibraries(db, machine);
        // The first machine added becomes the default; later ones find the key set and leave it.
        if (!GetMeta(db, "default_machine"))
            SetMeta(db, "default_machine", machine.name);
    });
    return *this;
}

WorldBuilder& WorldBuilder::Workstation(std::string name, Platform platform, bool messaging) {
    World::Current().Write([&](Db& db) {
        Machine machine;
        machine.name = FoldCase(name);
        machine.platform = platform;
        machine.domain = m_domain;
        machine.messaging = messaging;
        // Replaces the NT folders before AddMachine stores them and PlaceSystemLibraries maps
        // systemDir to a host folder.
        if (platform == Platform::Win95) {
            machine.windowsDir = "C:\\WINDOWS";
            machine.systemDir = "C:\\WINDOWS\\SYSTEM";
        }
        AddMachine(db, machine);
        PlaceSystemLibraries(db, machine);
        if (!GetMeta(db, "default_machine"))
            SetMeta(db, "default_machine", machine.name);
    });
    return *this;
}

WorldBuilder& WorldBuilder::Account(const UserAccount& account) {
    World::Current().Write([&](Db& db) {
        AddAccount(db, {m_domain, account.name, account.fullName}, account.password);
    });
    return *this;
}

WorldBuilder& WorldBuilder::DefaultMachine(std::string name) {
    // Overwrites unconditionally; called before any machine is added, it also stops the first one
    // from becoming the default.
    World::Current().Write([&](Db& db) { SetMeta(db, "default_machine", FoldCase(name)); });
    return *this;
}

WorldBuilder& WorldBuilder::DefaultAccount(std::string machine, std::string qualifiedAccount) {
    World::Current().Write([&](Db& db) {
        // Updates an existing row only, so the machine must have been added before; otherwise
        // nothing changes.
        db.Run("UPDATE machines SET default_account = ? WHERE name = ?", qualifiedAccount,
               FoldCase(machine));
    });
    return *this;
}

TemporaryWorld::TemporaryWorld() : m_folder(MakeTemporaryFolder()), m_builder(m_folder / "world") {}

TemporaryWorld::~TemporaryWorld() {
    // With an error code, a failed removal is ignored instead of throwing out of the destructor,
    // which would end the process.
    std::error_code ec;
    std::filesystem::remove_all(m_folder, ec);
}

}  // namespace vl::world

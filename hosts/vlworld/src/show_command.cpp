// vlworld show: what the world holds, section by section.
#include "commands.h"

#include <directory/directory_store.h>
#include <directory/recipients.h>

#include "win32/eventlog.h"
#include "win32/registry.h"
#include "win32/service.h"
#include "world/faults.h"
#include "world/machines.h"
#include "world/paths.h"
#include "world/programs.h"
#include "world/schema.h"
#include "world/text.h"
#include "world/world.h"

#include <algorithm>
#include <functional>
#include <iostream>

namespace vl::vlworld {

namespace {

using world::Db;
using world::World;

// Ties the word typed on the command line to the function that prints that section. The functions
// share one signature, so those whose data is not tied to a machine take the filter and ignore it.
struct Section {
    const char* name;
    std::function<void(const std::optional<std::string>& machine)> print;
};

// Without a filter each machine is selected. With one, case does not matter, so ex1 finds EX1.
bool Selected(const std::optional<std::string>& wanted, const std::string& machine) {
    return !wanted || world::EqualsNoCase(*wanted, machine);
}

// The machine filter applies to machines and shares; the sites are listed in full, as they are
// printed by organization and not by machine.
void ShowMachines(const std::optional<std::string>& only) {
    World::Current().Read([&](Db& db) {
        std::cout << "Machines:\n";
        for (const auto& machine : world::ListMachines(db)) {
            if (!Selected(only, machine.name))
                continue;
            std::cout << "  " << machine.name << "  Windows "
                      << (machine.platform == world::Platform::NT ? "NT" : "95")
                      << (machine.messaging ? ", messaging" : "")
                      << (machine.site.empty() ? "" : ", Exchange server of site " + machine.site)
                      << "\n    Windows folder " << machine.windowsDir << ", system folder "
                      << machine.systemDir << ", drives " << machine.drives << "\n";
            if (!machine.defaultAccount.empty())
                std::cout << "    processes run as " << machine.defaultAccount
                          << " unless told otherwise\n";
        }
        std::cout << "Shares:\n";
        for (const auto& share : world::ListShares(db))
            if (Selected(only, share.machine))
                std::cout << "  \\\\" << share.machine << "\\" << share.name << " = " << share.path
                          << "\n";
        std::cout << "Sites:\n";
        for (const auto& site : world::ListSites(db))
            std::cout << "  " << site.name << " of organization " << site.organization << "\n";
    });
}

void ShowAccounts(const std::optional<std::string>&) {
    World::Current().Read([&](Db& db) {
        std::cout << "Accounts (passwords are kept only as salted hashes):\n";
        for (const auto& account : world::ListAccounts(db))
            std::cout << "  " << account.Qualified()
                      << (account.fullName.empty() ? "" : "  (" + account.fullName + ")") << "\n";
    });
}

// Takes the machine list out of the Read first and walks the host folders afterwards, so the slow
// part runs outside that call.
void ShowFiles(const std::optional<std::string>& only) {
    std::cout << "Files:\n";
    auto machines = World::Current().Read([](Db& db) { return world::ListMachines(db); });
    for (const auto& machine : machines) {
        if (!Selected(only, machine.name))
            continue;
        for (char drive : machine.drives) {
            // Each letter in the drives text is one drive with its own host folder: "CD" leads to
            // two walks.
            auto root = world::DriveFolder(machine.name, drive);
            std::error_code ec;
            std::vector<std::filesystem::path> files;
            // With an error code passed in, a drive folder that does not exist gives the end
            // iterator instead of an exception, so that drive simply prints nothing.
            for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
                 it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
                if (it->is_regular_file())
                    files.push_back(it->path());
            }
            // Directory iteration has no fixed order; sorting makes the output the same from one
            // run to the next.
            std::sort(files.begin(), files.end());
            for (const auto& file : files) {
                // A host file that maps to no Windows path is still listed, under its host path.
                auto windows = world::WindowsPathOfHost(file);
                std::cout << "  " << machine.name << "  "
                          << (windows ? windows->second : file.string()) << "  ("
                          << std::filesystem::file_size(file, ec) << " bytes)\n";
            }
        }
    }
}

void ShowPrograms(const std::optional<std::string>& only) {
    World::Current().Read([&](Db& db) {
        std::cout << "Running programs:\n";
        for (const auto& program : world::RunningPrograms(db))
            if (Selected(only, program.machine))
                std::cout << "  " << program.machine << "  " << program.program << "  as "
                          << program.account << "  (process " << program.pid << ")\n";
    });
}

void ShowFaults(const std::optional<std::string>&) {
    World::Current().Read([&](Db& db) {
        std::cout << "Fault rules:\n";
        auto rules = world::ListFaultRules(db);
        // Says so explicitly when there are no rules, so that an empty section is not taken for
        // missing output.
        if (rules.empty())
            std::cout << "  none\n";
        for (const auto& rule : rules)
            std::cout << "  " << world::DescribeFaultRule(rule) << "\n";
    });
}

// Collects the selected names and lets the Read end before returning. The registry, service and
// event sections then make their own win32 calls per machine outside it.
std::vector<std::string> MachineNames(const std::optional<std::string>& only) {
    std::vector<std::string> names;
    World::Current().Read([&](Db& db) {
        for (const auto& machine : world::ListMachines(db))
            if (Selected(only, machine.name))
                names.push_back(machine.name);
    });
    return names;
}

void ShowRegistry(const std::optional<std::string>& only) {
    std::cout << "Registry:\n";
    for (const auto& machine : MachineNames(only))
        for (const auto& key : win32::ListRegistry(machine)) {
            // A key that only holds subkeys is skipped. Its path still shows as part of the
            // subkeys that do have values.
            if (key.values.empty())
                continue;
            std::cout << "  " << machine << "  " << key.path << "\n";
            // The unnamed value of a key is stored under an empty name and shown as "(Default)",
            // the way Windows registry tools show it.
            for (const auto& value : key.values)
                std::cout << "      " << (value.name.empty() ? "(Default)" : value.name) << " = "
                          << win32::DescribeRegistryData(value.type, value.data) << "\n";
        }
}

void ShowServices(const std::optional<std::string>& only) {
    std::cout << "Services:\n";
    for (const auto& machine : MachineNames(only))
        for (const auto& service : win32::ListServices(machine))
            std::cout << "  " << machine << "  " << win32::DescribeService(service) << "\n";
}

void ShowEvents(const std::optional<std::string>& only) {
    std::cout << "Event logs:\n";
    // Only the low 16 bits of an event id are the number people know it by; the upper bits carry
    // severity and facility. An id of 0xC0000007 is printed as 7.
    for (const auto& machine : MachineNames(only))
        for (const auto& entry : win32::ReadEventLog(machine))
            std::cout << "  " << machine << "  #" << entry.record << " "
                      << win32::EventTypeName(entry.type) << " " << entry.source << " "
                      << (entry.eventId & 0xFFFF) << ": " << win32::FormatEventMessage(entry)
                      << "\n";
}

// ShowCommand prepares the core schema only, so the directory's own schema is ensured here, before
// the Read that queries its recipients.
void ShowDirectory(const std::optional<std::string>&) {
    directory::DirectorySchema().Ensure();
    World::Current().Read([&](Db& db) {
        std::cout << "Directory recipients:\n";
        for (const auto& recipient : directory::ListRecipients(db)) {
            std::cout << "  " << recipient.displayName << "  " << recipient.dn << "  ("
                      << recipient.objectClass;
            // For recipients of type EX the directory name already printed is enough. Others also
            // get type and address, for example SMTP, a colon and the address.
            if (recipient.addressType != "EX")
                std::cout << ", " << recipient.addressType << ":" << recipient.address;
            std::cout << ")\n";
        }
    });
}

// The table is built on the first call and kept. Its order is the order in which "all" prints the
// sections, and a new section becomes available by adding it here.
const std::vector<Section>& Sections() {
    static const std::vector<Section> sections = {
        {"machines", ShowMachines}, {"accounts", ShowAccounts},   {"files", ShowFiles},
        {"registry", ShowRegistry}, {"services", ShowServices},   {"events", ShowEvents},
        {"programs", ShowPrograms}, {"directory", ShowDirectory}, {"faults", ShowFaults},
    };
    return sections;
}

}  // namespace

// Prints the one section named, or the whole table in order when no name or "all" is given. The
// core schema is ensured first because the sections read from the world at once.
int ShowCommand(const Arguments& arguments) {
    arguments.AllowOnly({"machine"});
    std::string which = arguments.Positional().empty() ? "all" : arguments.Positional()[0];
    auto machine = arguments.Option("machine");
    world::CoreSchema().Ensure();
    bool found = false;
    for (const Section& section : Sections()) {
        // The name must match exactly, case included, unlike the machine filter. "all" is taken by
        // this test, so it cannot serve as the name of a single section.
        if (which != "all" && which != section.name)
            continue;
        found = true;
        section.print(machine);
    }
    // Reached with found still false only for an unknown name, as "all" matches each entry.
    // Nothing has been printed by then.
    if (!found)
        throw UsageError("There is no section \"" + which + "\" to show.");
    return 0;
}

}  // namespace vl::vlworld

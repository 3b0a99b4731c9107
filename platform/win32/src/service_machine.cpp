// Naming and reaching the machines whose services and event logs a process uses.
#include "service_machine.h"

#include "win32/errors.h"
#include "world/faults.h"
#include "world/machines.h"
#include "world/text.h"

namespace vl::win32::services {

std::optional<std::string> MachineOfName(world::Db& db, std::string_view name) {
    // "\\SRV", "\SRV" and "SRV" all find the same machine; a name made of backslashes alone ends
    // up empty and finds none.
    while (!name.empty() && name.front() == '\\')
        name.remove_prefix(1);
    if (name.empty())
        return std::nullopt;
    auto machine = world::FindMachine(db, name);
    if (!machine)
        return std::nullopt;
    return machine->name;
}

std::uint32_t ReachMachine(world::Db& db, std::string_view requested, std::string_view local,
                           const char* operation, std::string& machine) {
    auto found = MachineOfName(db, requested.empty() ? local : requested);
    if (!found)
        return ERROR_BAD_NETPATH;
    machine = *found;
    // Reach is asked only for a machine other than local and comes before the operation's own
    // rule, so its code wins when both would fail. By then machine is already set, even if a fault
    // is returned.
    if (!world::EqualsNoCase(machine, local))
        if (auto fault = world::CheckFault(db, "Reach", machine, machine))
            return *fault;
    if (auto fault = world::CheckFault(db, operation, machine, machine))
        return *fault;
    return 0;
}

}  // namespace vl::win32::services

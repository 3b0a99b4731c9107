// The machine a service manager or an event source names, as this process reaches it.
#pragma once

#include "world/database.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vl::win32::services {

// "\\NAME" or "NAME"; nullopt when the world has no such machine.
std::optional<std::string> MachineOfName(world::Db& db, std::string_view name);

// The machine named (empty: this process's own) as reached over the network from local:
// 0 and its name, or ERROR_BAD_NETPATH for an unknown machine, or the code of a fault rule
// ("Reach" on another machine, or the given operation's rule).
std::uint32_t ReachMachine(world::Db& db, std::string_view requested, std::string_view local,
                           const char* operation, std::string& machine);

}  // namespace vl::win32::services

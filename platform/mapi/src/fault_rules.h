// The world's fault rules as messaging failures.
#pragma once

#include "world/database.h"

#include <string_view>

namespace vl::mapi {

// Throws MapiFailure with the code of a fault rule that matches the operation (a published
// function name, or "DeliverMessage" for the delivery to one recipient) on this machine.
void CheckFaultRules(world::Db& db, std::string_view operation, std::string_view subject);
// The same in a transaction of its own, for operations that do not otherwise touch the world.
void CheckFaultRules(std::string_view operation, std::string_view subject);

}  // namespace vl::mapi

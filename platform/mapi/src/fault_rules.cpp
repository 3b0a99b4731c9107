// Fault rules for the messaging operations whose failures the system handles.
#include "fault_rules.h"

#include "mapi/error_info.h"
#include "world/identity.h"

namespace vl::mapi {

namespace {

[[noreturn]] void Fail(std::string_view operation, std::uint32_t code) {
    throw MapiFailure(static_cast<HRESULT>(code),
                      std::string(operation) + " failed as a fault rule of the world says.");
}

}  // namespace

void CheckFaultRules(world::Db& db, std::string_view operation, std::string_view subject) {
    if (auto code = world::CheckFault(db, operation, world::CurrentMachine(), subject))
        Fail(operation, *code);
}

void CheckFaultRules(world::World& world, std::string_view operation, std::string_view subject) {
    if (auto code = world::CheckFault(world, operation, world::CurrentMachine(), subject))
        Fail(operation, *code);
}

}  // namespace vl::mapi

// Fault rules for the messaging operations whose failures the system handles.
#include "fault_rules.h"

#include "mapi/error_info.h"
#include "world/identity.h"

namespace vl::mapi {

namespace {

// The CheckFaultRules overloads ask the world for a matching rule and give the answer to FailWith,
// which does nothing without a code and throws MapiFailure with one. The overload taking a Db
// works inside its caller's transaction; the one given neither a Db nor a World uses the current
// world.
void FailWith(std::optional<std::uint32_t> code, std::string_view operation) {
    if (code)
        throw MapiFailure(static_cast<HRESULT>(*code),
                          std::string(operation) + " failed as a fault rule of the world says.");
}

}  // namespace

void CheckFaultRules(world::Db& db, std::string_view operation, std::string_view subject) {
    FailWith(world::CheckFault(db, operation, world::CurrentMachine(), subject), operation);
}

void CheckFaultRules(std::string_view operation, std::string_view subject) {
    CheckFaultRules(world::World::Current(), operation, subject);
}

void CheckFaultRules(world::World& world, std::string_view operation, std::string_view subject) {
    FailWith(world::CheckFault(world, operation, world::CurrentMachine(), subject), operation);
}

}  // namespace vl::mapi

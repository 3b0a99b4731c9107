// The world's fault rules as messaging failures.
#pragma once

#include "world/database.h"
#include "world/faults.h"
#include "world/world.h"

#include <optional>
#include <string_view>
#include <type_traits>

namespace vl::mapi {

// Throws MapiFailure with the code of a fault rule that matches the operation (a published
// function name, or "DeliverMessage" for the delivery to one recipient) on this machine.
void CheckFaultRules(world::Db& db, std::string_view operation, std::string_view subject);
// The same in a transaction of its own, for operations that do not otherwise touch the world.
void CheckFaultRules(std::string_view operation, std::string_view subject);
// The same for an operation that changes nothing in the world: it takes the write lock only when
// a rule names the operation.
void CheckFaultRules(world::World& world, std::string_view operation, std::string_view subject);

// Checks the operation's rules and runs body, which only reads, in one transaction: a read
// transaction when no rule names the operation (most calls), else a write transaction, since a
// matching rule counts the call.
template <typename Body>
auto ReadCheckingFaults(world::World& world, std::string_view operation, std::string_view subject,
                        Body&& body) -> std::invoke_result_t<Body, world::Db&> {
    using Result = std::invoke_result_t<Body, world::Db&>;
    auto checked = [&](world::Db& db) {
        CheckFaultRules(db, operation, subject);
        return body(db);
    };
    if constexpr (std::is_void_v<Result>) {
        bool ruled = world.Read([&](world::Db& db) {
            if (world::HasFaultRules(db, operation))
                return true;
            body(db);
            return false;
        });
        if (ruled)
            world.Write(checked);
    } else {
        std::optional<Result> result;
        bool ruled = world.Read([&](world::Db& db) {
            if (world::HasFaultRules(db, operation))
                return true;
            result.emplace(body(db));
            return false;
        });
        if (ruled)
            return world.Write(checked);
        return std::move(*result);
    }
}

}  // namespace vl::mapi

// Fault rules: stored in the world so that every process sees them, checked by each stand-in
// operation that has a failure path.
#pragma once

#include "world/database.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vl::world {

class World;

enum class FaultWhen {
    Always,  // every matching call fails
    Nth,     // only the n-th matching call fails
    Count,   // the first n matching calls fail
};

struct FaultRule {
    std::int64_t id = 0;
    std::optional<std::string> machine;  // nullopt: any machine
    std::string operation;               // "CopyFile", "DAPIStart", "Reach", ...
    std::optional<std::string> match;    // glob on the call's subject (a path, a name)
    FaultWhen when = FaultWhen::Always;
    int n = 1;
    std::uint32_t code = 0;  // the Win32 code, HRESULT or event the call fails with
    int calls = 0;           // matching calls seen so far
};

std::int64_t AddFaultRule(Db& db, const FaultRule& rule);
std::vector<FaultRule> ListFaultRules(Db& db);
void ClearFaultRules(Db& db);
std::string DescribeFaultRule(const FaultRule& rule);
std::optional<FaultWhen> ParseFaultWhen(std::string_view text);

// Counts this call against the matching rules and returns the code it must fail with.
// A matching rule is counted, so the transaction must be a write transaction.
std::optional<std::uint32_t> CheckFault(Db& db, std::string_view operation,
                                        std::string_view machine, std::string_view subject);
// Adds one call to a rule's count (the transactions use it to keep counts through rollbacks).
void CountFaultCall(Db& db, std::int64_t ruleId);
// The same in a transaction of its own, for operations that are not inside one.
std::optional<std::uint32_t> CheckFault(std::string_view operation, std::string_view machine,
                                        std::string_view subject);
std::optional<std::uint32_t> CheckFault(World& world, std::string_view operation,
                                        std::string_view machine, std::string_view subject);
// Whether any rule names the operation. Most calls meet none, and then their check needs no
// write transaction: only a matching rule counts the call.
bool HasFaultRules(Db& db, std::string_view operation);

}  // namespace vl::world

// Fault rules and their call counting.
#include "world/faults.h"

#include "world/schema.h"
#include "world/text.h"
#include "world/world.h"

#include <cstdio>

namespace vl::world {

namespace {

// Makes chosen operations fail on chosen calls, by rules kept in the fault_rules table. A check
// given a World enters through the CheckFault overload that first looks for a rule under a read,
// and takes the write path only when one exists. There the Db overload matches the rules, counts
// the call on each match and picks the code. The call number comes from the stored count, so
// deciding and counting must share one write transaction. Modes are stored as words, which
// WhenText writes and ParseFaultWhen reads back.
const char* WhenText(FaultWhen when) {
    switch (when) {
        case FaultWhen::Always:
            return "always";
        case FaultWhen::Nth:
            return "nth";
        case FaultWhen::Count:
            return "count";
    }
    return "always";
}

}  // namespace

std::optional<FaultWhen> ParseFaultWhen(std::string_view text) {
    // Compares with the very words WhenText stores, so writing and reading cannot drift apart. A
    // new mode must be added to this list too, or its stored rules would read back as Always.
    for (FaultWhen when : {FaultWhen::Always, FaultWhen::Nth, FaultWhen::Count})
        if (EqualsNoCase(text, WhenText(when)))
            return when;
    return std::nullopt;
}

std::int64_t AddFaultRule(Db& db, const FaultRule& rule) {
    db.Run(
        "INSERT INTO fault_rules (machine, operation, match, mode, n, code)"
        " VALUES (?, ?, ?, ?, ?, ?)",
        rule.machine, rule.operation, rule.match, WhenText(rule.when), rule.n,
        static_cast<std::int64_t>(rule.code));
    return db.LastInsertId();
}

std::vector<FaultRule> ListFaultRules(Db& db) {
    std::vector<FaultRule> rules;
    auto row = db.Query(
        "SELECT id, machine, operation, match, mode, n, code, calls FROM fault_rules ORDER BY id");
    while (row.Step()) {
        FaultRule rule;
        rule.id = row.Int(0);
        rule.machine = row.OptText(1);
        rule.operation = row.Text(2);
        rule.match = row.OptText(3);
        // An unknown mode reads as Always here and in CheckFault alike, so the listing shows what
        // the rule really does.
        rule.when = ParseFaultWhen(row.Text(4)).value_or(FaultWhen::Always);
        rule.n = static_cast<int>(row.Int(5));
        rule.code = static_cast<std::uint32_t>(row.Int(6));
        rule.calls = static_cast<int>(row.Int(7));
        rules.push_back(std::move(rule));
    }
    return rules;
}

void ClearFaultRules(Db& db) {
    db.Run("DELETE FROM fault_rules");
}

// For example, rule 3 with no machine, operation Reach, mode Count, n 2 and code 53 gives "#3 on
// any machine: Reach on the first 2 calls fails with 53 (0x00000035); 0 calls seen".
std::string DescribeFaultRule(const FaultRule& rule) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", rule.code);
    std::string text = "#" + std::to_string(rule.id) + " on " +
                       rule.machine.value_or("any machine") + ": " + rule.operation;
    if (rule.match)
        text += " matching \"" + *rule.match + "\"";
    switch (rule.when) {
        case FaultWhen::Always:
            text += " always";
            break;
        case FaultWhen::Nth:
            text += " on call " + std::to_string(rule.n);
            break;
        case FaultWhen::Count:
            text += " on the first " + std::to_string(rule.n) + " calls";
            break;
    }
    text += " fails with " + std::to_string(rule.code) + " (" + code + "); " +
            std::to_string(rule.calls) + " calls seen";
    return text;
}

void CountFaultCall(Db& db, std::int64_t ruleId) {
    db.Run("UPDATE fault_rules SET calls = calls + 1 WHERE id = ?", ruleId);
}

std::optional<std::uint32_t> CheckFault(Db& db, std::string_view operation,
                                        std::string_view machine, std::string_view subject) {
    // The column's collation folds only ASCII letters: machine names compare as the world's
    // other names do, so the machine is matched here.
    auto row = db.Query(
        "SELECT id, machine, match, mode, n, code, calls FROM fault_rules"
        " WHERE operation = ? ORDER BY id",
        operation);
    struct Hit {
        std::int64_t id;
        bool fails;
        std::uint32_t code;
    };
    // Matches are collected first, so the table is updated only after the query has stepped to its
    // end.
    std::vector<Hit> hits;
    while (row.Step()) {
        auto ruleMachine = row.OptText(1);
        if (ruleMachine && !EqualsNoCase(*ruleMachine, machine))
            continue;
        auto match = row.OptText(2);
        // A rule without a pattern applies to every subject, as one without a machine applies to
        // every machine.
        if (match && !GlobMatchNoCase(*match, subject))
            continue;
        auto when = ParseFaultWhen(row.Text(3)).value_or(FaultWhen::Always);
        std::int64_t n = row.Int(4);
        // The column holds the calls before this one. With calls at 2 and n at 3 this is call 3:
        // Nth fails on it alone, while Count has failed calls 1 and 2 as well and lets call 4
        // through.
        std::int64_t call = row.Int(6) + 1;
        bool fails = when == FaultWhen::Always || (when == FaultWhen::Nth && call == n) ||
                     (when == FaultWhen::Count && call <= n);
        hits.push_back({row.Int(0), fails, static_cast<std::uint32_t>(row.Int(5))});
    }
    // A match has to be counted, which a read-only transaction cannot do. Without a match there is
    // nothing to write, so such a check passes.
    if (!hits.empty() && !db.m_writing)
        throw WorldError("fault rule for " + std::string(operation) +
                         " checked inside a read-only transaction");
    std::optional<std::uint32_t> code;
    // Every match is counted, even once a code is chosen, so one rule does not hold back the count
    // of another. Among the failing rules the lowest id gives the code.
    for (const Hit& hit : hits) {
        CountFaultCall(db, hit.id);
        db.m_faultCalls.emplace_back(db.m_depth, hit.id);
        if (hit.fails && !code)
            code = hit.code;
    }
    return code;
}

// Looks at the operation alone: false means no rule can match, true may still lead to no match
// once machine and subject are compared.
bool HasFaultRules(Db& db, std::string_view operation) {
    return db.QueryInt("SELECT 1 FROM fault_rules WHERE operation = ? LIMIT 1", operation)
        .has_value();
}

std::optional<std::uint32_t> CheckFault(std::string_view operation, std::string_view machine,
                                        std::string_view subject) {
    return CheckFault(World::Current(), operation, machine, subject);
}

std::optional<std::uint32_t> CheckFault(World& world, std::string_view operation,
                                        std::string_view machine, std::string_view subject) {
    CoreSchema().Ensure(world);
    Db& db = world.Connection();
    // Inside a caller's write transaction the count joins that transaction.
    if (db.m_depth > 0 && db.m_writing)
        return CheckFault(db, operation, machine, subject);
    // Most calls meet no rule: look before taking the write lock.
    if (db.m_depth > 0) {
        // Stricter than the Db overload: a rule for the operation throws here even if it names
        // another machine or subject.
        if (HasFaultRules(db, operation))
            throw WorldError("a fault rule was checked inside a read-only transaction");
        return std::nullopt;
    }
    if (!world.Read([&](Db& rdb) { return HasFaultRules(rdb, operation); }))
        return std::nullopt;
    // The rules may have changed since the read above, so they are queried afresh under the write
    // lock and the first answer is not relied on.
    return world.Write([&](Db& wdb) { return CheckFault(wdb, operation, machine, subject); });
}

}  // namespace vl::world

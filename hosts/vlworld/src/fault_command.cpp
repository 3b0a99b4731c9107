// vlworld fault: add, list and clear the world's fault rules.
#include "commands.h"

#include "world/faults.h"
#include "world/schema.h"
#include "world/world.h"

#include <iostream>

namespace vl::vlworld {

namespace {

std::uint32_t ParseCode(const std::string& text) {
    try {
        std::size_t used = 0;
        // Base 0 lets the prefix choose the number system, so "0x10" gives 16 and "16" gives the
        // same.
        unsigned long long value = std::stoull(text, &used, 0);
        // Stopping early, as in "12abc", leaves used at 2 of 5 characters and is refused. The
        // upper bound keeps the cast below from cutting off bits; "-1" fails it too, because
        // stoull wraps it to a huge value. The throw lands in the handler below, so each bad input
        // gets the same sentence.
        if (used != text.size() || value > 0xFFFFFFFFull)
            throw std::invalid_argument(text);
        return static_cast<std::uint32_t>(value);
    } catch (const std::exception&) {
        throw UsageError("\"" + text + "\" is not a code (decimal, or hexadecimal with 0x).");
    }
}

int ParseCount(const std::string& text, const char* option) {
    try {
        int value = std::stoi(text);
        // Zero and negative numbers fall out of the try block to the throw at the end, where text
        // that stoi refuses also arrives.
        if (value >= 1)
            return value;
    } catch (const std::exception&) {
    }
    throw UsageError(std::string("--") + option + " needs a whole number of at least 1.");
}

}  // namespace

int FaultCommand(const Arguments& arguments) {
    std::string action = arguments.Word(0, "action (add, list or clear)");
    world::World& world = world::World::Current();
    world::CoreSchema().Ensure(world);
    if (action == "add") {
        // Checked per action: these options belong to add alone, and the other actions accept
        // none.
        arguments.AllowOnly({"code", "machine", "match", "nth", "count"});
        world::FaultRule rule;
        rule.operation = arguments.Word(1, "operation name");
        rule.code = ParseCode(arguments.Required("code"));
        // "any" means the same as leaving the option out: rule.machine keeps its initial value.
        if (auto machine = arguments.Option("machine"); machine && *machine != "any")
            rule.machine = *machine;
        rule.match = arguments.Option("match");
        // Checked first, because the chain below would otherwise take --nth and silently drop
        // --count. With neither given, rule.when and rule.n stay as FaultRule sets them.
        if (arguments.Option("nth") && arguments.Option("count"))
            throw UsageError("Give --nth or --count, not both.");
        if (auto nth = arguments.Option("nth")) {
            rule.when = world::FaultWhen::Nth;
            rule.n = ParseCount(*nth, "nth");
        } else if (auto count = arguments.Option("count")) {
            rule.when = world::FaultWhen::Count;
            rule.n = ParseCount(*count, "count");
        }
        // The id comes from adding the rule and is stored back, so the description printed next is
        // made from the complete rule.
        rule.id = world.Write([&](world::Db& db) { return world::AddFaultRule(db, rule); });
        std::cout << "Added " << world::DescribeFaultRule(rule) << "\n";
        return 0;
    }
    // Only actions other than add get here, so a stray option is reported before an unknown action
    // is.
    arguments.AllowOnly({});
    if (action == "list") {
        auto rules = world.Read([](world::Db& db) { return world::ListFaultRules(db); });
        if (rules.empty())
            std::cout << "No fault rules.\n";
        for (const auto& rule : rules)
            std::cout << world::DescribeFaultRule(rule) << "\n";
        return 0;
    }
    if (action == "clear") {
        world.Write([](world::Db& db) { world::ClearFaultRules(db); });
        std::cout << "Cleared all fault rules.\n";
        return 0;
    }
    throw UsageError("Unknown fault action \"" + action + "\".");
}

}  // namespace vl::vlworld

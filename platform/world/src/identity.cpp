// The process's machine and account, from the environment or the world's defaults.
#include "world/identity.h"

#include "world/machines.h"
#include "world/schema.h"
#include "world/world.h"

#include <cstdlib>
#include <mutex>
#include <utility>

namespace vl::world {

namespace {

// Works out which machine and account the process acts as. Each lookup tries the override set by a
// ScopedIdentity, then the environment, then the world's own defaults, and throws when none gives
// an answer. The overrides belong to the whole process, so a scope opened on one thread changes
// what the others see; g_mutex guards them.
std::mutex g_mutex;
std::optional<std::string> g_machineOverride;
std::optional<std::string> g_accountOverride;

std::optional<std::string> Environment(const char* name) {
    const char* value = std::getenv(name);
    // A variable set to an empty string counts as unset.
    if (value && *value)
        return std::string(value);
    return std::nullopt;
}

}  // namespace

std::string CurrentMachine() {
    {
        std::lock_guard lock(g_mutex);
        if (g_machineOverride)
            return *g_machineOverride;
    }
    if (auto named = Environment("VL_MACHINE"))
        return *named;
    World& world = World::Current();
    CoreSchema().Ensure(world);
    return world.Read([](Db& db) {
        if (auto machine = GetMeta(db, "default_machine"))
            return *machine;
        throw WorldError("the world names no default machine; set VL_MACHINE");
    });
}

std::string CurrentAccount() {
    {
        // The lock must end with this block: CurrentMachine below takes the same mutex, which is
        // not recursive.
        std::lock_guard lock(g_mutex);
        if (g_accountOverride)
            return *g_accountOverride;
    }
    if (auto named = Environment("VL_USER"))
        return *named;
    std::string machineName = CurrentMachine();
    return World::Current().Read([&](Db& db) {
        auto machine = FindMachine(db, machineName);
        if (!machine)
            throw WorldError("the world has no machine " + machineName);
        if (machine->defaultAccount.empty())
            throw WorldError("machine " + machineName + " names no default account; set VL_USER");
        return machine->defaultAccount;
    });
}

ScopedIdentity::ScopedIdentity(std::string machine, std::string account) {
    std::lock_guard lock(g_mutex);
    // An empty string is still an override here, unlike an empty environment variable.
    m_previousMachine = std::exchange(g_machineOverride, std::move(machine));
    m_previousAccount = std::exchange(g_accountOverride, std::move(account));
}

// Puts back what the constructor found, so nested scopes must end in reverse order.
ScopedIdentity::~ScopedIdentity() {
    std::lock_guard lock(g_mutex);
    g_machineOverride = m_previousMachine;
    g_accountOverride = m_previousAccount;
}

}  // namespace vl::world

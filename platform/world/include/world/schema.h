// Each stand-in owns its tables: a named schema component with its own ordered migrations.
#pragma once

#include "world/world.h"

#include <mutex>
#include <string>
#include <vector>

namespace vl::world {

class Schema {
public:
    // Migration i brings the component from version i to version i + 1; append, never edit.
    Schema(std::string component, std::vector<std::string> migrations);

    // Applies the missing migrations once per world and process.
    void Ensure(World& world) const;
    void Ensure() const { Ensure(World::Current()); }

    const std::string& Component() const { return m_component; }
    int Version() const { return static_cast<int>(m_migrations.size()); }

private:
    std::string m_component;
    std::vector<std::string> m_migrations;
    mutable std::mutex m_mutex;
    mutable std::uint64_t m_ensuredGeneration = 0;
};

// The world's own tables: machines, shares, accounts, programs and their libraries, fault rules.
const Schema& CoreSchema();

}  // namespace vl::world

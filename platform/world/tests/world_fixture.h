// A small world for the world's own tests: one server with its share, one workstation.
#pragma once

#include "world/builder.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace vl::world::testing {

class WorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_world.emplace();
        m_world->Builder()
            .Site("East")
            .Server("EXSRV1", "East")
            .Workstation("WKS1")
            .Account({"jdoe", "secret", "John Doe"})
            .DefaultMachine("WKS1")
            .DefaultAccount("WKS1", "ACME\\jdoe");
    }
    void TearDown() override { m_world.reset(); }

    World& world() { return World::Current(); }

    // Helper programs are built beside the test program.
    static std::filesystem::path HelperProgram(const char* name) {
        return std::filesystem::read_symlink("/proc/self/exe").parent_path() / name;
    }

    std::optional<TemporaryWorld> m_world;
};

}  // namespace vl::world::testing

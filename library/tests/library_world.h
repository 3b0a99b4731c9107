// Worlds for the library's tests: two Exchange servers of one site and a workstation, each test
// in a fresh temporary folder; the directory API's message library sits on the servers only.
#pragma once

#include <organization/organization_builder.h>
#include <world/faults.h>
#include <world/world.h>
#include <win32/types.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace vl::library::testing {

class LibraryWorld : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "vl-library-XXXXXX");
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        m_organization.emplace(m_folder / "world");
        m_organization->Site("East")
            .Server("EXSRV1", "East")
            .Server("EXSRV2", "East")
            .Workstation("WKS1")
            .Account({"jdoe", "secret", "John Doe"});
        m_organization->World().DefaultMachine("EXSRV1");
    }
    void TearDown() override {
        m_organization.reset();
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
    }

    struct Fault {
        const char* operation;
        DWORD code;
        std::optional<std::string> machine = std::nullopt;  // any machine
        std::optional<std::string> match = std::nullopt;    // any subject
        world::FaultWhen when = world::FaultWhen::Always;
        int n = 1;
    };
    static void AddFault(const Fault& fault) {
        world::FaultRule rule;
        rule.operation = fault.operation;
        rule.code = fault.code;
        rule.machine = fault.machine;
        rule.match = fault.match;
        rule.when = fault.when;
        rule.n = fault.n;
        world::World::Current().Write([&](world::Db& db) { world::AddFaultRule(db, rule); });
    }

    std::filesystem::path m_folder;
    std::optional<organization::OrganizationBuilder> m_organization;
};

}  // namespace vl::library::testing

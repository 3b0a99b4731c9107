// The organization of the administration classes' tests: East with two servers, West and North
// with one each, South without any, and the administration workstation ADMIN1, whose
// directory server is EXSRV3 of West. The product's mailbox agent lives in East (home server
// EXSRV2) and in West. Each test builds it in a fresh temporary folder.
#pragma once

#include <dapi/dapi_allocations.h>
#include <edk/directory_import.h>
#include <mapi/profiles.h>
#include <organization/organization_builder.h>
#include <world/faults.h>
#include <world/identity.h>
#include <world/world.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace vl::library::testing {

class AdminWorld : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "vl-admin-XXXXXX");
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        m_organization.emplace(m_folder / "world");
        m_organization->Site("East").Site("West").Site("North").Site("South");
        m_organization->Server("EXSRV1", "East")
            .Server("EXSRV2", "East")
            .Server("EXSRV3", "West")
            .Server("EXSRV4", "North")
            .AdminWorkstation("ADMIN1", "EXSRV3")
            .Account({"Administrator", "admin", "Administrator"})
            .Account({"ExchSvc", "service", "Exchange Service Account"});
        m_organization->World().DefaultMachine("ADMIN1");
        m_organization->World().DefaultAccount("ADMIN1", "ACME\\Administrator");
        m_organization->Mailbox(
            {.site = "East", .alias = "jdoe", .displayName = "John Doe", .server = "EXSRV1"});
        AddAgent("EXSRV2", "East");
        AddAgent("EXSRV3", "West");
        m_allocations = dapi::LiveAllocations();
    }
    void TearDown() override {
        // Every event, entry and site record the classes were handed is freed again.
        EXPECT_EQ(dapi::LiveAllocations(), m_allocations);
        m_organization.reset();
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
    }

    static std::string SiteDn(const std::string& site) { return "/o=Acme/ou=" + site; }

    static void AddAgent(const char* server, const std::string& site) {
        ASSERT_EQ(
            edk::CreateMailboxAgent(server, SiteDn(site).c_str(), "/cn=Recipients/cn=KSVELLORA",
                                    "KS Vellora", "VLADMIN", "ACME\\ExchSvc", nullptr, 0),
            S_OK);
    }

    // The administrator's mailbox on EXSRV1 and his profile "Administrator" on ADMIN1, for the
    // address books of the programs' settings pages.
    void AddAdministrator() {
        m_organization->Mailbox({.site = "East",
                                 .alias = "admin",
                                 .displayName = "Administrator",
                                 .server = "EXSRV1",
                                 .ntAccount = "ACME\\Administrator"});
        ASSERT_EQ(mapi::CreateMailboxProfile("Administrator",
                                             "/o=Acme/ou=East/cn=Recipients/cn=admin", "EXSRV1"),
                  S_OK);
    }

    struct Fault {
        const char* operation;
        DWORD code;
        std::optional<std::string> machine = std::nullopt;
        std::optional<std::string> match = std::nullopt;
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
    std::size_t m_allocations = 0;
};

}  // namespace vl::library::testing

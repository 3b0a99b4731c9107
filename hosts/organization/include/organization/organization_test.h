// The fixture tests build their worlds on: a fresh world in a temporary folder for each test,
// built in the test's SetUp with the organization builder's steps (site, server with its share,
// workstation, account, mailbox), and the few helpers most tests want.
#pragma once

#include "organization/organization_builder.h"

#include <world/faults.h>
#include <world/identity.h>
#include <world/world.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vl::organization::testing {

class OrganizationTest : public ::testing::Test {
protected:
    // An empty world of the organization Acme, made current; derived fixtures add to it.
    void SetUp() override;
    // Ends the identities, then removes the world and its folder.
    void TearDown() override;

    static world::World& World() { return world::World::Current(); }

    // The small world most tests of one machine need: site East with the server EXSRV1 and its
    // ADD-INS share, and the workstation WKS1 where the test runs as the user.
    void SmallWorld(const world::UserAccount& user);

    // The machine, and the account ("ACME\\jdoe"), a process runs as when VL_MACHINE and
    // VL_USER are not set; an empty account leaves the machine's default as it is.
    void RunAs(const std::string& machine, const std::string& qualifiedAccount = {});
    // Runs the rest of the test as the account on the machine.
    void ActAs(const std::string& machine, const std::string& qualifiedAccount);
    // Back to the identity the test started with, for fixtures that end their part as it.
    void EndIdentities();

    struct Fault {
        std::string operation;
        std::uint32_t code = 0;
        std::optional<std::string> machine = std::nullopt;  // any machine
        std::optional<std::string> match = std::nullopt;    // any subject
        world::FaultWhen when = world::FaultWhen::Always;
        int n = 1;
    };
    static void AddFault(const Fault& fault);
    static void ClearFaults();

    // Files and folders by their Windows paths ("C:\\Data\\a.txt", "\\\\EXSRV1\\ADD-INS\\x").
    static void PutFile(std::string_view path, std::string_view bytes);
    static std::string FileBytes(std::string_view path);
    // The folder and every missing folder above it.
    static void CreateFolders(std::string_view path);
    // Where a local path of a machine lives in the world's tree.
    static std::filesystem::path HostPath(const std::string& machine, const std::string& localPath);
    // A program or file the build put beside the test program.
    static std::filesystem::path BuiltFile(std::string_view name);

    std::filesystem::path m_folder;
    std::optional<OrganizationBuilder> m_organization;
    // The identities ActAs made, the latest last.
    std::vector<std::unique_ptr<world::ScopedIdentity>> m_identities;
};

}  // namespace vl::organization::testing

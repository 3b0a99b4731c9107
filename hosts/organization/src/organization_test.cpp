/*
 * Gives each test a world in its own temporary folder and takes it away afterwards. SetUp makes
 * the folder and the builder, which the other helpers need, since they work on the builder's world
 * or on the current one. Identities made by ActAs stack up in m_identities and are unwound before
 * the world goes. The file helpers take Windows paths and report failures as test failures instead
 * of returning codes.
 */
#include "organization/organization_test.h"

#include <win32/files.h>
#include <world/paths.h>

#include <cstdlib>

namespace vl::organization::testing {

void OrganizationTest::SetUp() {
    // mkdtemp fills in the six X characters in place, so after the call pattern holds the real
    // folder name.
    std::string pattern = std::filesystem::temp_directory_path() / "vl-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_folder = pattern;
    // The world gets a subfolder, which leaves m_folder itself free for a test's other files.
    m_organization.emplace(m_folder / "world");
}

void OrganizationTest::TearDown() {
    EndIdentities();
    // The builder holds the world, so it goes before the files under it are deleted. The error
    // code keeps a failed removal from throwing, and m_folder is still empty when SetUp could not
    // make the folder.
    m_organization.reset();
    std::error_code ec;
    if (!m_folder.empty())
        std::filesystem::remove_all(m_folder, ec);
}

void OrganizationTest::SmallWorld(const world::UserAccount& user) {
    m_organization->Site("East").Server("EXSRV1", "East").Workstation("WKS1").Account(user);
    RunAs("WKS1", m_organization->World().DomainName() + "\\" + user.name);
}

void OrganizationTest::RunAs(const std::string& machine, const std::string& qualifiedAccount) {
    m_organization->World().DefaultMachine(machine);
    if (!qualifiedAccount.empty())
        m_organization->World().DefaultAccount(machine, qualifiedAccount);
}

void OrganizationTest::ActAs(const std::string& machine, const std::string& qualifiedAccount) {
    m_identities.push_back(std::make_unique<world::ScopedIdentity>(machine, qualifiedAccount));
}

void OrganizationTest::EndIdentities() {
    // Each identity restores the one before it, so they end last-made first.
    while (!m_identities.empty())
        m_identities.pop_back();
}

void OrganizationTest::AddFault(const Fault& fault) {
    world::FaultRule rule{.machine = fault.machine,
                          .operation = fault.operation,
                          .match = fault.match,
                          .when = fault.when,
                          .n = fault.n,
                          .code = fault.code};
    World().Write([&](world::Db& db) { world::AddFaultRule(db, rule); });
}

void OrganizationTest::ClearFaults() {
    World().Write([](world::Db& db) { world::ClearFaultRules(db); });
}

void OrganizationTest::PutFile(std::string_view path, std::string_view bytes) {
    // A failed ASSERT leaves only this helper; the calling test goes on with the failure recorded.
    ASSERT_EQ(win32::WriteWorldFile(path, bytes), 0u) << path;
}

std::string OrganizationTest::FileBytes(std::string_view path) {
    std::string bytes;
    // EXPECT is used because ASSERT can't return from a function with a result. After a failed
    // read the caller still gets whatever bytes holds.
    EXPECT_EQ(win32::ReadWorldFile(path, bytes), 0u) << path;
    return bytes;
}

void OrganizationTest::CreateFolders(std::string_view path) {
    std::string folder(path);
    while (!folder.empty() && folder.back() == '\\')
        folder.pop_back();
    // A share's root ("\\\\EXSRV1\\ADD-INS") and a drive ("C:") are there already.
    std::size_t start = folder.starts_with("\\\\") ? folder.find('\\', folder.find('\\', 2) + 1)
                                                   : folder.find('\\');
    // Each pass extends the path by one level. For C:\Data\a, start is 2, the first pass ends at 7
    // and checks C:\Data, and the second finds no further backslash and checks the whole path. For
    // \\EXSRV1\ADD-INS\x, start is 16, just after the share name. A bare drive or share root gives
    // npos, so the loop never runs.
    for (std::size_t end = start; end != std::string::npos;) {
        end = folder.find('\\', end + 1);
        std::string level = folder.substr(0, end);
        if (GetFileAttributes(level.c_str()) == INVALID_FILE_ATTRIBUTES) {
            ASSERT_TRUE(CreateDirectory(level.c_str(), nullptr)) << level;
        }
    }
}

std::filesystem::path OrganizationTest::HostPath(const std::string& machine,
                                                 const std::string& localPath) {
    auto host = World().Read(
        [&](world::Db& db) { return world::HostPathOnMachine(db, machine, localPath); });
    // A path with no place in the tree fails the test and yields an empty path.
    EXPECT_TRUE(host) << localPath;
    return host.value_or(std::filesystem::path());
}

std::filesystem::path OrganizationTest::BuiltFile(std::string_view name) {
    // Resolved from the running executable, so the result doesn't depend on the current folder.
    return std::filesystem::read_symlink("/proc/self/exe").parent_path() / name;
}

}  // namespace vl::organization::testing

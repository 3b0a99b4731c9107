// A world for the module, resource, message and version tests: a server with messaging and its
// ADD-INS share, a workstation without messaging where the test process runs as a program in
// C:\Apps\Vellora, and the built fixture files to copy into it.
#pragma once

#include <world/builder.h>
#include <world/paths.h>
#include <world/programs.h>
#include <world/world.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace vl::win32::testing {

// Sets an environment variable for the life of the object.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value) : m_name(name) {
        if (const char* previous = std::getenv(name))
            m_previous = previous;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        if (m_previous)
            setenv(m_name, m_previous->c_str(), 1);
        else
            unsetenv(m_name);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_previous;
};

class ModuleWorld : public ::testing::Test {
protected:
    static constexpr const char* kProgram = "C:\\Apps\\Vellora\\Client.exe";
    static constexpr const char* kProgramFolder = "C:\\Apps\\Vellora";

    void SetUp() override {
        m_world.emplace();
        m_world->Builder()
            .Site("East")
            .Server("EXSRV1", "East")
            .Workstation("WKS1", vl::world::Platform::NT, false)
            .Account({"jdoe", "secret", "John Doe"})
            .DefaultMachine("WKS1")
            .DefaultAccount("WKS1", "ACME\\jdoe");
        m_program.emplace(vl::world::kEnvProgram, kProgram);
        std::filesystem::create_directories(Host("WKS1", kProgramFolder));
    }
    void TearDown() override {
        m_program.reset();
        m_world.reset();
    }

    // Where a local path of a machine lives in the world's tree.
    static std::filesystem::path Host(const std::string& machine, const std::string& localPath) {
        auto host = vl::world::World::Current().Read([&](vl::world::Db& db) {
            return vl::world::HostPathOnMachine(db, machine, localPath);
        });
        EXPECT_TRUE(host) << localPath;
        return host.value_or(std::filesystem::path());
    }

    // A file built beside the test program, copied to a local path of a machine.
    static void Place(const char* builtFile, const std::string& machine,
                      const std::string& localPath) {
        std::filesystem::path target = Host(machine, localPath);
        std::filesystem::create_directories(target.parent_path());
        std::filesystem::copy_file(Built(builtFile), target,
                                   std::filesystem::copy_options::overwrite_existing);
    }

    static std::filesystem::path Built(const char* name) {
        return std::filesystem::read_symlink("/proc/self/exe").parent_path() / name;
    }

    std::optional<vl::world::TemporaryWorld> m_world;
    std::optional<ScopedEnvironment> m_program;
};

}  // namespace vl::win32::testing

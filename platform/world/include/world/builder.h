// Builds worlds in a few lines: the default world of vlworld and the fixtures of tests.
#pragma once

#include "world/machines.h"

#include <filesystem>
#include <string>

namespace vl::world {

struct UserAccount {
    std::string name;
    std::string password;
    std::string fullName;
};

class WorldBuilder {
public:
    // Creates the world at folder and makes it this process's current world.
    explicit WorldBuilder(const std::filesystem::path& folder);

    WorldBuilder& Organization(std::string name);
    WorldBuilder& Domain(std::string name);
    WorldBuilder& Site(std::string name);
    // An NT server with messaging, in the given site, with its ADD-INS share.
    WorldBuilder& Server(std::string name, std::string site);
    WorldBuilder& Workstation(std::string name, Platform platform = Platform::NT,
                              bool messaging = true);
    WorldBuilder& Account(const UserAccount& account);
    // The machine and account a process runs as when VL_MACHINE and VL_USER are not set.
    WorldBuilder& DefaultMachine(std::string name);
    WorldBuilder& DefaultAccount(std::string machine, std::string qualifiedAccount);

    const std::string& OrganizationName() const { return m_organization; }
    const std::string& DomainName() const { return m_domain; }

private:
    std::string m_organization = "Acme";
    std::string m_domain = "ACME";
};

// The share every Exchange server has and the local folder it maps to.
inline constexpr const char* kAddInsShare = "ADD-INS";
inline constexpr const char* kAddInsPath = "C:\\exchsrvr\\ADD-INS";

// A world in a fresh temporary folder, removed again by the destructor.
class TemporaryWorld {
public:
    TemporaryWorld();
    ~TemporaryWorld();
    TemporaryWorld(const TemporaryWorld&) = delete;
    TemporaryWorld& operator=(const TemporaryWorld&) = delete;

    const std::filesystem::path& Folder() const { return m_folder; }
    WorldBuilder& Builder() { return m_builder; }

private:
    std::filesystem::path m_folder;
    WorldBuilder m_builder;
};

}  // namespace vl::world

// Which machine this process runs on and which NT account it runs as.
#pragma once

#include <optional>
#include <string>

namespace vl::world {

// VL_MACHINE, else the world's default machine.
std::string CurrentMachine();
// VL_USER ("DOMAIN\\name"), else the machine's default account.
std::string CurrentAccount();

// Lets one test process act as a process on another machine or account.
class ScopedIdentity {
public:
    ScopedIdentity(std::string machine, std::string account);
    ~ScopedIdentity();
    ScopedIdentity(const ScopedIdentity&) = delete;
    ScopedIdentity& operator=(const ScopedIdentity&) = delete;

private:
    std::optional<std::string> m_previousMachine;
    std::optional<std::string> m_previousAccount;
};

}  // namespace vl::world

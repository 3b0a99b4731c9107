// Profiles in the registry of the current account, and which of them this process's sessions
// use.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vl::mapi {

struct ProfileRecord {
    std::string mailboxDn;
    std::string server;
};

std::optional<ProfileRecord> ReadProfile(std::string_view name);
std::vector<std::string> ListProfiles();

// A session began or ended on the profile; the end of the last one finishes a deletion that
// waited for it.
void ProfileOpened(std::string_view name);
void ProfileClosed(std::string_view name);

}  // namespace vl::mapi

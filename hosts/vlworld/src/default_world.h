// The default world of vlworld init.
#pragma once

#include <filesystem>

namespace vl::vlworld {

// The profile each mail user has on the user workstations WKS1 and WKS95.
inline constexpr const char* kMailProfile = "Mail";

// Organization Acme with sites East and West and an Exchange server each, an administration
// workstation, two user workstations and a few accounts, with
// their mail profiles.
void BuildDefaultWorld(const std::filesystem::path& folder);

}  // namespace vl::vlworld

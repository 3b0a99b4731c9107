// The default world of vlworld init.
#pragma once

#include <filesystem>

namespace vl::vlworld {

// Organization Acme with sites East and West and an Exchange server each, an administration
// workstation, two user workstations and a few accounts.
void BuildDefaultWorld(const std::filesystem::path& folder);

}  // namespace vl::vlworld

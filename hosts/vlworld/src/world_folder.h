// The folder of the world vlworld works on.
#pragma once

#include <filesystem>

namespace vl::vlworld {

std::filesystem::path WorldFolder();

}  // namespace vl::vlworld

// What the share gets for a product file that the build does not make yet.
#pragma once

#include <string>

namespace vl::vlworld {

// The English language file holds the built-in English texts (the file that ships with the
// texts as they stand); any other file is a short text that says it is a placeholder.
std::string StandInFile(const std::string& name);

}  // namespace vl::vlworld

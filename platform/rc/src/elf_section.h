// Reading one named section of an ELF file from disk.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace vl::rc {

// The section's bytes; nullopt when the file has no such section. Throws ResourceError when
// the file is missing, unreadable or not a 64-bit little-endian ELF file.
std::optional<std::vector<std::byte>> ReadElfSection(const std::filesystem::path& path,
                                                     std::string_view name);

}  // namespace vl::rc

// String tables: the strings of a script's STRINGTABLEs, stored in blocks of 16 consecutive ids.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vl::rc {

inline constexpr std::size_t kStringsPerBlock = 16;

// The name of the block that holds a string id.
inline constexpr std::uint16_t StringBlockName(std::uint16_t id) {
    return static_cast<std::uint16_t>(id / kStringsPerBlock + 1);
}

using StringBlock = std::array<std::string, kStringsPerBlock>;

std::vector<std::byte> EncodeStringBlock(const StringBlock& block);
// The string of that id in its block; nullopt for a missing or empty one (the two are the same
// to a reader, as they are to LoadString). Throws ResourceError (kCorrupt) for bad data.
std::optional<std::string> FindInStringBlock(std::span<const std::byte> block, std::uint16_t id);

}  // namespace vl::rc

// Message tables: texts by their full 32-bit message code, each ending in CR LF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vl::rc {

std::vector<std::byte> EncodeMessageTable(const std::map<std::uint32_t, std::string>& messages);
// Throws ResourceError (kCorrupt) for data that is not a message table.
std::optional<std::string> FindInMessageTable(std::span<const std::byte> table, std::uint32_t id);

}  // namespace vl::rc

// SHA-256, for the world's password hashes.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace vl::world {

std::array<std::uint8_t, 32> Sha256(std::span<const std::uint8_t> data);

}  // namespace vl::world

// A menu resource (MENU or MENUEX of a script) as a tree of items.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vl::rc {

struct MenuItem {
    std::string text;  // empty for a separator
    std::uint32_t id = 0;
    // The platform's menu flags: 0x1 grayed, 0x2 disabled, 0x8 checked, 0x20 and 0x40 menu
    // breaks, 0x200 radio check, 0x800 separator, 0x1000 default item, 0x4000 right-justified.
    // A MENU item's options map to them; a MENUEX item has its type | state.
    std::uint32_t flags = 0;
    bool popup = false;
    std::vector<MenuItem> items;  // of a popup

    bool operator==(const MenuItem&) const = default;
};

// Popups nest at most this deep.
inline constexpr int kMaxMenuDepth = 32;

std::vector<std::byte> EncodeMenu(const std::vector<MenuItem>& items);
// Throws ResourceError (kCorrupt) for data that is not a menu.
std::vector<MenuItem> ParseMenu(std::span<const std::byte> data);

}  // namespace vl::rc

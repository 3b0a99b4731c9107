// The 30 user properties in their fixed order. Every per-property table is indexed by slot, and
// the rule sections and the user-list file name their sections after the slots.
#pragma once

namespace vl::rules {

inline constexpr int kPropertySlotCount = 30;

inline constexpr bool IsPropertySlot(int slot) {
    return slot >= 0 && slot < kPropertySlotCount;
}

// The slot's section name, spelled as the files have it; the empty string outside 0 to 29.
const char* PropertySlotSectionName(int slot);

}  // namespace vl::rules

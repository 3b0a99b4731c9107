// The section names of the property slots.
#include "rules/property_slots.h"

namespace vl::rules {

namespace {

// Readers find the sections by these names, so the spelling here is the format.
constexpr const char* kSectionNames[kPropertySlotCount] = {
    "Address",
    "City",
    "State/Province",
    "Zip/Postal Code",
    "Country",
    "Title",
    "Company",
    "Department",
    "Office",
    "Assistant",
    "Business",
    "Business2",
    "Fax",
    "Assistant Phone",
    "Home",
    "Home2",
    "Mobile",
    "Pager",
    "Custom 1",
    "Custom 2",
    "Custom 3",
    "Custom 4",
    "Custom 5",
    "Custom 6",
    "Custom 7",
    "Custom 8",
    "Custom 9",
    "Custom 10",
    "Manager",
    "Direct Reports",
};

}  // namespace

const char* PropertySlotSectionName(int slot) {
    return IsPropertySlot(slot) ? kSectionNames[slot] : "";
}

}  // namespace vl::rules

// DAPI entries: the names and values entries that reads and exports hand out, and the values
// that callers pass in them.
#pragma once

#include "dapi/dapi.h"

#include <directory/attribute_value.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vl::dapi {

struct PublishedEntry {
    PDAPI_ENTRY entry = nullptr;
    std::uint64_t registration = 0;
};

// One 8-bit text value per name.
PublishedEntry PublishNamesEntry(const std::vector<std::string>& names);
// One value chain per attribute; an attribute without values gets one DAPI_NO_VALUE value.
PublishedEntry PublishValuesEntry(const std::vector<std::vector<vl::directory::Value>>& values);

// A value as a caller passed it.
struct InputValue {
    DAPI_DATA_TYPE type = DAPI_NO_VALUE;
    std::string text;  // DAPI_STRING8 and DAPI_UNICODE
    vl::directory::Bytes bytes;
    std::int32_t number = 0;  // DAPI_INT and DAPI_BOOL
};

// Throws DirectoryError(kInvalidParameter) naming the call for an entry that is not an array
// of values.
void CheckEntry(const DAPI_ENTRY* entry, const char* call, const char* parameter);
// The names of an entry; every value must be 8-bit text.
std::vector<std::string> EntryNames(const DAPI_ENTRY& entry, const char* call);
// The chain of values that starts at the value.
std::vector<InputValue> ValueChain(const ATT_VALUE& first);

}  // namespace vl::dapi

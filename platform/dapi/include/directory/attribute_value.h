// Typed attribute values and their text form, as DAPI callers and import files write them.
#pragma once

#include "directory/attribute_schema.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vl::directory {

using Bytes = std::vector<std::uint8_t>;
// A string (DN-valued attributes hold the DN), bytes, an integer or a boolean.
using Value = std::variant<std::string, Bytes, std::int32_t, bool>;

// Text for the attribute's type: bytes as hexadecimal digits (an "=" before them is allowed),
// integers in decimal, booleans as TRUE/FALSE or 1/0. Throws DirectoryError(kInvalidValue).
Value ValueFromText(const AttributeDefinition& attribute, std::string_view name,
                    std::string_view text);
bool HasType(const Value& value, AttributeType type);
// The text of a value: strings as they are, bytes in lowercase hexadecimal.
std::string ValueText(const Value& value);

}  // namespace vl::directory

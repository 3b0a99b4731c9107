// How the stores keep property values in the world: each value as bytes that its tag's type
// explains, and lists of properties (a recipient's) as one byte string.
#pragma once

#include "mapi/property.h"

#include <span>
#include <vector>

namespace vl::mapi {

Blob EncodeValue(const Property& property);
// Throws MapiFailure(MAPI_E_CORRUPT_STORE) for bytes that do not fit the type.
Property DecodeValue(ULONG tag, std::span<const BYTE> bytes);

Blob EncodeProperties(std::span<const Property> properties);
std::vector<Property> DecodeProperties(std::span<const BYTE> bytes);

}  // namespace vl::mapi

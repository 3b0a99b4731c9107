// Extension-data sections: a named list of property values packed into the byte layout that the
// directory keeps in "Extension-Data", and read back from it.
#pragma once

#include <mapi/property_value.h>
#include <win32/types.h>

namespace vl::edk {

inline constexpr DWORD kSectionSignature = 0x10101010;
inline constexpr DWORD kSectionVersion = 1;

// Packs the values under the section name (UTF-8, stored as UTF-16) into one MAPI buffer that
// the caller frees with MAPIFreeBuffer. E_INVALIDARG for an empty name, a tag of 0xFFFF0000
// or above, identifier 0 on any type but PT_NULL (which must have it), or a string or byte
// value that cannot be read; MAPI_E_INVALID_TYPE for a type the layout does not carry.
HRESULT PackSection(LPCSTR sectionName, ULONG valueCount, const SPropValue* values,
                    ULONG* packedSize, LPBYTE* packed);
// The same for a name that the caller already holds in UTF-16.
HRESULT PackSection(LPCWSTR sectionName, ULONG valueCount, const SPropValue* values,
                    ULONG* packedSize, LPBYTE* packed);

// Reads a packed section back: the values in one MAPI buffer that the caller frees (none when
// the section holds no value). E_FAIL for a bad signature or data that ends too early,
// MAPI_E_VERSION for another version.
HRESULT UnpackSection(const BYTE* packed, ULONG packedSize, ULONG* valueCount,
                      LPSPropValue* values);

}  // namespace vl::edk

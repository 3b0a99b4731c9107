// Entry identifiers that more than one part of the messaging system makes or reads: address
// book entries of the directory and one-off addresses. (Store, folder and message identifiers
// are the stores' own.)
#pragma once

#include "mapi/property.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vl::mapi {

// The provider identifiers that follow the four flag bytes.
inline constexpr MAPIUID kDirectoryProvider = {{0x56, 0x4C, 0x44, 0x49, 0x52, 0x00, 0x4E, 0x11,
                                                0x9A, 0x3B, 0x00, 0x10, 0x5A, 0x7E, 0x21, 0x01}};
inline constexpr MAPIUID kOneOffProvider = {{0x56, 0x4C, 0x4F, 0x4F, 0x46, 0x00, 0x4E, 0x11, 0x9A,
                                             0x3B, 0x00, 0x10, 0x5A, 0x7E, 0x21, 0x02}};
inline constexpr MAPIUID kStoreProvider = {{0x56, 0x4C, 0x4D, 0x44, 0x42, 0x00, 0x4E, 0x11, 0x9A,
                                            0x3B, 0x00, 0x10, 0x5A, 0x7E, 0x21, 0x03}};

std::span<const BYTE> EntryIdBytes(ULONG cbEntryID, const ENTRYID* lpEntryID);
bool HasProvider(std::span<const BYTE> entryId, const MAPIUID& provider);
// A copy of the bytes in a MAPI buffer, freed with MAPIFreeBuffer.
SCODE CopyEntryId(std::span<const BYTE> entryId, ULONG* lpcbEntryID, LPENTRYID* lppEntryID);

// A recipient of the directory, by its distinguished name.
Blob DirectoryEntryId(std::string_view dn);
std::optional<std::string> DirectoryEntryDn(std::span<const BYTE> entryId);

struct OneOffAddress {
    std::string displayName;
    std::string addressType;
    std::string address;
};
Blob OneOffEntryId(const OneOffAddress& address);
std::optional<OneOffAddress> ParseOneOffEntryId(std::span<const BYTE> entryId);

}  // namespace vl::mapi

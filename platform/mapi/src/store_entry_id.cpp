// Store, folder and message entry identifiers.
#include "store_entry_id.h"

#include "mapi/entry_id.h"

namespace vl::mapi {

namespace {

// ParseStoreEntryId copies this many bytes, so StoreEntryId must be given a storeUid of this
// length for its result to parse again.
constexpr std::size_t kUidSize = 16;
// Four leading bytes, the 16-byte provider identifier, 16 of store identifier, one of kind and 8
// of number make 45.
constexpr std::size_t kSize = 4 + sizeof(MAPIUID) + kUidSize + 1 + 8;

}  // namespace

Blob StoreEntryId(const StoreEntry& entry) {
    Blob bytes(4, 0);
    bytes.insert(bytes.end(), kStoreProvider.ab, kStoreProvider.ab + sizeof kStoreProvider.ab);
    bytes.insert(bytes.end(), entry.storeUid.begin(), entry.storeUid.end());
    bytes.push_back(static_cast<BYTE>(entry.kind));
    // Lowest byte first on any host: 258 becomes 02 01 and six zero bytes.
    for (int i = 0; i < 8; ++i)
        bytes.push_back(static_cast<BYTE>(static_cast<std::uint64_t>(entry.id) >> (8 * i)));
    return bytes;
}

std::optional<StoreEntry> ParseStoreEntryId(std::span<const BYTE> entryId) {
    // With the exact size known, the fixed offsets below stay inside the span.
    if (entryId.size() != kSize || !HasProvider(entryId, kStoreProvider))
        return std::nullopt;
    StoreEntry entry;
    auto at = entryId.begin() + 4 + sizeof(MAPIUID);
    entry.storeUid.assign(at, at + kUidSize);
    at += kUidSize;
    BYTE kind = *at++;
    if (kind != 'S' && kind != 'F' && kind != 'M')
        return std::nullopt;
    entry.kind = static_cast<StoreObject>(kind);
    std::uint64_t id = 0;
    for (int i = 0; i < 8; ++i)
        id |= static_cast<std::uint64_t>(*at++) << (8 * i);
    entry.id = static_cast<std::int64_t>(id);
    return entry;
}

}  // namespace vl::mapi

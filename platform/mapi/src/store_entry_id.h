// Entry identifiers of stores, folders and messages: the store's unique identifier, the kind
// of object and its number in the world.
#pragma once

#include "mapi/property.h"

#include <cstdint>
#include <optional>
#include <span>

namespace vl::mapi {

enum class StoreObject : BYTE { Store = 'S', Folder = 'F', Message = 'M' };

struct StoreEntry {
    Blob storeUid;  // 16 bytes
    StoreObject kind = StoreObject::Store;
    std::int64_t id = 0;  // the folder's or message's number; 0 for the store
};

Blob StoreEntryId(const StoreEntry& entry);
std::optional<StoreEntry> ParseStoreEntryId(std::span<const BYTE> entryId);

}  // namespace vl::mapi

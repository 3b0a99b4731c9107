// The registry of handed-out blocks and DAPIFreeMemory.
#include "dapi_block.h"

#include "dapi/dapi.h"
#include "dapi/dapi_allocations.h"

#include <cstring>
#include <mutex>
#include <unordered_map>

namespace vl::dapi {

namespace {

// Keeps handed-out memory alive until it is freed by address or its loan to a callback ends. A
// Block is filled first; Publish then takes ownership and files it under the address the caller
// gets, and both ways of freeing go through Unregister. One mutex guards the map and the counter.
struct Registration {
    std::uint64_t number;
    std::unique_ptr<Block> block;
};

struct Registry {
    std::mutex mutex;
    // Starts at 1 because Unregister takes number 0 to mean any registration at the address.
    std::uint64_t nextNumber = 1;
    std::unordered_map<const void*, Registration> blocks;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

// Taken out under the lock, destroyed outside it.
std::unique_ptr<Block> Unregister(const void* handedOut, std::uint64_t number) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    auto found = registry.blocks.find(handedOut);
    // If a callback frees registration 7 and its address is reused for 9, the loan's 7 does not
    // match and 9 stays.
    if (found == registry.blocks.end() || (number != 0 && found->second.number != number))
        return nullptr;
    std::unique_ptr<Block> block = std::move(found->second.block);
    registry.blocks.erase(found);
    return block;
}

}  // namespace

std::byte* Block::Allocate(std::size_t size) {
    // When the vector grows only the owning pointers move, so addresses returned earlier stay
    // valid.
    m_chunks.push_back(std::make_unique<std::byte[]>(size));
    return m_chunks.back().get();
}

char* Block::CopyString(std::string_view text) {
    // New zeroes the extra byte, which ends the string.
    char* copy = New<char>(text.size() + 1);
    std::memcpy(copy, text.data(), text.size());
    return copy;
}

std::uint8_t* Block::CopyBytes(std::span<const std::uint8_t> bytes) {
    // New reserves room for at least one record, so empty input still gets a non-null address.
    std::uint8_t* copy = New<std::uint8_t>(bytes.size());
    if (!bytes.empty())
        std::memcpy(copy, bytes.data(), bytes.size());
    return copy;
}

std::uint64_t Publish(std::unique_ptr<Block> block, const void* handedOut) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    std::uint64_t number = registry.nextNumber++;
    registry.blocks[handedOut] = Registration{number, std::move(block)};
    return number;
}

bool Release(const void* handedOut) {
    return Unregister(handedOut, 0) != nullptr;
}

LentBlock::~LentBlock() {
    Unregister(m_handedOut, m_registration);
}

std::size_t LiveAllocations() {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    return registry.blocks.size();
}

}  // namespace vl::dapi

void DAPIFreeMemory(LPVOID lpMem) {
    // Memory the API did not hand out, or gave back already, is left alone: the platform would
    // corrupt its heap here.
    if (lpMem)
        vl::dapi::Release(lpMem);
}

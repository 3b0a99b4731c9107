// Global memory blocks, known by their address and checked on every call.
#include "win32/clipboard.h"

#include "clipboard_memory.h"
#include "win32/errors.h"
#include "win32/last_error.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace {

// Backs the global memory calls with heap arrays held in one process-wide map, where a handle is
// simply the address of its array. Calls that take a handle look it up under the map's mutex, so
// an unknown one is refused without being read. A block keeps its address from GlobalAlloc to
// GlobalFree, so the lock count only decides what GlobalUnlock reports.
struct Block {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
    unsigned locks = 0;
};

struct Blocks {
    std::mutex mutex;
    std::map<const void*, Block> byAddress;
};

Blocks& AllBlocks() {
    static Blocks blocks;
    return blocks;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes) {
    if (uFlags & ~(GMEM_MOVEABLE | GMEM_ZEROINIT)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Block block;
    block.size = dwBytes;
    // A request for 0 bytes still allocates one, so that the block has an address to serve as its
    // key, while size stays 0. The trailing () zeroes the bytes whether or not GMEM_ZEROINIT was
    // given.
    block.bytes.reset(new (std::nothrow) char[dwBytes == 0 ? 1 : dwBytes]());
    if (!block.bytes) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // Read before the move below, which leaves block.bytes null.
    void* address = block.bytes.get();
    Blocks& blocks = AllBlocks();
    std::lock_guard lock(blocks.mutex);
    blocks.byAddress.emplace(address, std::move(block));
    return address;
}

LPVOID GlobalLock(HGLOBAL hMem) {
    Blocks& blocks = AllBlocks();
    std::lock_guard lock(blocks.mutex);
    auto it = blocks.byAddress.find(hMem);
    if (it == blocks.byAddress.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    ++it->second.locks;
    return it->second.bytes.get();
}

BOOL GlobalUnlock(HGLOBAL hMem) {
    Blocks& blocks = AllBlocks();
    std::lock_guard lock(blocks.mutex);
    auto it = blocks.byAddress.find(hMem);
    if (it == blocks.byAddress.end())
        return vl::win32::Fail(ERROR_INVALID_HANDLE);
    // A count of 2 drops to 1 and gives TRUE. A count of 1 or 0 ends at NO_ERROR, which tells a
    // block that is now unlocked from a bad handle.
    if (it->second.locks > 0 && --it->second.locks > 0)
        return TRUE;
    return vl::win32::Fail(NO_ERROR);
}

HGLOBAL GlobalFree(HGLOBAL hMem) {
    // Declared before the lock and so destroyed after it: the memory is released once the mutex is
    // free.
    Block released;
    Blocks& blocks = AllBlocks();
    std::lock_guard lock(blocks.mutex);
    auto it = blocks.byAddress.find(hMem);
    if (it == blocks.byAddress.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return hMem;
    }
    released = std::move(it->second);
    blocks.byAddress.erase(it);
    return nullptr;
}

namespace vl::win32 {

std::optional<std::string> GlobalText(HGLOBAL block) {
    Blocks& blocks = AllBlocks();
    std::lock_guard lock(blocks.mutex);
    auto it = blocks.byAddress.find(block);
    if (it == blocks.byAddress.end())
        return std::nullopt;
    const char* bytes = it->second.bytes.get();
    // The size bounds the search, so a block without a terminator is read to its end and one of
    // size 0 gives empty text.
    return std::string(bytes, strnlen(bytes, it->second.size));
}

HGLOBAL GlobalFromText(const std::string& text) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    if (block)
        std::memcpy(block, text.c_str(), text.size() + 1);
    return block;
}

}  // namespace vl::win32

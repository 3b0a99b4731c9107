// Local memory blocks, known by their address so that every free is checked.
#include "win32/memory.h"

#include "win32/errors.h"
#include "win32/last_error.h"

#include <map>
#include <memory>
#include <mutex>
#include <new>

namespace {

// Keeps the blocks from LocalAlloc in one map by address, which owns their bytes until LocalFree
// erases the entry. An address that is not in the map, such as one already freed, is refused with
// an error instead of reaching the heap. The mutex guards the map in both calls.
struct LocalBlocks {
    std::mutex mutex;
    std::map<const void*, std::unique_ptr<char[]>> byAddress;
};

LocalBlocks& AllLocalBlocks() {
    static LocalBlocks blocks;
    return blocks;
}

}  // namespace

HLOCAL LocalAlloc(UINT uFlags, SIZE_T uBytes) {
    if (uFlags & ~LMEM_ZEROINIT) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // A request for 0 bytes still gets one, so it has an address of its own. The trailing
    // parentheses zero the block whether or not LMEM_ZEROINIT was given.
    std::unique_ptr<char[]> bytes(new (std::nothrow) char[uBytes == 0 ? 1 : uBytes]());
    if (!bytes) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // Taken before the move below, which leaves bytes empty.
    void* address = bytes.get();
    LocalBlocks& blocks = AllLocalBlocks();
    std::lock_guard lock(blocks.mutex);
    blocks.byAddress.emplace(address, std::move(bytes));
    return address;
}

HLOCAL LocalFree(HLOCAL hMem) {
    if (!hMem)
        return nullptr;
    LocalBlocks& blocks = AllLocalBlocks();
    std::lock_guard lock(blocks.mutex);
    auto it = blocks.byAddress.find(hMem);
    if (it == blocks.byAddress.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return hMem;
    }
    blocks.byAddress.erase(it);
    return nullptr;
}

// Messaging buffers: each allocation carries a header that links it to its parent, so that
// freeing a buffer frees everything allocated "more" on it. Live buffers are kept in a set, so
// that freeing a foreign or already freed pointer is harmless.
#include "mapi/memory.h"

#include "mapi/errors.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <mutex>
#include <unordered_set>

namespace {

// Trees are at most one level deep: a root has a null parent and owns a list of children, and a
// child points straight to its root. The 16-byte alignment pads the header to a multiple of 16, so
// the user's bytes after it keep the alignment calloc gives the block.
struct alignas(16) BlockHeader {
    BlockHeader* parent;
    BlockHeader* firstChild;
    BlockHeader* nextSibling;
};

// Guards the live set and the links in all headers; both must change together.
std::mutex g_mutex;
// Never destroyed: any thread may allocate or free a buffer while the process ends.
std::unordered_set<void*>& LiveBuffers() {
    static auto& live = *new std::unordered_set<void*>;
    return live;
}

// Callers see only the address just past the header. HeaderOf is the inverse and is valid only for
// pointers found in the live set, since it steps back without a check.
void* UserPart(BlockHeader* block) {
    return block + 1;
}
BlockHeader* HeaderOf(void* user) {
    return static_cast<BlockHeader*>(user) - 1;
}

BlockHeader* NewBlock(ULONG size) {
    // Zeroed memory makes a new block a root without children or siblings, and the caller's bytes
    // start as zero. Because of the header, a request for 0 bytes still yields a distinct pointer.
    auto* block = static_cast<BlockHeader*>(std::calloc(1, sizeof(BlockHeader) + size));
    return block;
}

}  // namespace

SCODE MAPIAllocateBuffer(ULONG cbSize, LPVOID* lppBuffer) {
    if (!lppBuffer)
        return MAPI_E_INVALID_PARAMETER;
    *lppBuffer = nullptr;
    // Allocated outside the lock, which is possible because no other thread can know this block
    // yet.
    BlockHeader* block = NewBlock(cbSize);
    if (!block)
        return MAPI_E_NOT_ENOUGH_MEMORY;
    std::lock_guard lock(g_mutex);
    LiveBuffers().insert(UserPart(block));
    *lppBuffer = UserPart(block);
    return S_OK;
}

SCODE MAPIAllocateMore(ULONG cbSize, LPVOID lpObject, LPVOID* lppBuffer) {
    if (!lppBuffer)
        return MAPI_E_INVALID_PARAMETER;
    *lppBuffer = nullptr;
    std::lock_guard lock(g_mutex);
    // The lock is held from this test until the new block is linked, so another thread cannot free
    // the parent in between.
    if (!lpObject || !LiveBuffers().contains(lpObject))
        return MAPI_E_INVALID_PARAMETER;
    BlockHeader* root = HeaderOf(lpObject);
    // The object may itself have been allocated with MAPIAllocateMore. Climbing to the root keeps
    // the tree flat, which is what lets MAPIFreeBuffer release it with one loop and no recursion.
    while (root->parent)
        root = root->parent;
    BlockHeader* block = NewBlock(cbSize);
    if (!block)
        return MAPI_E_NOT_ENOUGH_MEMORY;
    block->parent = root;
    block->nextSibling = root->firstChild;
    root->firstChild = block;
    // Children are registered too, so they can serve as lpObject in later calls.
    LiveBuffers().insert(UserPart(block));
    *lppBuffer = UserPart(block);
    return S_OK;
}

ULONG MAPIFreeBuffer(LPVOID lpBuffer) {
    if (!lpBuffer)
        return 0;
    std::lock_guard lock(g_mutex);
    auto& live = LiveBuffers();
    if (!live.contains(lpBuffer))
        return 0;
    BlockHeader* block = HeaderOf(lpBuffer);
    // A child goes only with its root. Freeing it alone would leave a dangling entry in the root's
    // list, so the call does nothing and still returns 0.
    if (block->parent)
        return 0;
    for (BlockHeader* child = block->firstChild; child;) {
        // The link lives in the block about to be freed, so it has to be read first.
        BlockHeader* next = child->nextSibling;
        live.erase(UserPart(child));
        std::free(child);
        child = next;
    }
    live.erase(lpBuffer);
    std::free(block);
    return 0;
}

void FreeProws(LPSRowSet lpRows) {
    if (!lpRows)
        return;
    // Each row's property array is a buffer of its own and not a child of the row set. The arrays
    // go first because their pointers are stored inside lpRows.
    for (ULONG i = 0; i < lpRows->cRows; ++i)
        MAPIFreeBuffer(lpRows->aRow[i].lpProps);
    MAPIFreeBuffer(lpRows);
}

namespace {

constexpr ULONG Aligned(std::size_t size) {
    // Rounds up to a multiple of 8: 1 becomes 8, 8 stays 8 and 9 becomes 16. This keeps pointers
    // and structures in the data area aligned.
    return static_cast<ULONG>((size + 7) & ~std::size_t{7});
}

// The bytes a value's data takes after the array; nullopt for a type we do not copy.
std::optional<ULONG> DataSize(const SPropValue& value) {
    // The sizes here must agree with what CopyData takes for the same type. If one changes without
    // the other, a buffer sized by ScCountProps no longer fits the copy.
    const PV& v = value.Value;
    switch (PROP_TYPE(value.ulPropTag)) {
        case PT_UNSPECIFIED:
        case PT_NULL:
        case PT_LONG:
        case PT_ERROR:
        case PT_BOOLEAN:
        case PT_OBJECT:
        case PT_SYSTIME:
            return 0;
        case PT_STRING8:
            // The terminator counts: "abc" needs 4 bytes and takes 8. A null pointer takes no room
            // and stays null in the copy.
            return v.lpszA ? Aligned(std::strlen(v.lpszA) + 1) : 0;
        case PT_UNICODE: {
            if (!v.lpszW)
                return 0;
            std::size_t length = 0;
            while (v.lpszW[length])
                ++length;
            return Aligned((length + 1) * sizeof(WCHAR));
        }
        case PT_BINARY:
            return Aligned(v.bin.cb);
        case PT_MV_LONG:
            return Aligned(v.MVl.cValues * sizeof(LONG));
        case PT_MV_STRING8: {
            // Room for the pointer array comes first, then each string is rounded up separately,
            // just as CopyData lays them out.
            ULONG size = Aligned(v.MVszA.cValues * sizeof(LPSTR));
            for (ULONG i = 0; i < v.MVszA.cValues; ++i)
                size += Aligned(std::strlen(v.MVszA.lppszA[i]) + 1);
            return size;
        }
        case PT_MV_UNICODE: {
            ULONG size = Aligned(v.MVszW.cValues * sizeof(LPWSTR));
            for (ULONG i = 0; i < v.MVszW.cValues; ++i) {
                std::size_t length = 0;
                while (v.MVszW.lppszW[i][length])
                    ++length;
                size += Aligned((length + 1) * sizeof(WCHAR));
            }
            return size;
        }
        case PT_MV_BINARY: {
            ULONG size = Aligned(v.MVbin.cValues * sizeof(SBinary));
            for (ULONG i = 0; i < v.MVbin.cValues; ++i)
                size += Aligned(v.MVbin.lpbin[i].cb);
            return size;
        }
    }
    return std::nullopt;
}

// Hands out room from the data area of a copy.
class DataArea {
public:
    // Moves a pointer forward through memory the caller owns. It knows no end, so the buffer must
    // already be large enough by ScCountProps.
    explicit DataArea(BYTE* next) : m_next(next) {}
    void* Take(const void* source, std::size_t size) {
        BYTE* place = m_next;
        // An empty value may come with a null source, which memcpy must not be given even for 0
        // bytes.
        if (size)
            std::memcpy(place, source, size);
        m_next += Aligned(size);
        return place;
    }
    // For arrays of pointers or SBinary, whose elements are filled in only as the items themselves
    // are copied.
    void* Reserve(std::size_t size) {
        BYTE* place = m_next;
        m_next += Aligned(size);
        return place;
    }
    BYTE* Next() const { return m_next; }

private:
    BYTE* m_next;
};

std::size_t WideLength(const WCHAR* text) {
    std::size_t length = 0;
    while (text[length])
        ++length;
    return length;
}

// The target starts as a plain copy whose pointers still lead to the source's data. Each is used
// to read the source and then replaced by the address of the copy; values held inside the
// structure need nothing more.
void CopyData(SPropValue& target, DataArea& area) {
    PV& v = target.Value;
    switch (PROP_TYPE(target.ulPropTag)) {
        case PT_STRING8:
            if (v.lpszA)
                v.lpszA = static_cast<LPSTR>(area.Take(v.lpszA, std::strlen(v.lpszA) + 1));
            break;
        case PT_UNICODE:
            if (v.lpszW)
                v.lpszW = static_cast<LPWSTR>(
                    area.Take(v.lpszW, (WideLength(v.lpszW) + 1) * sizeof(WCHAR)));
            break;
        case PT_BINARY:
            v.bin.lpb = static_cast<LPBYTE>(area.Take(v.bin.lpb, v.bin.cb));
            break;
        case PT_MV_LONG:
            v.MVl.lpl = static_cast<LONG*>(area.Take(v.MVl.lpl, v.MVl.cValues * sizeof(LONG)));
            break;
        case PT_MV_STRING8: {
            auto* items = static_cast<LPSTR*>(area.Reserve(v.MVszA.cValues * sizeof(LPSTR)));
            for (ULONG i = 0; i < v.MVszA.cValues; ++i)
                items[i] = static_cast<LPSTR>(
                    area.Take(v.MVszA.lppszA[i], std::strlen(v.MVszA.lppszA[i]) + 1));
            // Replaced only after the loop, which still reads the source strings through the old
            // pointer.
            v.MVszA.lppszA = items;
            break;
        }
        case PT_MV_UNICODE: {
            auto* items = static_cast<LPWSTR*>(area.Reserve(v.MVszW.cValues * sizeof(LPWSTR)));
            for (ULONG i = 0; i < v.MVszW.cValues; ++i)
                items[i] = static_cast<LPWSTR>(area.Take(
                    v.MVszW.lppszW[i], (WideLength(v.MVszW.lppszW[i]) + 1) * sizeof(WCHAR)));
            v.MVszW.lppszW = items;
            break;
        }
        case PT_MV_BINARY: {
            auto* items = static_cast<SBinary*>(area.Reserve(v.MVbin.cValues * sizeof(SBinary)));
            for (ULONG i = 0; i < v.MVbin.cValues; ++i) {
                items[i].cb = v.MVbin.lpbin[i].cb;
                items[i].lpb =
                    static_cast<LPBYTE>(area.Take(v.MVbin.lpbin[i].lpb, v.MVbin.lpbin[i].cb));
            }
            v.MVbin.lpbin = items;
            break;
        }
        default:
            break;
    }
}

}  // namespace

// Gives the size of one block holding the property array followed by its data, the layout
// ScCopyProps writes. With a null lpcb the call only checks that the types can be copied.
SCODE ScCountProps(int cValues, LPSPropValue lpPropArray, ULONG* lpcb) {
    if (cValues < 0 || (cValues > 0 && !lpPropArray))
        return MAPI_E_INVALID_PARAMETER;
    ULONG total = Aligned(static_cast<std::size_t>(cValues) * sizeof(SPropValue));
    for (int i = 0; i < cValues; ++i) {
        auto size = DataSize(lpPropArray[i]);
        if (!size)
            return MAPI_E_INVALID_PARAMETER;
        total += *size;
    }
    if (lpcb)
        *lpcb = total;
    return S_OK;
}

SCODE ScCopyProps(int cValues, LPSPropValue lpPropArray, LPVOID lpvDst, ULONG* lpcb) {
    if (cValues < 0 || (cValues > 0 && !lpPropArray) || !lpvDst)
        return MAPI_E_INVALID_PARAMETER;
    // All types are checked before the first write, so an unsupported one leaves the destination
    // untouched.
    for (int i = 0; i < cValues; ++i)
        if (!DataSize(lpPropArray[i]))
            return MAPI_E_INVALID_PARAMETER;
    auto* target = static_cast<SPropValue*>(lpvDst);
    std::memmove(target, lpPropArray, static_cast<std::size_t>(cValues) * sizeof(SPropValue));
    auto* start = static_cast<BYTE*>(lpvDst);
    // Data begins after the rounded array, at the offset ScCountProps starts its total from.
    DataArea area(start + Aligned(static_cast<std::size_t>(cValues) * sizeof(SPropValue)));
    for (int i = 0; i < cValues; ++i)
        CopyData(target[i], area);
    // The distance covered includes the array and the rounding, so it equals the ScCountProps
    // total for the same properties.
    if (lpcb)
        *lpcb = static_cast<ULONG>(area.Next() - start);
    return S_OK;
}

// Counts buffers made with MAPIAllocateMore as well as roots: one root with two children counts as
// 3.
std::size_t vl::mapi::LiveBufferCount() {
    std::lock_guard lock(g_mutex);
    return LiveBuffers().size();
}

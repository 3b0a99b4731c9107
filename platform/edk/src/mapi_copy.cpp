// MAPI buffers with copies of bytes and texts.
#include "mapi_copy.h"

#include <mapi/memory.h>

#include <cstring>
#include <limits>

namespace vl::edk {

namespace {

// A zeroed buffer of size bytes (at least one) with the bytes at its start.
HRESULT Copy(const void* bytes, std::size_t count, std::size_t size, LPVOID* buffer) {
    if (!buffer)
        return MAPI_E_INVALID_PARAMETER;
    *buffer = nullptr;
    if (size >= std::numeric_limits<ULONG>::max())
        return MAPI_E_NOT_ENOUGH_MEMORY;
    void* copy = nullptr;
    if (SCODE sc = MAPIAllocateBuffer(static_cast<ULONG>(size == 0 ? 1 : size), &copy); sc != S_OK)
        return sc;
    if (count)
        std::memcpy(copy, bytes, count);
    *buffer = copy;
    return S_OK;
}

}  // namespace

HRESULT CopyToMapiBuffer(std::span<const BYTE> bytes, LPVOID* buffer) {
    return Copy(bytes.data(), bytes.size(), bytes.size(), buffer);
}

HRESULT CopyTextToMapiBuffer(std::string_view text, LPSTR* buffer) {
    if (!buffer)
        return MAPI_E_INVALID_PARAMETER;
    void* copy = nullptr;
    HRESULT hr = Copy(text.data(), text.size(), text.size() + 1, &copy);
    *buffer = static_cast<LPSTR>(copy);
    return hr;
}

}  // namespace vl::edk

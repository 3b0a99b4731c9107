// Handing bytes and texts out in MAPI buffers that callers free with MAPIFreeBuffer.
#pragma once

#include <win32/types.h>

#include <span>
#include <string_view>

namespace vl::edk {

// The bytes in a new buffer.
HRESULT CopyToMapiBuffer(std::span<const BYTE> bytes, LPVOID* buffer);
// The text and its terminating zero.
HRESULT CopyTextToMapiBuffer(std::string_view text, LPSTR* buffer);

}  // namespace vl::edk

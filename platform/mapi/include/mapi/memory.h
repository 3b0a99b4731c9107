// Messaging memory: buffers that callers free with MAPIFreeBuffer, allocations linked to a
// buffer (freed with it), and the helpers that count, copy and free property data.
#pragma once

#include "mapi/errors.h"
#include "mapi/rows.h"
#include "win32/types.h"

#include <cstddef>

// A buffer of at least cbSize bytes, zeroed; MAPI_E_NOT_ENOUGH_MEMORY when it cannot be had.
SCODE MAPIAllocateBuffer(ULONG cbSize, LPVOID* lppBuffer);
// A buffer that belongs to lpObject (a buffer from MAPIAllocateBuffer, or one linked to it)
// and is freed together with it.
SCODE MAPIAllocateMore(ULONG cbSize, LPVOID lpObject, LPVOID* lppBuffer);
// Frees a buffer and everything linked to it. Null is fine; a linked buffer on its own is
// left for its parent, and a pointer that is no messaging buffer is ignored.
ULONG MAPIFreeBuffer(LPVOID lpBuffer);

// Frees each row's values and then the row set.
void FreeProws(LPSRowSet lpRows);

// The bytes that ScCopyProps needs for the values and the data they point to.
SCODE ScCountProps(int cValues, LPSPropValue lpPropArray, ULONG* lpcb);
// Copies the values into lpvDst (the array first, then the data), pointers into lpvDst.
SCODE ScCopyProps(int cValues, LPSPropValue lpPropArray, LPVOID lpvDst, ULONG* lpcb);

namespace vl::mapi {

// The messaging buffers of this process that are allocated and not yet freed (linked ones
// included), for leak checks.
std::size_t LiveBufferCount();

}  // namespace vl::mapi

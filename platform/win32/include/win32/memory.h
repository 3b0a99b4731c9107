// Local memory blocks: what the system allocates for a caller (FormatMessage's buffer), freed
// with LocalFree.
#pragma once

#include "win32/types.h"

inline constexpr UINT LMEM_FIXED = 0x0000;
inline constexpr UINT LMEM_ZEROINIT = 0x0040;
inline constexpr UINT LPTR = LMEM_FIXED | LMEM_ZEROINIT;

// Fixed blocks only: the handle is the block's address. Blocks are always zeroed.
HLOCAL LocalAlloc(UINT uFlags, SIZE_T uBytes);
// Null on success (and for null); a handle that is no live block is returned with
// ERROR_INVALID_HANDLE, so a second free cannot corrupt anything.
HLOCAL LocalFree(HLOCAL hMem);

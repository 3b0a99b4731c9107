// The per-thread last error of the Win32 interface.
#pragma once

#include "win32/types.h"

DWORD GetLastError();
void SetLastError(DWORD code);

namespace vl::win32 {

// Sets the last error and returns FALSE, the shape of most failing calls.
inline BOOL Fail(DWORD code) {
    SetLastError(code);
    return FALSE;
}

}  // namespace vl::win32

// Starting and ending the messaging system in a process.
#pragma once

#include "win32/types.h"

inline constexpr ULONG MAPI_INIT_VERSION = 0;

inline constexpr ULONG MAPI_MULTITHREAD_NOTIFICATIONS = 0x00000001;
inline constexpr ULONG MAPI_NT_SERVICE = 0x00010000;

struct MAPIINIT_0 {
    ULONG ulVersion;
    ULONG ulFlags;
};
using MAPIINIT = MAPIINIT_0;
using LPMAPIINIT = MAPIINIT*;

// Counted: every successful call wants one MAPIUninitialize. Fails with
// MAPI_E_NOT_INITIALIZED on a machine without the messaging system.
HRESULT MAPIInitialize(LPVOID lpMapiInit);
void MAPIUninitialize();

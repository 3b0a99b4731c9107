// Threads of this process; a thread's handle is signalled when the thread has ended.
#pragma once

#include "win32/types.h"

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID lpThreadParameter);

// The thread runs at once: dwCreationFlags must be 0 (ERROR_INVALID_PARAMETER otherwise).
HANDLE CreateThread(LPSECURITY_ATTRIBUTES lpThreadAttributes, SIZE_T dwStackSize,
                    LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter,
                    DWORD dwCreationFlags, LPDWORD lpThreadId);

// The system's thread and process identifiers, unique among the running ones of the machine.
DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();

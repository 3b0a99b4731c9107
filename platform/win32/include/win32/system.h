// What a program learns about the machine it runs on: its name and its version of Windows.
#pragma once

#include "win32/types.h"

// The current machine's name. *lpnSize is the buffer's size in characters; on success it becomes
// the name's length; a buffer without room for the name and its terminator fails with
// ERROR_BUFFER_OVERFLOW and *lpnSize becomes the size needed.
BOOL GetComputerName(LPSTR lpBuffer, LPDWORD lpnSize);

// The account this process runs as, without its domain. *lpnSize is the buffer's size in
// characters including the terminator; too small fails with ERROR_INSUFFICIENT_BUFFER and
// *lpnSize becomes the size needed; on success it counts the terminator, as on the platform.
BOOL GetUserName(LPSTR lpBuffer, LPDWORD lpnSize);

inline constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
inline constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

struct OSVERSIONINFO {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
};
using LPOSVERSIONINFO = OSVERSIONINFO*;

// Windows NT 4.0 (build 1381) or Windows 95 (4.0, build 950), as the machine of the world runs.
// dwOSVersionInfoSize must be at least the structure's size (ERROR_INSUFFICIENT_BUFFER).
BOOL GetVersionEx(LPOSVERSIONINFO lpVersionInformation);

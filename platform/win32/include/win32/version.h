// Version information of files in the world, read from their version resource.
#pragma once

#include "win32/types.h"

// The fixed part of the version information, as VerQueryValue gives it for "\".
struct VS_FIXEDFILEINFO {
    DWORD dwSignature;  // 0xFEEF04BD
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;  // major << 16 | minor
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};
using PUINT = UINT*;

// The size of the file's version information, 0 on failure: the path's codes (2, 3, 53, ...),
// ERROR_RESOURCE_TYPE_NOT_FOUND for a file without version information. *lpdwHandle becomes 0.
DWORD GetFileVersionInfoSize(LPCSTR lptstrFilename, LPDWORD lpdwHandle);
DWORD GetFileVersionInfoSizeA(LPCSTR lptstrFilename, LPDWORD lpdwHandle);
// Copies the version information into lpData; ERROR_INSUFFICIENT_BUFFER when dwLen is below
// the size GetFileVersionInfoSize gives. dwHandle is ignored.
BOOL GetFileVersionInfo(LPCSTR lptstrFilename, DWORD dwHandle, DWORD dwLen, LPVOID lpData);
BOOL GetFileVersionInfoA(LPCSTR lptstrFilename, DWORD dwHandle, DWORD dwLen, LPVOID lpData);
// A value inside the block: "\" the VS_FIXEDFILEINFO, "\VarFileInfo\Translation" the pairs
// of language and code page (WORD each, the first pair first), "\StringFileInfo\040904b0\Name"
// the terminated text (*puLen counts the terminator). Names compare without regard to case.
// The value points into the block. FALSE with ERROR_RESOURCE_TYPE_NOT_FOUND when it is absent.
BOOL VerQueryValue(LPCVOID pBlock, LPCSTR lpSubBlock, LPVOID* lplpBuffer, PUINT puLen);

// Listing a module's resources: its types, the names of one type and the languages of one
// resource, each handed to a callback in the order the resource script gave them.
#pragma once

#include "win32/types.h"

inline constexpr DWORD ERROR_RESOURCE_ENUM_USER_STOP = 15106;

// A numeric type or name comes as MAKEINTRESOURCE(id), a string one as its upper-case text,
// which lives until the callback returns. Returning FALSE ends the listing.
using ENUMRESTYPEPROC = BOOL (*)(HMODULE hModule, LPSTR lpType, LONG_PTR lParam);
using ENUMRESNAMEPROC = BOOL (*)(HMODULE hModule, LPCSTR lpType, LPSTR lpName, LONG_PTR lParam);
using ENUMRESLANGPROC = BOOL (*)(HMODULE hModule, LPCSTR lpType, LPCSTR lpName, WORD wLanguage,
                                 LONG_PTR lParam);

// Each distinct value once. A null module is the running program. TRUE when the callback saw
// every value; FALSE with ERROR_RESOURCE_ENUM_USER_STOP when it ended the listing, with
// ERROR_RESOURCE_DATA_NOT_FOUND for a module without resources, ..._TYPE_ or ..._NAME_NOT_FOUND
// for a type or name it does not have, ERROR_INVALID_HANDLE for a handle that is no module and
// ERROR_INVALID_PARAMETER for a missing callback, type or name.
BOOL EnumResourceTypes(HMODULE hModule, ENUMRESTYPEPROC lpEnumFunc, LONG_PTR lParam);
BOOL EnumResourceNames(HMODULE hModule, LPCSTR lpType, ENUMRESNAMEPROC lpEnumFunc, LONG_PTR lParam);
BOOL EnumResourceLanguages(HMODULE hModule, LPCSTR lpType, LPCSTR lpName,
                           ENUMRESLANGPROC lpEnumFunc, LONG_PTR lParam);

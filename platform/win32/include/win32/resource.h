// The resources of a module (dialog templates, strings, menus, bitmaps and icons, version
// information, message tables, binary data), as its resource script built them.
#pragma once

#include "win32/types.h"

#include <rc/dialog_template.h>

#include <optional>

// A numeric resource name or type travels in the pointer itself, as the platform has it; a
// string name "#129" is the number 129 as well.
inline LPSTR MAKEINTRESOURCE(WORD id) {
    return reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>(id));
}
inline bool IS_INTRESOURCE(LPCSTR name) {
    return (reinterpret_cast<ULONG_PTR>(name) >> 16) == 0;
}

inline const LPSTR RT_BITMAP = MAKEINTRESOURCE(2);
inline const LPSTR RT_ICON = MAKEINTRESOURCE(3);
inline const LPSTR RT_MENU = MAKEINTRESOURCE(4);
inline const LPSTR RT_DIALOG = MAKEINTRESOURCE(5);
inline const LPSTR RT_STRING = MAKEINTRESOURCE(6);
inline const LPSTR RT_RCDATA = MAKEINTRESOURCE(10);
inline const LPSTR RT_MESSAGETABLE = MAKEINTRESOURCE(11);
inline const LPSTR RT_GROUP_ICON = MAKEINTRESOURCE(14);
inline const LPSTR RT_VERSION = MAKEINTRESOURCE(16);

// A null module is the running program. Failures: ERROR_RESOURCE_DATA_NOT_FOUND for a module
// without resources, then ..._TYPE_, ..._NAME_ and ..._LANG_NOT_FOUND; ERROR_INVALID_HANDLE for
// a handle that is no module. Resource handles and data stay valid until the module is freed.
HRSRC FindResource(HMODULE hModule, LPCSTR lpName, LPCSTR lpType);
// A language of 0 (neutral) takes the resource of any language.
HRSRC FindResourceEx(HMODULE hModule, LPCSTR lpType, LPCSTR lpName, WORD wLanguage);
HGLOBAL LoadResource(HMODULE hModule, HRSRC hResInfo);
LPVOID LockResource(HGLOBAL hResData);
// 0 with ERROR_INVALID_HANDLE for a resource handle that is not of the module.
DWORD SizeofResource(HMODULE hModule, HRSRC hResInfo);
// Resources live as long as their module: nothing to free, FALSE as the platform returns.
BOOL FreeResource(HGLOBAL hResData);

// Copies at most cchBufferMax - 1 bytes of the string (never half a character) and a
// terminator; the number of bytes copied. 0 for a string that is missing or empty
// (ERROR_RESOURCE_NAME_NOT_FOUND) and for a buffer of size 0.
int LoadString(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax);

namespace vl::win32 {

// The dialog template of a module by MAKEINTRESOURCE(id) or name; nullopt with the error of
// FindResource when it is missing.
std::optional<vl::rc::DialogTemplate> FindDialogTemplate(HINSTANCE instance, LPCSTR name);

}  // namespace vl::win32

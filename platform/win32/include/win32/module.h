// Modules of the running process: the program, the product's libraries (real shared libraries
// loaded from the world), the system's own libraries built into the stand-ins, and libraries
// loaded only for their resources.
#pragma once

#include "win32/types.h"

#include <string_view>

// Maps the file for its resources only: no code of it runs and GetProcAddress finds nothing.
inline constexpr DWORD LOAD_LIBRARY_AS_DATAFILE = 0x00000002;

// Reasons a library's DllMain is called with.
inline constexpr DWORD DLL_PROCESS_DETACH = 0;
inline constexpr DWORD DLL_PROCESS_ATTACH = 1;

// A library loaded by a running program is held by it, as the program's own file is: replacing
// or deleting it fails until its last FreeLibrary or the end of the program.
// A bare name (".DLL" added when it has no extension) is looked for in the program's folder,
// then the machine's system folder, then the Windows folder; a name with a folder is a path as
// this process sees it. The system's own libraries ("PSAPI.DLL", "KERNEL32.DLL", "USER32.DLL",
// "ADVAPI32.DLL", "MAPI32.DLL", "DAPI.DLL") load only where their file is there. Any other
// library is loaded as the shared library it is, and its DllMain, when it exports one, is called
// with DLL_PROCESS_ATTACH (FALSE from it fails the load with 1114). Loading a module again gives
// the same handle and counts one more reference. Not found: ERROR_MOD_NOT_FOUND; a file that is
// no library: ERROR_BAD_EXE_FORMAT.
HMODULE LoadLibrary(LPCSTR lpLibFileName);
// dwFlags 0 or LOAD_LIBRARY_AS_DATAFILE; hFile must be null. Each data-file load is a module of
// its own, freed by FreeLibrary.
HMODULE LoadLibraryEx(LPCSTR lpLibFileName, HANDLE hFile, DWORD dwFlags);
// Drops one reference; the last one lets go of the library's file and unloads the library (after
// DllMain with DLL_PROCESS_DETACH). When the world cannot be told, it fails (ERROR_BUSY) and the
// library stays loaded.
BOOL FreeLibrary(HMODULE hLibModule);
// A product library's exported extern "C" function, or a stand-in function registered for a
// system library. MAKEINTRESOURCE(n) asks for the function of ordinal n in the library's
// ordinal table (win32/export_ordinals.h). ERROR_PROC_NOT_FOUND for a name or ordinal the
// module does not export.
FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
// Null: the running program. Otherwise a module loaded (not as a data file) by its file name or
// full path, without regard to case; ERROR_MOD_NOT_FOUND when it is not loaded.
HMODULE GetModuleHandle(LPCSTR lpModuleName);
// The module's path as its machine sees it; for the program, the VL_PROGRAM it was started
// with. The length without the terminator; a path that does not fit is cut to nSize - 1
// characters and nSize returned (ERROR_INSUFFICIENT_BUFFER).
DWORD GetModuleFileName(HMODULE hModule, LPSTR lpFilename, DWORD nSize);

namespace vl::win32 {

// Told of each product library after its DllMain attached it and before its DllMain detaches
// it; FALSE on attach fails the load with ERROR_DLL_INIT_FAILED, as DllMain's FALSE does. The
// class library starts and ends a library's application object here.
using ModuleObserver = BOOL (*)(HMODULE module, DWORD reason);
void SetModuleObserver(ModuleObserver observer);

// The module an address lies in (code or static data): GetModuleHandle(nullptr) for the
// program, the library's handle for a shared library; null for an address in no module (the
// heap, a stack). The class library finds a library's own state with it.
HMODULE ModuleAt(const void* address);

// Adds a stand-in function to what GetProcAddress finds in one of the system's libraries.
// Library names compare without regard to case, function names exactly. The table is built on
// first use, so a registration may come from any static initialiser (the one of the source file
// that defines the function is linked whenever the function is) or from any function. This
// library's own functions are listed in module_system_exports.cpp.
void RegisterSystemExport(std::string_view library, std::string_view name, FARPROC function);
template <typename Function>
void RegisterSystemExport(std::string_view library, std::string_view name, Function* function) {
    // Through void (*)(), the function type that converts to any other without a warning.
    RegisterSystemExport(library, name,
                         reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(function)));
}

}  // namespace vl::win32

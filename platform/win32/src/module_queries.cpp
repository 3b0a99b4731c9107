// What a program asks about its modules: their functions, their handles by name, their paths.
#include "win32/module.h"

#include "module_search.h"
#include "module_system.h"
#include "module_table.h"
#include "module_text.h"
#include "process_object.h"
#include "win32/errors.h"
#include "win32/export_ordinals.h"
#include "win32/files.h"
#include "win32/last_error.h"
#include "win32/resource.h"

#include <world/text.h>

#include <cstring>

namespace {

// A library's function by the ordinal its module-definition file gave it; the system's
// libraries and the program have no ordinal table.
FARPROC ExportByOrdinal(const vl::win32::Module& module, WORD ordinal) {
    // An ordinal of 0 marks the end of the table, so it can never name a function.
    if (ordinal == 0)
        return nullptr;
    // The table is a symbol of the library itself. OwnSymbol gives null for other kinds of module
    // and for a library without the table, and the loop then does not run.
    const auto* table = static_cast<const vl::win32::ExportOrdinal*>(
        vl::win32::OwnSymbol(module, vl::win32::kExportOrdinalsSymbol));
    for (; table && table->ordinal != 0; ++table)
        if (table->ordinal == ordinal)
            return table->function;
    return nullptr;
}

}  // namespace

FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
    using namespace vl::win32;
    auto module = FindModule(hModule);
    if (!module) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    FARPROC function = nullptr;
    // A pointer whose value fits in 16 bits is an ordinal, not a string. A null name therefore
    // counts as ordinal 0 and ends in ERROR_PROC_NOT_FOUND.
    if (IS_INTRESOURCE(lpProcName))
        function =
            ExportByOrdinal(*module, static_cast<WORD>(reinterpret_cast<ULONG_PTR>(lpProcName)));
    else if (module->kind == ModuleKind::System)
        function = FindSystemExport(module->fileName, lpProcName);
    else
        function = reinterpret_cast<FARPROC>(OwnSymbol(*module, lpProcName));
    if (!function)
        SetLastError(ERROR_PROC_NOT_FOUND);
    return function;
}

HMODULE GetModuleHandle(LPCSTR lpModuleName) {
    using namespace vl::win32;
    if (!lpModuleName)
        return ProgramModule();
    // A bare "foo" is compared as "foo.DLL" with its case folded, while a name with a folder is
    // first made a full path. The extension is also added for the program, so "app" does not match
    // "app.exe".
    std::string name = WithLibraryExtension(lpModuleName);
    std::string wanted = vl::world::FoldCase(NamesFolder(name) ? FullWindowsPath(name) : name);
    // The reference count is not raised here, so the caller has no FreeLibrary to match this call.
    if (auto module = FindModuleByName(wanted))
        return module->handle;
    // The program is compared last, by its full path or by its file name alone. If the path has no
    // separator, npos + 1 wraps to 0 and the whole string is taken as the name.
    std::string program = vl::world::FoldCase(ProgramWindowsPath());
    std::string programName = program.substr(program.find_last_of("\\/") + 1);
    if (wanted == program || wanted == programName)
        return ProgramModule();
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

DWORD GetModuleFileName(HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
    using namespace vl::win32;
    auto module = FindModule(hModule);
    // A data file is no module of the process, so it has no module file name.
    if (!module || module->kind == ModuleKind::DataFile) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    if (!lpFilename || nSize == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::string path =
        module->kind == ModuleKind::Program ? ProgramWindowsPath() : module->windowsPath;
    std::size_t length = Utf8Prefix(path, nSize - 1);
    std::memcpy(lpFilename, path.data(), length);
    lpFilename[length] = '\0';
    // A cut path is still closed with a zero, but the result is nSize and the last error is set.
    // With nSize 10, a path of 9 bytes fits and returns 9, while one of 20 bytes is cut and
    // returns 10.
    if (length < path.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return nSize;
    }
    return static_cast<DWORD>(length);
}

// The modules of another running program of the world: its program file and the libraries it
// holds, as the world records them.
#include "module_text.h"
#include "process_object.h"
#include "system_world.h"
#include "win32/errors.h"
#include "win32/last_error.h"
#include "win32/process.h"

#include <world/programs.h>
#include <world/schema.h>
#include <world/world.h>

#include <algorithm>
#include <cstring>

namespace {

using vl::win32::ProcessObject;

// Answers questions about a process's modules from the world's records, not from that process's
// memory. Both calls first use FindProcess to check the handle's kind and access, and LibrariesOf
// then reads the libraries recorded for the process. The program itself is represented by
// ProgramModule() and each library by its recorded handle, so a value from EnumProcessModules can
// be given to GetModuleFileNameEx.
std::shared_ptr<ProcessObject> FindProcess(HANDLE handle, DWORD& error) {
    auto process = vl::win32::FindHandleOf<ProcessObject>(handle);
    if (!process || process->GetKind() != ProcessObject::Kind::Process) {
        error = ERROR_INVALID_HANDLE;
        return nullptr;
    }
    if (!process->Allows(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ)) {
        error = ERROR_ACCESS_DENIED;
        return nullptr;
    }
    return process;
}

DWORD LibrariesOf(const vl::win32::ProcessState& state,
                  std::vector<vl::world::LibraryRecord>& libraries) {
    return vl::win32::WorldCall("EnumProcessModules", [&]() -> DWORD {
        vl::world::World& world = vl::world::World::Current();
        vl::world::CoreSchema().Ensure(world);
        // The start ticks go with the pid because the system reuses pids; the pid alone could
        // match the records of an earlier process.
        libraries = world.Read([&](vl::world::Db& db) {
            return vl::world::LoadedLibraries(db, state.pid, state.startTicks);
        });
        return ERROR_SUCCESS;
    });
}

}  // namespace

BOOL EnumProcessModules(HANDLE hProcess, HMODULE* lphModule, DWORD cb, LPDWORD lpcbNeeded) {
    DWORD error = 0;
    auto process = FindProcess(hProcess, error);
    if (!process)
        return vl::win32::Fail(error);
    // A null array is allowed when cb has no room for even one handle, so a caller can first ask
    // only for the needed size.
    if (!lpcbNeeded || (cb >= sizeof(HMODULE) && !lphModule))
        return vl::win32::Fail(ERROR_NOACCESS);
    std::vector<vl::world::LibraryRecord> libraries;
    if (DWORD code = LibrariesOf(process->State(), libraries))
        return vl::win32::Fail(code);
    // The program comes first, ahead of its libraries.
    std::vector<HMODULE> modules{vl::win32::ProgramModule()};
    for (const auto& library : libraries)
        modules.push_back(reinterpret_cast<HMODULE>(static_cast<ULONG_PTR>(library.handle)));
    // With 8-byte handles, a cb of 20 holds 2 of 3 modules, while the needed size is still
    // reported as 24. The call succeeds all the same, so the caller must compare the two sizes to
    // notice a short list.
    std::size_t fit = std::min<std::size_t>(cb / sizeof(HMODULE), modules.size());
    std::copy_n(modules.begin(), fit, lphModule);
    *lpcbNeeded = static_cast<DWORD>(modules.size() * sizeof(HMODULE));
    return TRUE;
}

DWORD GetModuleFileNameEx(HANDLE hProcess, HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
    DWORD error = 0;
    auto process = FindProcess(hProcess, error);
    if (!process) {
        SetLastError(error);
        return 0;
    }
    std::string path;
    // A null module means the program, whose path comes from the process state and needs no read
    // of the library records.
    if (!hModule || hModule == vl::win32::ProgramModule()) {
        path = process->State().program;
    } else {
        std::vector<vl::world::LibraryRecord> libraries;
        if (DWORD code = LibrariesOf(process->State(), libraries)) {
            SetLastError(code);
            return 0;
        }
        // The recorded number is converted just as in EnumProcessModules, so the two calls agree
        // on what a handle is.
        auto library = std::find_if(libraries.begin(), libraries.end(), [&](const auto& record) {
            return reinterpret_cast<HMODULE>(static_cast<ULONG_PTR>(record.handle)) == hModule;
        });
        if (library == libraries.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return 0;
        }
        path = library->windowsPath;
    }
    // Checked only after the lookup, so an unknown module is reported ahead of a bad buffer.
    if (!lpFilename || nSize == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // One byte is kept for the closing zero. A longer path is cut without an error, and a size of
    // 1 gives an empty string and a result of 0.
    std::size_t length = vl::win32::Utf8Prefix(path, nSize - 1);
    std::memcpy(lpFilename, path.data(), length);
    lpFilename[length] = '\0';
    return static_cast<DWORD>(length);
}

DWORD GetModuleFileNameExA(HANDLE hProcess, HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
    return GetModuleFileNameEx(hProcess, hModule, lpFilename, nSize);
}

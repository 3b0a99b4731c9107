// Loading and freeing modules: product libraries through the dynamic loader, the system's
// libraries as built-in modules, and any library as a data file for its resources.
#include "win32/module.h"

#include "module_search.h"
#include "module_system.h"
#include "module_table.h"
#include "system_world.h"
#include "win32/errors.h"
#include "win32/last_error.h"

#include <world/programs.h>
#include <world/schema.h>
#include <world/text.h>
#include <world/world.h>

#include <atomic>

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

namespace vl::win32 {

namespace {

using DllEntry = BOOL (*)(HINSTANCE, DWORD, LPVOID);

std::atomic<ModuleObserver> g_observer{nullptr};

std::shared_ptr<Module> NewModule(ModuleKind kind, const vl::world::ResolvedPath& file) {
    auto module = std::make_shared<Module>();
    module->kind = kind;
    module->host = file.host;
    module->windowsPath = file.windows;
    module->fileName = vl::world::FoldCase(file.host.filename().string());
    return module;
}

// Records in the world that this process holds the library's file, or lets go of it. The
// process is known by its pid and start, so a record outlives no process.
DWORD SetHeld(const Module& module, bool held) {
    return WorldCall(held ? "LoadLibrary" : "FreeLibrary", [&]() -> DWORD {
        int pid = static_cast<int>(getpid());
        std::int64_t ticks = vl::world::ProcessStartTicks(pid);
        auto handle = static_cast<std::int64_t>(reinterpret_cast<ULONG_PTR>(module.handle));
        vl::world::World& world = vl::world::World::Current();
        vl::world::CoreSchema().Ensure(world);
        world.Write([&](vl::world::Db& db) {
            if (held)
                vl::world::RecordLoadedLibrary(
                    db, {pid, ticks, handle, module.windowsPath, module.host});
            else
                vl::world::ForgetLoadedLibrary(db, pid, ticks, handle);
        });
        return ERROR_SUCCESS;
    });
}

HMODULE Failed(DWORD code) {
    SetLastError(code);
    return nullptr;
}

// Gives a module without a load address of its own its resources and a handle.
HMODULE AddBuiltInModule(std::shared_ptr<Module> module, bool placeholderAllowed) {
    DWORD error = 0;
    module->resources = ReadModuleResources(module->host, placeholderAllowed, error);
    if (!module->resources)
        return Failed(error);
    module->handle = NewModuleHandle();
    AddModule(module);
    return module->handle;
}

HMODULE LoadSystemLibrary(const vl::world::ResolvedPath& file) {
    auto module = NewModule(ModuleKind::System, file);
    if (auto loaded = FindLoadedModule(ModuleKind::System, {}, module->fileName)) {
        ++loaded->references;
        return loaded->handle;
    }
    return AddBuiltInModule(module, true);
}

HMODULE LoadProductLibrary(const vl::world::ResolvedPath& file) {
    auto module = NewModule(ModuleKind::Library, file);
    std::error_code ec;
    module->host = std::filesystem::weakly_canonical(file.host, ec);
    if (ec)
        module->host = file.host;
    if (auto loaded = FindLoadedModule(ModuleKind::Library, module->host, {})) {
        ++loaded->references;
        return loaded->handle;
    }
    void* library = dlopen(module->host.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return Failed(ERROR_BAD_EXE_FORMAT);
    // The module's handle is its load address, as on the platform, so that a handle names the
    // same module to every caller, whether it came from LoadLibrary or from the module itself.
    link_map* map = nullptr;
    HMODULE handle = nullptr;
    if (dlinfo(library, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_addr)
        handle = reinterpret_cast<HMODULE>(map->l_addr);
    else
        handle = NewModuleHandle();
    if (auto same = FindOwnModule(handle)) {
        // The same file under another name: one module, as the dynamic loader has it.
        dlclose(library);
        ++same->references;
        return same->handle;
    }
    module->handle = handle;
    module->library = library;
    module->resources = ResourcesOrNone(module->host);
    if (DWORD code = SetHeld(*module, true)) {
        dlclose(library);
        return Failed(code);
    }
    AddModule(module);
    auto entry = reinterpret_cast<DllEntry>(OwnSymbol(*module, "DllMain"));
    bool attached = !entry || entry(handle, DLL_PROCESS_ATTACH, nullptr);
    ModuleObserver observer = g_observer.load();
    if (attached && observer && !observer(handle, DLL_PROCESS_ATTACH)) {
        if (entry)
            entry(handle, DLL_PROCESS_DETACH, nullptr);
        attached = false;
    }
    if (!attached) {
        RemoveModule(handle);
        SetHeld(*module, false);  // a record left behind still ends with the process
        dlclose(library);
        return Failed(ERROR_DLL_INIT_FAILED);
    }
    return handle;
}

}  // namespace

void SetModuleObserver(ModuleObserver observer) {
    g_observer.store(observer);
}

void* OwnSymbol(const Module& module, const char* name) {
    if (module.kind != ModuleKind::Library)
        return nullptr;
    // A library the program was linked with, rather than loaded, is reached through the dynamic
    // loader's own record of it.
    void* library =
        module.library ? module.library : dlopen(module.host.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (!library)
        return nullptr;
    void* symbol = dlsym(library, name);
    if (!module.library)
        dlclose(library);
    Dl_info info;
    // dlsym also searches the library's dependencies; only its own symbols are its exports.
    if (!symbol || dladdr(symbol, &info) == 0 ||
        reinterpret_cast<HMODULE>(info.dli_fbase) != module.handle)
        return nullptr;
    return symbol;
}

}  // namespace vl::win32

HMODULE LoadLibrary(LPCSTR lpLibFileName) {
    return LoadLibraryEx(lpLibFileName, nullptr, 0);
}

HMODULE LoadLibraryEx(LPCSTR lpLibFileName, HANDLE hFile, DWORD dwFlags) {
    using namespace vl::win32;
    if (!lpLibFileName || !*lpLibFileName || hFile || (dwFlags & ~LOAD_LIBRARY_AS_DATAFILE))
        return Failed(ERROR_INVALID_PARAMETER);
    vl::world::ResolvedPath file;
    if (DWORD code = FindLibraryFile(lpLibFileName, file))
        return Failed(code);
    bool system = IsSystemLibrary(vl::world::FoldCase(file.host.filename().string()));
    std::lock_guard loader(LoaderLock());
    if (dwFlags & LOAD_LIBRARY_AS_DATAFILE)
        return AddBuiltInModule(NewModule(ModuleKind::DataFile, file), system);
    return system ? LoadSystemLibrary(file) : LoadProductLibrary(file);
}

BOOL FreeLibrary(HMODULE hLibModule) {
    using namespace vl::win32;
    if (!hLibModule)
        return Fail(ERROR_INVALID_HANDLE);
    std::lock_guard loader(LoaderLock());
    auto module = FindModule(hLibModule);
    if (module && module->kind == ModuleKind::Program)
        return TRUE;  // the program stays loaded
    // A library the program was linked with was never loaded, so it cannot be freed.
    if (!module || (module->kind == ModuleKind::Library && !module->library) ||
        module->references <= 0)
        return Fail(ERROR_INVALID_HANDLE);
    if (module->references > 1) {
        --module->references;
        return TRUE;
    }
    if (module->kind == ModuleKind::Library) {
        // The file stays held while the world cannot be told; the caller may free it again.
        if (DWORD code = SetHeld(*module, false))
            return Fail(code);
    }
    module->references = 0;
    if (module->kind == ModuleKind::Library) {
        if (ModuleObserver observer = g_observer.load())
            observer(module->handle, DLL_PROCESS_DETACH);
        if (auto entry = reinterpret_cast<DllEntry>(OwnSymbol(*module, "DllMain")))
            entry(module->handle, DLL_PROCESS_DETACH, nullptr);
    }
    RemoveModule(module->handle);
    if (module->library)
        dlclose(module->library);
    return TRUE;
}

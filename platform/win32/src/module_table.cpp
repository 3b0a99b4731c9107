// The table of loaded modules, the running program's module, and libraries known only by the
// address they are loaded at.
#include "module_table.h"

#include "process_object.h"
#include "win32/errors.h"

#include <rc/resource_error.h>
#include <world/paths.h>
#include <world/text.h>

#include <atomic>
#include <map>
#include <optional>
#include <utility>

#include <link.h>

namespace vl::win32 {

namespace {

// The mutex guards both maps. The functions below hold it only for one lookup or one change and
// hand out shared pointers, so a record that a caller has found stays alive after RemoveModule
// takes its entry out.
struct Table {
    std::mutex mutex;
    std::map<HMODULE, std::shared_ptr<Module>> modules;
    // Shared libraries that LoadLibrary did not load (the program was linked with them), by
    // handle and path. Kept for the life of the process, since their resources may be handed
    // out at any time.
    std::map<std::pair<HMODULE, std::string>, std::shared_ptr<Module>> elsewhere;
};

Table& ModuleTable() {
    static Table table;
    return table;
}

std::shared_ptr<Module> ProgramModuleRecord() {
    // The static is filled once, by whichever call comes first, and later calls share that record,
    // so the program's resources are read only one time.
    static const std::shared_ptr<Module> program = [] {
        auto module = std::make_shared<Module>();
        module->kind = ModuleKind::Program;
        module->handle = ProgramModule();
        try {
            module->resources = std::make_shared<const vl::rc::ResourceFile>(
                vl::rc::ResourceFile::LoadRunningProgram());
        } catch (const vl::rc::ResourceError&) {
            // A program whose resources cannot be loaded still gets a record, with an empty
            // resource file, so ModuleResources has something to return for it.
            module->resources = NoResources();
        }
        return module;
    }();
    return program;
}

// The path of the shared object loaded at that address, if any.
std::optional<std::string> SharedObjectAt(HMODULE handle) {
    struct Search {
        ElfW(Addr) base;
        std::optional<std::string> path;
    } search{reinterpret_cast<ElfW(Addr)>(handle), std::nullopt};
    // The callback has to be a plain function pointer, so the lambda captures nothing and gets the
    // search through the data pointer. Returning 1 ends the walk, returning 0 goes on to the next
    // object.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* search = static_cast<Search*>(data);
            // The base must match exactly: an address somewhere inside a library is not its
            // handle. Objects without a name are passed over, as there would be no file to read
            // resources from.
            if (info->dlpi_addr != search->base || !info->dlpi_name || !info->dlpi_name[0])
                return 0;
            search->path = info->dlpi_name;
            return 1;
        },
        &search);
    return search.path;
}

// Gives the record of a library that the dynamic loader has mapped but the modules map does not
// hold, making it on first request. The key holds the path as well as the handle, so another
// library found later at the same address gets a record of its own.
std::shared_ptr<Module> LoadedElsewhere(HMODULE handle) {
    auto path = SharedObjectAt(handle);
    if (!path)
        return nullptr;
    Table& table = ModuleTable();
    auto key = std::make_pair(handle, *path);
    {
        std::lock_guard lock(table.mutex);
        if (auto it = table.elsewhere.find(key); it != table.elsewhere.end())
            return it->second;
    }
    // The record is built with the table unlocked, so the world lookup and the file read do not
    // hold up other threads.
    auto module = std::make_shared<Module>();
    module->kind = ModuleKind::Library;
    module->handle = handle;
    module->host = *path;
    module->fileName = vl::world::FoldCase(module->host.filename().string());
    try {
        if (auto windows = vl::world::WindowsPathOfHost(module->host))
            module->windowsPath = windows->second;
    } catch (const std::exception&) {
        // Without a world the library has no Windows path; its resources are still there.
    }
    module->resources = ResourcesOrNone(module->host);
    std::lock_guard lock(table.mutex);
    // Two threads may both have built a record for the same key. Since emplace leaves an existing
    // entry alone, both return the one stored first and the later one is dropped.
    return table.elsewhere.emplace(key, module).first->second;
}

}  // namespace

std::recursive_mutex& LoaderLock() {
    static std::recursive_mutex lock;
    return lock;
}

// Finds the loaded object whose segments cover the address and gives its base as the handle, the
// same value that SharedObjectAt compares, so FindModule can take the result. An address in no
// loaded object gives null.
HMODULE ModuleAt(const void* address) {
    struct Search {
        ElfW(Addr) address;
        bool first = true;
        std::optional<ElfW(Addr)> base;
    } search;
    search.address = reinterpret_cast<ElfW(Addr)>(address);
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* search = static_cast<Search*>(data);
            // The flag is true only in the first callback, and it is cleared before the segments
            // are looked at, so it is right for the second object even when the first has no
            // match.
            bool program = search->first;
            search->first = false;
            for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& segment = info->dlpi_phdr[i];
                // Segment addresses are relative to the object's base. With a base of
                // 0x7f0000000000, a p_vaddr of 0x1000 and a p_memsz of 0x500, the segment covers
                // 0x7f0000001000 up to but not including 0x7f0000001500. The size in memory is
                // used, not the size in the file, so zero-filled data counts too.
                ElfW(Addr) start = info->dlpi_addr + segment.p_vaddr;
                if (segment.p_type == PT_LOAD && search->address >= start &&
                    search->address < start + segment.p_memsz) {
                    // The dynamic loader lists the program first.
                    search->base = program ? 0 : info->dlpi_addr;
                    return 1;
                }
            }
            return 0;
        },
        &search);
    if (!search.base)
        return nullptr;
    // Zero stands for the program here, while an optional without a value means that nothing
    // matched; the two must stay apart.
    return *search.base == 0 ? ProgramModule() : reinterpret_cast<HMODULE>(*search.base);
}

// The order matters: the program first, then the modules recorded here, and the dynamic loader's
// list last. A recorded module thus keeps its own record, with its references and Windows path,
// instead of getting a second one in the other map.
std::shared_ptr<Module> FindModule(HMODULE handle) {
    if (!handle || handle == ProgramModule())
        return ProgramModuleRecord();
    if (auto own = FindOwnModule(handle))
        return own;
    return LoadedElsewhere(handle);
}

std::shared_ptr<Module> FindOwnModule(HMODULE handle) {
    Table& table = ModuleTable();
    std::lock_guard lock(table.mutex);
    auto it = table.modules.find(handle);
    return it == table.modules.end() ? nullptr : it->second;
}

// The error is set only on failure; on success the caller's value is left as it was.
std::shared_ptr<const vl::rc::ResourceFile> ModuleResources(HMODULE handle, DWORD& error) {
    auto module = FindModule(handle);
    if (!module) {
        error = ERROR_INVALID_HANDLE;
        return nullptr;
    }
    return module->resources;
}

std::shared_ptr<const vl::rc::ResourceFile> ReadModuleResources(const std::filesystem::path& host,
                                                                bool placeholderAllowed,
                                                                DWORD& error) {
    try {
        return std::make_shared<const vl::rc::ResourceFile>(vl::rc::ResourceFile::LoadFile(host));
    } catch (const vl::rc::ResourceError& failure) {
        switch (failure.GetReason()) {
            case vl::rc::ResourceError::Reason::kNotFound:
                error = ERROR_MOD_NOT_FOUND;
                return nullptr;
            case vl::rc::ResourceError::Reason::kUnreadable:
                error = ERROR_ACCESS_DENIED;
                return nullptr;
            // A file that is no module and a damaged one are treated alike: error 193, or an empty
            // resource file when placeholders are allowed, in which case the error is not touched.
            case vl::rc::ResourceError::Reason::kNotAModule:
            case vl::rc::ResourceError::Reason::kCorrupt:
                break;
        }
        if (!placeholderAllowed) {
            error = ERROR_BAD_EXE_FORMAT;
            return nullptr;
        }
        return NoResources();
    }
}

std::shared_ptr<const vl::rc::ResourceFile> NoResources() {
    return std::make_shared<const vl::rc::ResourceFile>(vl::rc::ResourceFile::FromBlob({}));
}

std::shared_ptr<const vl::rc::ResourceFile> ResourcesOrNone(const std::filesystem::path& host) {
    DWORD error = 0;
    auto resources = ReadModuleResources(host, true, error);
    // Files that are no module already came back as empty resources, so this fallback serves the
    // missing and the unreadable ones. The error code is dropped.
    return resources ? resources : NoResources();
}

HMODULE NewModuleHandle() {
    // Far below where the dynamic loader puts libraries, and 64 KB apart as module addresses
    // are on the platform.
    static std::atomic<ULONG_PTR> next{0x60000000};
    // The addition returns the value before it, so the first handle is 0x60000000 and the second
    // 0x60010000. As it is atomic, two threads cannot get the same handle.
    return reinterpret_cast<HMODULE>(next.fetch_add(0x10000));
}

void AddModule(std::shared_ptr<Module> module) {
    Table& table = ModuleTable();
    std::lock_guard lock(table.mutex);
    // An entry already under this handle is replaced. The move only takes effect inside the
    // assignment, after the handle has been read for the key.
    table.modules[module->handle] = std::move(module);
}

void RemoveModule(HMODULE handle) {
    Table& table = ModuleTable();
    std::lock_guard lock(table.mutex);
    // A handle that is not in the table is ignored.
    table.modules.erase(handle);
}

std::shared_ptr<Module> FindLoadedModule(ModuleKind kind, const std::filesystem::path& host,
                                         const std::string& fileName) {
    Table& table = ModuleTable();
    std::lock_guard lock(table.mutex);
    for (const auto& [handle, module] : table.modules) {
        // The kind is compared first, so the same file loaded once as a library and once as data
        // stays two separate modules.
        if (module->kind != kind)
            continue;
        if (kind == ModuleKind::System ? module->fileName == fileName : module->host == host)
            return module;
    }
    return nullptr;
}

std::shared_ptr<Module> FindModuleByName(const std::string& foldedName) {
    Table& table = ModuleTable();
    std::lock_guard lock(table.mutex);
    for (const auto& [handle, module] : table.modules) {
        if (module->kind == ModuleKind::DataFile)
            continue;
        // The file name is stored folded but the Windows path is kept as found, so only the path
        // is folded here. The caller must pass the name already folded, or neither comparison can
        // match.
        if (module->fileName == foldedName ||
            vl::world::FoldCase(module->windowsPath) == foldedName)
            return module;
    }
    return nullptr;
}

}  // namespace vl::win32

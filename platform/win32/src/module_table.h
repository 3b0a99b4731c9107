// The modules of this process that the module and resource calls know, by handle.
#pragma once

#include "win32/types.h"

#include <rc/resource_file.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

namespace vl::win32 {

enum class ModuleKind {
    Program,   // the running program
    Library,   // a product library, a real shared library
    System,    // one of the system's libraries, built into the stand-ins
    DataFile,  // a file loaded for its resources only
};

struct Module {
    ModuleKind kind = ModuleKind::Program;
    HMODULE handle = nullptr;
    std::string fileName;     // upper case, "PSAPI.DLL"
    std::string windowsPath;  // as it was found, what GetModuleFileName gives
    std::filesystem::path host;
    void* library = nullptr;  // the dynamic loader's handle of a product library
    int references = 1;       // guarded by LoaderLock()
    std::shared_ptr<const vl::rc::ResourceFile> resources;
};

// Held through every load and unload, DllMain calls included (they may load more).
std::recursive_mutex& LoaderLock();

// The module of a handle (a null handle is the running program's). A shared library that the
// program was linked with, rather than loaded, is known by its handle too, the address it is
// loaded at. Null when the handle is no module.
std::shared_ptr<Module> FindModule(HMODULE handle);
// A module that this copy of the stand-ins loaded; null otherwise.
std::shared_ptr<Module> FindOwnModule(HMODULE handle);
// The resources of a module (never null for a module); ERROR_INVALID_HANDLE otherwise.
std::shared_ptr<const vl::rc::ResourceFile> ModuleResources(HMODULE handle, DWORD& error);

// The resources of a module file; null with the code (126, 5, or 193 for a file that is no
// module unless placeholders are allowed: the files of the system's libraries stand for
// libraries without resources).
std::shared_ptr<const vl::rc::ResourceFile> ReadModuleResources(const std::filesystem::path& host,
                                                                bool placeholderAllowed,
                                                                DWORD& error);
std::shared_ptr<const vl::rc::ResourceFile> NoResources();
// The resources of a loaded library; none when its file cannot be read.
std::shared_ptr<const vl::rc::ResourceFile> ResourcesOrNone(const std::filesystem::path& host);

// A new handle for a module that has no load address of its own; never repeats.
HMODULE NewModuleHandle();
void AddModule(std::shared_ptr<Module> module);
void RemoveModule(HMODULE handle);
// A loaded module (not a data file) of that kind with that host file or, for system
// libraries, that file name.
std::shared_ptr<Module> FindLoadedModule(ModuleKind kind, const std::filesystem::path& host,
                                         const std::string& fileName);
// A loaded module (not a data file) by its upper-case file name or its upper-case full path.
std::shared_ptr<Module> FindModuleByName(const std::string& foldedName);

// A function or variable that a product library defines itself (not one of its dependencies).
void* OwnSymbol(const Module& module, const char* name);

// The running program's path as its machine sees it.
std::string ProgramWindowsPath();

}  // namespace vl::win32

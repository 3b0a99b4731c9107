// The functions of this library that programs take from the system's libraries by name.
#include "module_system.h"

#include "win32/process.h"

namespace vl::win32 {

namespace {

template <typename Function>
FARPROC Export(Function* function) {
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(function));
}

}  // namespace

std::vector<SystemExport> BuiltInSystemExports() {
    return {
        {"PSAPI.DLL", "EnumProcessModules", Export(&EnumProcessModules)},
        {"PSAPI.DLL", "GetModuleFileNameExA", Export(&GetModuleFileNameExA)},
        {"KERNEL32.DLL", "CreateToolhelp32Snapshot", Export(&CreateToolhelp32Snapshot)},
        {"KERNEL32.DLL", "Process32First", Export(&Process32First)},
        {"KERNEL32.DLL", "Process32Next", Export(&Process32Next)},
    };
}

}  // namespace vl::win32

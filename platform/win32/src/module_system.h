// The system's own libraries, which the stand-ins build in: their names and the functions that
// GetProcAddress finds in them.
#pragma once

#include "win32/types.h"

#include <string_view>
#include <vector>

namespace vl::win32 {

struct SystemExport {
    const char* library;  // upper case, "PSAPI.DLL"
    const char* name;
    FARPROC function;
};

// The functions of this library that the system's libraries export (module_system_exports.cpp).
std::vector<SystemExport> BuiltInSystemExports();

// Whether an upper-case file name is one of the system's libraries.
bool IsSystemLibrary(std::string_view fileName);
// A registered function, or null.
FARPROC FindSystemExport(std::string_view fileName, std::string_view name);

}  // namespace vl::win32

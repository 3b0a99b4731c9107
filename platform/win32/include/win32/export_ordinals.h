// The table through which a library exports functions by ordinal. vl_add_module_definition
// generates it from the library's module-definition file ("ExchEntryPoint @1" under EXPORTS);
// GetProcAddress with MAKEINTRESOURCE(ordinal) looks the ordinal up in it.
#pragma once

#include "win32/types.h"

namespace vl::win32 {

struct ExportOrdinal {
    WORD ordinal;  // 0 ends the table
    const char* name;
    FARPROC function;
};

// The name under which a library defines its table (a symbol of its own, found at run time).
inline constexpr const char* kExportOrdinalsSymbol = "VlExportOrdinals";

}  // namespace vl::win32

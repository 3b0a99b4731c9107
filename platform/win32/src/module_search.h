// Finding the file of a module in the world: a library by bare name along the search order, or
// any existing file by path.
#pragma once

#include "win32/types.h"

#include <world/paths.h>

#include <string>
#include <string_view>

namespace vl::win32 {

// The name with ".DLL" added when its file name has no extension, as the loader takes it.
std::string WithLibraryExtension(std::string_view name);
// Whether the name says where the file is, instead of leaving it to the search order.
bool NamesFolder(std::string_view name);

// An existing file (not a folder) by a path as this process sees it: 0, 2 or 3, or the path's
// own code (53, 67, 123, a fault rule's).
DWORD FindExistingFile(std::string_view path, vl::world::ResolvedPath& found);

// A library by bare name (the program's folder, the system folder, the Windows folder) or by
// path: 0 or ERROR_MOD_NOT_FOUND (ERROR_BUSY when the world cannot answer).
DWORD FindLibraryFile(std::string_view name, vl::world::ResolvedPath& found);

}  // namespace vl::win32

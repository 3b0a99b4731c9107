// Files and folders of the world as a process of this machine names them.
#pragma once

#include "win32/types.h"

#include <world/database.h>
#include <world/paths.h>

#include <optional>
#include <string>
#include <string_view>

namespace vl::win32 {

// The process's current folder (GetCurrentDirectory); none when it cannot be had.
std::optional<std::string> CurrentWindowsFolder();

struct FoundFile {
    DWORD error = 0;  // 2 for a missing file, 3 for a missing folder, or the path's own code
    vl::world::ResolvedPath path;
    bool directory = false;
};

// An existing file or folder; call inside a Write.
FoundFile FindWindowsFile(vl::world::Db& db, std::string_view windowsPath,
                          std::string_view machine);

}  // namespace vl::win32

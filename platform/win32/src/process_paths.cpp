// The current folder and existing files of a process of the world.
#include "process_paths.h"

#include "win32/errors.h"
#include "win32/files.h"

#include <filesystem>

namespace vl::win32 {

std::optional<std::string> CurrentWindowsFolder() {
    std::string folder(MAX_PATH, '\0');
    DWORD length = GetCurrentDirectory(static_cast<DWORD>(folder.size()), folder.data());
    if (length >= folder.size()) {
        folder.resize(length);
        length = GetCurrentDirectory(static_cast<DWORD>(folder.size()), folder.data());
    }
    if (length == 0 || length >= folder.size())
        return std::nullopt;
    folder.resize(length);
    return folder;
}

FoundFile FindWindowsFile(vl::world::Db& db, std::string_view windowsPath,
                          std::string_view machine) {
    FoundFile found;
    auto resolved = vl::world::ResolvePath(db, windowsPath, machine);
    if (!resolved) {
        found.error = resolved.error;
        return found;
    }
    found.path = resolved.path;
    std::error_code ec;
    auto status = std::filesystem::status(found.path.host, ec);
    if (std::filesystem::exists(status)) {
        found.directory = std::filesystem::is_directory(status);
        return found;
    }
    found.error = std::filesystem::is_directory(found.path.host.parent_path(), ec)
                      ? ERROR_FILE_NOT_FOUND
                      : ERROR_PATH_NOT_FOUND;
    return found;
}

}  // namespace vl::win32

// Where the loader and the version calls find their files.
#include "module_search.h"

#include "module_table.h"
#include "system_world.h"
#include "win32/errors.h"
#include "win32/files.h"

#include <world/identity.h>
#include <world/machines.h>
#include <world/world.h>

#include <filesystem>
#include <vector>

namespace vl::win32 {

namespace {

// Turns a library or file name into an existing file of the world. The callers build a list of
// full candidate paths, and FirstExisting resolves them in order within one world write until one
// is a regular file. Whether a name has a folder part, as FileNameStart sees it, decides between
// trying that one path and searching the program's, system and Windows folders.
std::size_t FileNameStart(std::string_view name) {
    std::size_t separator = name.find_last_of("\\/:");
    return separator == std::string_view::npos ? 0 : separator + 1;
}

// The folder part of a Windows path, without its last separator.
std::string FolderOf(const std::string& path) {
    // For "C:\WINNT\a.dll" the name starts at 9, so the first 8 characters, "C:\WINNT", are
    // returned. A bare name gives an empty folder.
    std::size_t start = FileNameStart(path);
    return path.substr(0, start > 0 ? start - 1 : 0);
}

// The first candidate that is an existing file; 2 or 3 (for the first candidate) otherwise.
DWORD FirstExisting(vl::world::Db& db, const std::vector<std::string>& candidates,
                    const std::string& machine, vl::world::ResolvedPath& found) {
    // Holds the error of the first candidate that failed; later failures do not replace it, and a
    // later match discards it.
    DWORD missing = 0;
    for (const auto& candidate : candidates) {
        auto resolved = vl::world::ResolvePath(db, candidate, machine);
        DWORD code = resolved.error;
        if (!code) {
            std::error_code ec;
            if (std::filesystem::is_regular_file(resolved.path.host, ec)) {
                found = resolved.path;
                return 0;
            }
            // Tells a missing file in an existing folder from a missing folder.
            code = std::filesystem::is_directory(resolved.path.host.parent_path(), ec)
                       ? ERROR_FILE_NOT_FOUND
                       : ERROR_PATH_NOT_FOUND;
        }
        if (!missing)
            missing = code;
    }
    return missing ? missing : ERROR_FILE_NOT_FOUND;
}

}  // namespace

std::string WithLibraryExtension(std::string_view name) {
    std::string result(name);
    // Only the file name is searched for a dot, so "C:\a.b\lib" still gets ".DLL". A name that
    // ends in a dot, such as "lib.", counts as having an extension and stays as it is.
    if (result.find('.', FileNameStart(result)) == std::string::npos)
        result += ".DLL";
    return result;
}

// A drive colon counts as a separator too, so "C:lib" names a folder.
bool NamesFolder(std::string_view name) {
    return FileNameStart(name) > 0;
}

// Tries just the one full path and passes on the detailed error, which FindLibraryFile replaces
// with a general one. On failure found is left unchanged.
DWORD FindExistingFile(std::string_view path, vl::world::ResolvedPath& found) {
    return WorldCall("FindFile", [&]() -> DWORD {
        std::string full = FullWindowsPath(path);
        std::string machine = vl::world::CurrentMachine();
        return vl::world::World::Current().Write(
            [&](vl::world::Db& db) { return FirstExisting(db, {full}, machine, found); });
    });
}

DWORD FindLibraryFile(std::string_view name, vl::world::ResolvedPath& found) {
    std::string wanted = WithLibraryExtension(name);
    DWORD code = WorldCall("LoadLibrary", [&]() -> DWORD {
        std::string machine = vl::world::CurrentMachine();
        std::vector<std::string> candidates;
        // A name with a folder is tried only there. A bare name is looked for in the program's
        // folder, then the system folder, then the Windows folder, and the first match wins.
        if (NamesFolder(wanted)) {
            candidates.push_back(FullWindowsPath(wanted));
        } else {
            candidates.push_back(
                vl::world::CombineWindowsPath(FolderOf(ProgramWindowsPath()), wanted));
        }
        return vl::world::World::Current().Write([&](vl::world::Db& db) -> DWORD {
            if (!NamesFolder(wanted)) {
                auto record = vl::world::FindMachine(db, machine);
                // Without a record of the machine, only the program's folder is searched.
                if (record) {
                    candidates.push_back(vl::world::CombineWindowsPath(record->systemDir, wanted));
                    candidates.push_back(vl::world::CombineWindowsPath(record->windowsDir, wanted));
                }
            }
            return FirstExisting(db, candidates, machine, found);
        });
    });
    // However the search failed, the loader reports the module as not found; only a world
    // that cannot answer now says so.
    if (code && code != ERROR_BUSY)
        return ERROR_MOD_NOT_FOUND;
    return code;
}

}  // namespace vl::win32

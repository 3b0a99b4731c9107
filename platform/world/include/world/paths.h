// Windows paths of the world's machines ("C:\WINNT", "\\EXSRV1\ADD-INS\x") mapped onto the
// world's file tree, case-insensitively, never escaping a drive or share root.
#pragma once

#include "world/database.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vl::world {

struct WindowsPath {
    bool unc = false;
    char drive = 0;      // upper case, for a drive path
    std::string server;  // for a UNC path
    std::string share;
    std::vector<std::string> components;  // "." and ".." already applied
    bool trailingSeparator = false;

    std::string Text() const;
};

// Parses an absolute path with '\' or '/' separators; nullopt for a relative or malformed one.
std::optional<WindowsPath> ParseWindowsPath(std::string_view text);
// Joins a path given relative to a folder (or absolute, or drive-relative "\x") with it.
std::string CombineWindowsPath(std::string_view folder, std::string_view path);

struct ResolvedPath {
    std::string machine;         // the machine whose disk holds the path
    std::filesystem::path host;  // where it lives in the world's tree
    std::string windows;         // the path with the case found on disk
    std::string local;           // the same path as the owning machine sees it ("C:\...")
};

struct PathResult {
    std::uint32_t error = 0;  // a Win32 code: 3, 53, 67, 123, or a fault rule's code
    ResolvedPath path;
    explicit operator bool() const { return error == 0; }
};

// Resolves an absolute Windows path as a process on fromMachine sees it. Existing components
// take the case they have on disk; missing ones keep the case given.
PathResult ResolvePath(Db& db, std::string_view windowsPath, std::string_view fromMachine);
// The name on disk of the entry of a host folder that equals name without regard to case: name
// itself when it is there, else one of its case variants; nullopt when there is none. Answered
// from an index of the folder that every change to it, by any process, keeps true.
std::optional<std::string> FindEntryNoCase(const std::filesystem::path& folder,
                                           std::string_view name);
// The host location of a local path of a machine, or nullopt if the path is not valid there.
std::optional<std::filesystem::path> HostPathOnMachine(Db& db, std::string_view machine,
                                                       std::string_view localPath);
// The machine and local Windows path of a location in the world's tree.
std::optional<std::pair<std::string, std::string>> WindowsPathOfHost(
    const std::filesystem::path& host);

}  // namespace vl::world

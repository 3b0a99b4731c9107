// The common ground of the file functions: locating a path in the world with the checks every
// call makes, and host file access that maps its failures onto Win32 codes.
#pragma once

#include "win32/files.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace vl::win32::files {

// A path of a call, resolved, with what the host says about it.
struct Located {
    WorldFile file;
    bool exists = false;
    bool directory = false;
    bool parentExists = false;  // the folder that would hold it
    bool root = false;          // a drive root or a share's root
    bool held = false;          // a running program of the world is this file (when asked)
};

// Resolves path as this process sees it and counts the call against the fault rules of
// operation (none when empty), in one world change; 0 or the code the call fails with.
// Names with wildcards are refused (123) unless allowed.
DWORD Locate(std::string_view path, std::string_view operation, Located& out,
             bool checkHeld = false, bool allowWildcards = false);

// The code of a file that is not there: 2 in an existing folder, 3 otherwise.
inline DWORD MissingCode(const Located& located) {
    return located.parentExists ? 2 : 3;
}

// A fault rule's code for the call, or 0.
DWORD FaultCode(std::string_view operation, std::string_view machine, std::string_view subject);

// The Win32 code of a host errno.
DWORD CodeOfErrno(int error);

bool IsReadOnlyHost(const std::filesystem::path& host);

DWORD ReadHostFile(const std::filesystem::path& host, std::string& contents);
// Writes contents into a new file beside the target and renames it over the target, so that
// no reader ever sees half a file. Keeps mode (and times, when given) of the source file.
// A mode of nullopt gives a new file's default mode.
DWORD ReplaceHostFile(const WorldFile& file, std::string_view contents, std::optional<mode_t> mode,
                      const std::filesystem::path* timesFrom = nullptr);
// The mode of an existing file, which a replacement keeps.
std::optional<mode_t> ExistingMode(const std::filesystem::path& host);

// Whether a call may replace or write the located file: 0, or 3, 5 (a folder, or read-only)
// or 32 (a running program's file; needs the held check of Locate).
DWORD CheckWritable(const Located& located);

// Whether a directory entry is one of the replacement files above, which nobody lists.
bool IsReplacementFile(std::string_view name);

// Read-modify-write of a whole file, serialised across the processes of the world. The body
// gets the contents (empty for a missing file) and whether the file exists, and returns
// whether it changed them; unchanged contents are not written.
DWORD UpdateWorldFile(std::string_view path,
                      const std::function<bool(std::string& contents, bool exists)>& body);

// Copies text into a caller's buffer the way the folder queries do: the length without the
// terminator when it fits, else the size needed with the terminator.
DWORD CopyPathOut(std::string_view text, LPSTR buffer, DWORD size);

}  // namespace vl::win32::files

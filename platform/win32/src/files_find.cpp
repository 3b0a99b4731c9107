// File searches: the entries of one folder whose names match a pattern without regard to case.
#include "win32/files.h"

#include "win32/errors.h"
#include "win32/handles.h"
#include "win32/last_error.h"

#include "files_world.h"

#include "world/paths.h"
#include "world/text.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include <sys/stat.h>

namespace {

// Answers file searches from a snapshot. FindFirstFile splits the path into folder and pattern,
// reads the whole folder, sorts and describes the matching names, and keeps the results in an
// object behind the returned handle. FindNextFile only steps through that list, so files created
// or removed later do not alter a running search. The object's mutex lets threads share a handle,
// with each entry going to just one of them.
class FindObject : public vl::win32::KernelObject {
public:
    explicit FindObject(std::vector<WIN32_FIND_DATA> entries) : m_entries(std::move(entries)) {}

    // At the end of the list data is left as it was, and further calls keep returning false.
    bool Next(WIN32_FIND_DATA& data) {
        std::lock_guard lock(m_mutex);
        if (m_next >= m_entries.size())
            return false;
        data = m_entries[m_next++];
        return true;
    }

private:
    std::mutex m_mutex;
    std::vector<WIN32_FIND_DATA> m_entries;
    std::size_t m_next = 0;
};

FILETIME FileTimeOf(const timespec& time) {
    // 100-nanosecond intervals since 1601, the platform's epoch.
    constexpr std::uint64_t kUnixEpoch = 116444736000000000ull;
    // Seconds count as 10,000,000 units and nanoseconds as a hundredth each: 1 s and 500 ns after
    // 1970 give 116444736010000005. Times before 1970 wrap in the unsigned arithmetic and still
    // add up correctly.
    std::uint64_t value = kUnixEpoch + static_cast<std::uint64_t>(time.tv_sec) * 10000000ull +
                          static_cast<std::uint64_t>(time.tv_nsec) / 100;
    return {static_cast<DWORD>(value & 0xFFFFFFFF), static_cast<DWORD>(value >> 32)};
}

bool Describe(const std::filesystem::path& host, std::string_view name, WIN32_FIND_DATA& data) {
    struct stat info;
    // Since stat follows links, a link is described by its target. A dangling link, or a file
    // removed since the folder was read, gives false and is left out of the results.
    if (stat(host.c_str(), &info) != 0)
        return false;
    // The caller reuses one structure for all entries, so what the last one left is cleared.
    data = {};
    // A file counts as read-only when nobody may write it: mode 0444 is read-only, 0644 is normal.
    bool folder = S_ISDIR(info.st_mode);
    if (folder)
        data.dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
    else if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        data.dwFileAttributes = FILE_ATTRIBUTE_READONLY;
    else
        data.dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
    // The host keeps no creation time that every file system offers; the last write stands in.
    data.ftCreationTime = FileTimeOf(info.st_mtim);
    data.ftLastAccessTime = FileTimeOf(info.st_atim);
    data.ftLastWriteTime = FileTimeOf(info.st_mtim);
    // Folders report size 0. A file of 5,368,709,120 bytes is split into 1 for the high half and
    // 1,073,741,824 for the low half.
    std::uint64_t size = folder ? 0 : static_cast<std::uint64_t>(info.st_size);
    data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data.nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFF);
    // Longer names are cut so that the terminator still fits.
    std::size_t length = std::min<std::size_t>(name.size(), MAX_PATH - 1);
    std::memcpy(data.cFileName, name.data(), length);
    data.cFileName[length] = '\0';
    return true;
}

// As on the platform, a pattern ending in ".*" also matches the name without an extension, so
// "*.*" matches every name.
bool Matches(std::string_view pattern, std::string_view name) {
    if (vl::world::GlobMatchNoCase(pattern, name))
        return true;
    // "readme.*" finds "README" here: the name has no dot, so it is compared with "readme" alone.
    // Names with a dot have to match the full pattern.
    return pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
           name.find('.') == std::string_view::npos &&
           vl::world::GlobMatchNoCase(pattern.substr(0, pattern.size() - 2), name);
}

}  // namespace

HANDLE FindFirstFile(LPCSTR fileName, LPWIN32_FIND_DATA findFileData) {
    if (!fileName || !findFileData) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    auto fail = [](DWORD code) {
        SetLastError(code);
        return INVALID_HANDLE_VALUE;
    };
    auto parsed = vl::world::ParseWindowsPath(vl::win32::FullWindowsPath(fileName));
    if (!parsed)
        return fail(ERROR_PATH_NOT_FOUND);
    // A root, or a path that ends in a separator, names no entry to find.
    if (parsed->components.empty() || parsed->trailingSeparator)
        return fail(ERROR_FILE_NOT_FOUND);
    // Only the last component is a pattern: "C:\logs\*.txt" searches the folder "C:\logs" for
    // "*.txt".
    std::string pattern = parsed->components.back();
    parsed->components.pop_back();
    parsed->trailingSeparator = false;

    vl::win32::files::Located folder;
    if (DWORD code = vl::win32::files::Locate(parsed->Text(), "", folder))
        return fail(code);
    if (!folder.directory)
        return fail(ERROR_PATH_NOT_FOUND);
    // Asked for separately from Locate, which was given no function name, so that the path checked
    // includes the pattern.
    if (DWORD code = vl::win32::files::FaultCode(
            "FindFirstFile", folder.file.machine,
            vl::world::CombineWindowsPath(folder.file.windows, pattern)))
        return fail(code);

    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder.file.host, ec)) {
        std::string name = entry.path().filename().string();
        if (!vl::win32::files::IsReplacementFile(name) && Matches(pattern, name))
            names.push_back(std::move(name));
    }
    // An iterator that fails to open equals the end, so the loop above does not run and the error
    // shows only here.
    if (ec)
        return fail(vl::win32::files::CodeOfErrno(ec.value()));
    // The host lists a folder in no particular order; sorting by folded name makes the results
    // repeatable.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return vl::world::FoldCase(a) < vl::world::FoldCase(b);
    });

    std::vector<WIN32_FIND_DATA> entries;
    WIN32_FIND_DATA data;
    // Every folder but a drive's root lists itself and its parent first, also as a share.
    auto local = vl::world::ParseWindowsPath(folder.file.local);
    if (local && !local->components.empty()) {
        // These two must match the pattern as well: "*.txt" brings in neither.
        if (Matches(pattern, ".") && Describe(folder.file.host, ".", data))
            entries.push_back(data);
        if (Matches(pattern, "..") && Describe(folder.file.host.parent_path(), "..", data))
            entries.push_back(data);
    }
    for (const auto& name : names)
        if (Describe(folder.file.host / name, name, data))
            entries.push_back(data);
    // Reached when nothing matched and also when every match vanished before it could be
    // described.
    if (entries.empty())
        return fail(ERROR_FILE_NOT_FOUND);

    auto search = std::make_shared<FindObject>(std::move(entries));
    // The list is not empty here, so this call fills in the caller's structure.
    search->Next(*findFileData);
    SetLastError(ERROR_SUCCESS);
    return vl::win32::AddHandle(std::move(search));
}

BOOL FindNextFile(HANDLE findFile, LPWIN32_FIND_DATA findFileData) {
    auto search = vl::win32::FindHandleOf<FindObject>(findFile);
    if (!search || !findFileData)
        return vl::win32::Fail(ERROR_INVALID_HANDLE);
    if (!search->Next(*findFileData))
        return vl::win32::Fail(ERROR_NO_MORE_FILES);
    return TRUE;
}

BOOL FindClose(HANDLE findFile) {
    // The type is checked first, so a handle of another kind is refused and stays open.
    if (!vl::win32::FindHandleOf<FindObject>(findFile) || !vl::win32::RemoveHandle(findFile))
        return vl::win32::Fail(ERROR_INVALID_HANDLE);
    return TRUE;
}

#include "provision_file_list.h"

#include <library/error_text.h>
#include <win32/errors.h>

#include <algorithm>
#include <fstream>

namespace vl::vlworld {

namespace {

constexpr std::size_t kFieldWidth = 20;

// What the system would have said: the folder or the file missing, else no access.
DWORD OpenFailureCode(const std::filesystem::path& folder, const std::filesystem::path& path) {
    if (!std::filesystem::is_directory(folder))
        return ERROR_PATH_NOT_FOUND;
    return std::filesystem::exists(path) ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND;
}

}  // namespace

void AddFileListLine(std::string_view line, FileList& list) {
    std::string_view source = line.substr(0, kFieldWidth);
    std::string_view target =
        line.size() > kFieldWidth ? line.substr(line.size() - kFieldWidth) : line;
    source.remove_suffix(source.size() - (source.find_last_not_of(' ') + 1));
    target.remove_prefix(std::min(target.find_first_not_of(' '), target.size()));
    list.sources.emplace_back(source);
    list.targets.emplace_back(target);
}

bool ReadFileList(const std::filesystem::path& folder, FileList& list, std::string& errorText) {
    std::filesystem::path path = folder / "Files.dat";
    std::ifstream file(path, std::ios::binary);
    DWORD code = file ? ERROR_SUCCESS : OpenFailureCode(folder, path);
    FileList read;
    // Read as a text-mode reader does: a CR before the line feed is not part of the line.
    for (std::string line; code == ERROR_SUCCESS && std::getline(file, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        AddFileListLine(line, read);
    }
    if (code == ERROR_SUCCESS && file.bad())
        code = ERROR_ACCESS_DENIED;
    if (code != ERROR_SUCCESS) {
        errorText =
            "Could not read the file: " + path.string() + "\n" + library::Win32ErrorText(code);
        return false;
    }
    list = std::move(read);
    return true;
}

}  // namespace vl::vlworld

// Checking the recorded folder of a local copy before setup removes anything from it.
#include "setup/app_folder.h"

#include <cctype>
#include <vector>

namespace vl::setup {

namespace {

bool Refuse(std::string& folder) {
    folder.clear();
    return false;
}

}  // namespace

bool NormalizeAppFolder(std::string& folder) {
    std::string path = folder;
    for (char& c : path)
        if (c == '/')
            c = '\\';
    std::size_t first = path.find_first_not_of(' ');
    if (first == std::string::npos)
        return Refuse(folder);
    path = path.substr(first, path.find_last_not_of(' ') - first + 1);

    std::string root;
    std::size_t rest = 0;
    // Levels that belong to the root and not to the folder: none below a drive, the share
    // below a machine.
    std::size_t rootLevels = 0;
    if (path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
        path[2] == '\\') {
        root = path.substr(0, 3);
        rest = 3;
    } else if (path.size() > 2 && path[0] == '\\' && path[1] == '\\' && path[2] != '\\') {
        root = "\\\\";
        rest = 2;
        rootLevels = 2;
    } else {
        return Refuse(folder);
    }

    std::vector<std::string> levels;
    for (std::size_t start = rest; start <= path.size();) {
        std::size_t end = path.find('\\', start);
        if (end == std::string::npos)
            end = path.size();
        std::string level = path.substr(start, end - start);
        if (level == "." || level == ".." || level.find(':') != std::string::npos)
            return Refuse(folder);
        if (!level.empty())
            levels.push_back(level);
        start = end + 1;
    }
    if (levels.size() <= rootLevels)
        return Refuse(folder);
    std::string normal = root;
    for (const std::string& level : levels)
        normal += level + "\\";
    folder = normal;
    return true;
}

}  // namespace vl::setup

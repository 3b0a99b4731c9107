// Windows path parsing and resolution onto the world's machine folders.
#include "world/paths.h"

#include "world/faults.h"
#include "world/machines.h"
#include "world/text.h"
#include "world/world.h"

namespace vl::world {

namespace {

constexpr std::uint32_t kPathNotFound = 3;
constexpr std::uint32_t kBadNetPath = 53;
constexpr std::uint32_t kBadNetName = 67;
constexpr std::uint32_t kInvalidName = 123;

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

std::vector<std::string> SplitComponents(std::string_view text) {
    std::vector<std::string> parts;
    std::string current;
    for (char c : text) {
        if (IsSeparator(c)) {
            if (!current.empty())
                parts.push_back(std::move(current));
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty())
        parts.push_back(std::move(current));
    return parts;
}

// Applies "." and ".."; a ".." at the root stays at the root.
std::vector<std::string> Normalize(const std::vector<std::string>& parts) {
    std::vector<std::string> out;
    for (const auto& part : parts) {
        if (part == ".")
            continue;
        if (part == "..") {
            if (!out.empty())
                out.pop_back();
            continue;
        }
        out.push_back(part);
    }
    return out;
}

bool HasInvalidCharacter(std::string_view component) {
    for (char c : component) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || c == '<' || c == '>' || c == ':' || c == '"' || c == '|')
            return true;
    }
    return false;
}

// Walks components from a host folder, matching existing entries without regard to case.
std::filesystem::path Walk(std::filesystem::path folder, const std::vector<std::string>& parts,
                           std::string& casedTail) {
    bool exists = true;
    for (const auto& part : parts) {
        std::string name = part;
        if (exists) {
            std::error_code ec;
            bool found = false;
            if (std::filesystem::is_directory(folder, ec)) {
                std::filesystem::path exact = folder / part;
                if (std::filesystem::exists(exact, ec)) {
                    found = true;
                } else {
                    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
                        std::string entryName = entry.path().filename().string();
                        if (EqualsNoCase(entryName, part)) {
                            name = entryName;
                            found = true;
                            break;
                        }
                    }
                }
            }
            exists = found;
        }
        folder /= name;
        casedTail += "\\" + name;
    }
    return folder;
}

}  // namespace

std::string WindowsPath::Text() const {
    std::string text = unc ? "\\\\" + server + "\\" + share : std::string(1, drive) + ":";
    for (const auto& part : components)
        text += "\\" + part;
    if (components.empty() && !unc)
        text += "\\";
    else if (trailingSeparator && !components.empty())
        text += "\\";
    return text;
}

std::optional<WindowsPath> ParseWindowsPath(std::string_view text) {
    WindowsPath path;
    if (text.size() >= 2 && IsSeparator(text[0]) && IsSeparator(text[1])) {
        auto parts = SplitComponents(text.substr(2));
        if (parts.size() < 2)
            return std::nullopt;
        path.unc = true;
        path.server = parts[0];
        path.share = parts[1];
        path.components = Normalize({parts.begin() + 2, parts.end()});
    } else if (text.size() >= 3 && std::isalpha(static_cast<unsigned char>(text[0])) &&
               text[1] == ':' && IsSeparator(text[2])) {
        path.drive = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
        path.components = Normalize(SplitComponents(text.substr(3)));
    } else if (text.size() == 2 && std::isalpha(static_cast<unsigned char>(text[0])) &&
               text[1] == ':') {
        path.drive = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    } else {
        return std::nullopt;
    }
    path.trailingSeparator = !text.empty() && IsSeparator(text.back());
    return path;
}

std::string CombineWindowsPath(std::string_view folder, std::string_view path) {
    if (ParseWindowsPath(path))
        return std::string(path);
    if (!path.empty() && IsSeparator(path[0]) && !(path.size() > 1 && IsSeparator(path[1]))) {
        // Drive-relative: the root of the folder's drive or share.
        auto base = ParseWindowsPath(folder);
        if (!base)
            return std::string(path);
        base->components.clear();
        base->trailingSeparator = false;
        std::string root = base->Text();
        if (!root.empty() && IsSeparator(root.back()))
            root.pop_back();
        return root + std::string(path);
    }
    std::string joined(folder);
    if (!joined.empty() && !IsSeparator(joined.back()))
        joined += "\\";
    return joined + std::string(path);
}

std::optional<std::filesystem::path> HostPathOnMachine(Db& db, std::string_view machine,
                                                       std::string_view localPath) {
    auto parsed = ParseWindowsPath(localPath);
    if (!parsed || parsed->unc)
        return std::nullopt;
    auto found = FindMachine(db, machine);
    if (!found || found->drives.find(parsed->drive) == std::string::npos)
        return std::nullopt;
    std::string tail;
    return Walk(DriveFolder(found->name, parsed->drive), parsed->components, tail);
}

PathResult ResolvePath(Db& db, std::string_view windowsPath, std::string_view fromMachine) {
    PathResult result;
    auto parsed = ParseWindowsPath(windowsPath);
    if (!parsed) {
        result.error = kPathNotFound;
        return result;
    }
    for (const auto& part : parsed->components)
        if (HasInvalidCharacter(part)) {
            result.error = kInvalidName;
            return result;
        }

    std::string machineName;
    char drive = parsed->drive;
    std::vector<std::string> components = parsed->components;
    std::string prefix;
    if (parsed->unc) {
        auto server = FindMachine(db, parsed->server);
        if (!server) {
            result.error = kBadNetPath;
            return result;
        }
        if (auto fault = CheckFault(db, "Reach", server->name, server->name)) {
            result.error = *fault;
            return result;
        }
        auto share = FindShare(db, server->name, parsed->share);
        if (!share) {
            result.error = kBadNetName;
            return result;
        }
        auto shareRoot = ParseWindowsPath(share->path);
        if (!shareRoot || shareRoot->unc) {
            result.error = kBadNetName;
            return result;
        }
        machineName = server->name;
        drive = shareRoot->drive;
        prefix = "\\\\" + server->name + "\\" + share->name;
        std::vector<std::string> full = shareRoot->components;
        full.insert(full.end(), components.begin(), components.end());
        std::string casedShare;
        Walk(DriveFolder(machineName, drive), shareRoot->components, casedShare);
        std::string casedFull;
        result.path.host = Walk(DriveFolder(machineName, drive), full, casedFull);
        result.path.windows = prefix + casedFull.substr(casedShare.size());
        result.path.local = std::string(1, drive) + ":" + (casedFull.empty() ? "\\" : casedFull);
    } else {
        auto machine = FindMachine(db, fromMachine);
        if (!machine || machine->drives.find(drive) == std::string::npos) {
            result.error = kPathNotFound;
            return result;
        }
        machineName = machine->name;
        std::string cased;
        result.path.host = Walk(DriveFolder(machineName, drive), components, cased);
        result.path.windows = std::string(1, drive) + ":" + (cased.empty() ? "\\" : cased);
        result.path.local = result.path.windows;
    }
    result.path.machine = machineName;
    return result;
}

std::optional<std::pair<std::string, std::string>> WindowsPathOfHost(
    const std::filesystem::path& host) {
    auto root = std::filesystem::weakly_canonical(World::Current().MachinesFolder());
    auto full = std::filesystem::weakly_canonical(host);
    auto relative = full.lexically_relative(root);
    if (relative.empty() || *relative.begin() == "..")
        return std::nullopt;
    auto it = relative.begin();
    std::string machine = it->string();
    if (++it == relative.end())
        return std::nullopt;
    std::string text = it->string() + ":";
    bool any = false;
    for (++it; it != relative.end(); ++it) {
        text += "\\" + it->string();
        any = true;
    }
    if (!any)
        text += "\\";
    return std::make_pair(machine, text);
}

}  // namespace vl::world

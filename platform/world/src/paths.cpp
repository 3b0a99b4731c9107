// Windows path parsing and resolution onto the world's machine folders, with an index of folder
// entries by case-folded name so that looking up a name is not a listing of its folder.
#include "world/paths.h"

#include "world/faults.h"
#include "world/machines.h"
#include "world/text.h"
#include "world/world.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <list>
#include <mutex>
#include <unordered_map>

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vl::world {

namespace {

// The entries of recently searched host folders by case-folded name, for this process.
//
// The file tree is the only truth: the stand-ins, the world tool, other programs and tests all
// change it directly, so no record kept beside it (a table in the database, a stamp of the
// folder's modification time, which the host keeps in clock ticks) could tell every change.
// The kernel does: each cached folder is watched, every entry created, deleted or renamed in
// it queues an event before the call that made it returns, whoever made it, and the queue is
// read before each use. An event is only taken as "this name changed": the name's presence
// is then asked of the folder itself through a descriptor held open on it, so the order of
// events (as a rename that exchanges two names gives them) cannot mislead the index. A
// lost event queue, a folder deleted or moved, or a path that now leads to another folder
// drop the cache, which a listing rebuilds. Nothing is kept beyond the process, so a process
// killed mid-change leaves nothing to repair; without the kernel's watches every lookup lists
// the folder, as it always may.
class FolderIndex {
public:
    // Never destroyed: any thread may resolve a path while the process ends.
    static FolderIndex& Instance() {
        static FolderIndex& index = *new FolderIndex;
        return index;
    }
    ~FolderIndex() { Reset(); }

    std::optional<std::string> Find(const std::filesystem::path& folder, std::string_view name) {
        std::string key = FoldCase(name);
        std::unique_lock lock(m_mutex);
        if (Ready()) {
            Drain();
            struct stat info;
            if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
                return std::nullopt;
            if (Folder* cached = Cached(folder.string(), info))
                return Choose(*cached, key, name);
        }
        lock.unlock();
        return ListFor(folder, name);
    }

private:
    // Enough for the folders one program works in; each holds a descriptor and a watch.
    static constexpr std::size_t kMaxFolders = 64;
    static constexpr std::uint32_t kWatched = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                              IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

    struct Folder {
        int fd = -1;  // the folder itself, whatever path leads to it now
        dev_t device = 0;
        ino_t inode = 0;
        std::unordered_map<std::string, std::vector<std::string>> names;  // folded -> on disk
        std::vector<std::string> paths;  // the host paths known to lead here
        std::list<int>::iterator recent;
    };

    FolderIndex() = default;

    // The exact name when it is there, else the first of its case variants byte-wise.
    static std::optional<std::string> Choose(const Folder& folder, const std::string& key,
                                             std::string_view name) {
        auto it = folder.names.find(key);
        if (it == folder.names.end())
            return std::nullopt;
        if (std::find(it->second.begin(), it->second.end(), name) != it->second.end())
            return std::string(name);
        return *std::min_element(it->second.begin(), it->second.end());
    }

    // Without an index: one pass over the folder.
    static std::optional<std::string> ListFor(const std::filesystem::path& folder,
                                              std::string_view name) {
        std::error_code ec;
        std::optional<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
            std::string entryName = entry.path().filename().string();
            if (entryName == name)
                return entryName;
            if (!found && EqualsNoCase(entryName, name))
                found = std::move(entryName);
        }
        return found;
    }

    // Whether the watch queue is open for this process. A forked child shares its parent's
    // queue and must neither read nor change it, so it starts its own.
    bool Ready() {
        if (m_fd >= 0 && m_pid == getpid())
            return true;
        // Closing a descriptor the parent shares leaves its queue and watches alone.
        Reset();
        m_pid = getpid();
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        return m_fd >= 0;
    }

    // Forgets every folder; closing the queue removes its watches.
    void Reset() {
        for (auto& [watch, folder] : m_folders)
            close(folder.fd);
        m_folders.clear();
        m_byPath.clear();
        m_recent.clear();
        if (m_fd >= 0)
            close(m_fd);
        m_fd = -1;
    }

    void Drain() {
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            ssize_t got = read(m_fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                if (got < 0 && errno != EAGAIN)
                    Reset();
                return;
            }
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                if (event->mask & IN_Q_OVERFLOW) {
                    Reset();
                    return;
                }
                auto it = m_folders.find(event->wd);
                if (it == m_folders.end())
                    continue;
                if (event->mask & IN_IGNORED) {
                    Forget(it, false);
                } else if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
                    Forget(it, true);
                } else if (event->len > 0 && !Recheck(it->second, event->name)) {
                    Forget(it, true);
                }
            }
        }
    }

    // Sets whether name is in the folder from the folder itself; false if it cannot tell.
    static bool Recheck(Folder& folder, const char* name) {
        struct stat info;
        bool present = fstatat(folder.fd, name, &info, AT_SYMLINK_NOFOLLOW) == 0;
        if (!present && errno != ENOENT)
            return false;
        std::string key = FoldCase(name);
        auto& variants = folder.names[key];
        auto it = std::find(variants.begin(), variants.end(), name);
        if (present && it == variants.end())
            variants.emplace_back(name);
        else if (!present && it != variants.end())
            variants.erase(it);
        if (variants.empty())
            folder.names.erase(key);
        return true;
    }

    void Forget(std::unordered_map<int, Folder>::iterator it, bool removeWatch) {
        for (const auto& path : it->second.paths)
            m_byPath.erase(path);
        m_recent.erase(it->second.recent);
        close(it->second.fd);
        if (removeWatch)
            inotify_rm_watch(m_fd, it->first);
        m_folders.erase(it);
    }

    // The cached folder at this path, loaded if need be; nullptr when it cannot be cached.
    Folder* Cached(const std::string& key, const struct stat& info) {
        auto known = m_byPath.find(key);
        if (known != m_byPath.end()) {
            auto it = m_folders.find(known->second);
            if (it->second.device == info.st_dev && it->second.inode == info.st_ino) {
                m_recent.splice(m_recent.begin(), m_recent, it->second.recent);
                return &it->second;
            }
            // The path leads to another folder now.
            std::erase(it->second.paths, key);
            m_byPath.erase(known);
            if (it->second.paths.empty())
                Forget(it, true);
        }
        return Load(key);
    }

    Folder* Load(const std::string& path) {
        int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return nullptr;
        struct stat info;
        // Watched through the descriptor, so that the watch and the listing are of one folder.
        char self[64];
        std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
        int watch = fstat(fd, &info) == 0 ? inotify_add_watch(m_fd, self, kWatched) : -1;
        if (watch < 0) {
            close(fd);
            return nullptr;
        }
        auto existing = m_folders.find(watch);
        if (existing != m_folders.end()) {
            // Another path to a folder already watched: its entries are current.
            close(fd);
            existing->second.paths.push_back(path);
            m_byPath[path] = watch;
            return &existing->second;
        }
        Folder folder;
        folder.fd = fd;
        folder.device = info.st_dev;
        folder.inode = info.st_ino;
        if (!List(folder)) {
            close(fd);
            inotify_rm_watch(m_fd, watch);
            return nullptr;
        }
        while (m_folders.size() >= kMaxFolders)
            Forget(m_folders.find(m_recent.back()), true);
        folder.paths.push_back(path);
        m_recent.push_front(watch);
        folder.recent = m_recent.begin();
        m_byPath[path] = watch;
        return &m_folders.emplace(watch, std::move(folder)).first->second;
    }

    // Lists the folder once; changes during the listing wait in the queue for the next use.
    static bool List(Folder& folder) {
        int listing = dup(folder.fd);
        if (listing < 0)
            return false;
        DIR* dir = fdopendir(listing);
        if (!dir) {
            close(listing);
            return false;
        }
        errno = 0;
        while (const dirent* entry = readdir(dir)) {
            std::string_view name = entry->d_name;
            if (name != "." && name != "..")
                folder.names[FoldCase(name)].emplace_back(name);
        }
        bool complete = errno == 0;
        closedir(dir);
        return complete;
    }

    std::mutex m_mutex;
    int m_fd = -1;
    pid_t m_pid = 0;
    std::unordered_map<int, Folder> m_folders;  // by watch
    std::unordered_map<std::string, int> m_byPath;
    std::list<int> m_recent;  // watches, the most recently used first
};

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
            // The exact name needs no index; a new name or another case does.
            std::error_code ec;
            if (!std::filesystem::exists(folder / part, ec)) {
                auto found = FindEntryNoCase(folder, part);
                exists = found.has_value();
                if (found)
                    name = std::move(*found);
            }
        }
        folder /= name;
        casedTail += "\\" + name;
    }
    return folder;
}

}  // namespace

std::optional<std::string> FindEntryNoCase(const std::filesystem::path& folder,
                                           std::string_view name) {
    return FolderIndex::Instance().Find(folder, name);
}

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

// Locating the paths of file calls in the world, and host file access with Win32 codes.
#include "files_world.h"

#include "win32/errors.h"

#include "world/faults.h"
#include "world/identity.h"
#include "world/paths.h"
#include "world/programs.h"
#include "world/text.h"
#include "world/world.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vl::win32::files {

namespace {

// Replacement files start with this, so that listings can pass them over.
constexpr std::string_view kReplacementPrefix = ".vl-replace-";

// Sixteen hex digits and the terminator fill the 17 bytes. Each thread has its own generator, so
// no locking is needed, and the process id is mixed into the seed to keep processes apart.
std::string RandomHex() {
    thread_local std::mt19937_64 generator(std::random_device{}() ^
                                           (static_cast<std::uint64_t>(getpid()) << 32));
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(generator()));
    return text;
}

// A write may take only part of the bytes, so the view shrinks by what was taken until it is
// empty. A signal before anything was written just repeats the call.
DWORD WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t put = write(fd, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0)
            return CodeOfErrno(errno);
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return 0;
}

// An exclusive lock for one file of the world, shared by every process and thread. It lives in
// the world folder, not beside the file: the file itself is replaced, and a lock on a replaced
// file would exclude nobody.
class HostFileLock {
public:
    explicit HostFileLock(const std::filesystem::path& host) {
        std::filesystem::path folder = world::World::Current().Folder() / "locks";
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        // The lock file is named by an FNV-1a hash of the normalised, case-folded path, so
        // different spellings of one file meet at the same lock. Two files whose hashes collide
        // merely wait for each other.
        std::uint64_t hash = 14695981039346656037ull;
        for (unsigned char c : world::FoldCase(host.lexically_normal().string()))
            hash = (hash ^ c) * 1099511628211ull;
        char name[17];
        std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(hash));
        m_fd = open((folder / name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (m_fd < 0) {
            m_error = CodeOfErrno(errno);
            return;
        }
        // Blocks until the lock is free. Each object opens the lock file anew, and flock ties the
        // lock to that opening, so threads of one process exclude each other too. For the same
        // reason, a thread that asks again for a file it has already locked waits forever.
        while (flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                m_error = CodeOfErrno(errno);
                break;
            }
        }
    }
    ~HostFileLock() {
        // Closing the descriptor releases the lock; the lock file stays for the next user.
        if (m_fd >= 0)
            close(m_fd);
    }
    HostFileLock(const HostFileLock&) = delete;
    HostFileLock& operator=(const HostFileLock&) = delete;

    DWORD Error() const { return m_error; }

private:
    int m_fd = -1;
    DWORD m_error = 0;
};

}  // namespace

// A missing file is not an error here: the result is 0 with exists false, and the caller decides
// whether that matters. held stays false unless checkHeld was passed, so false alone does not
// prove that no program runs from the file.
DWORD Locate(std::string_view path, std::string_view operation, Located& out, bool checkHeld,
             bool allowWildcards) {
    out = Located{};
    if (path.empty())
        return ERROR_PATH_NOT_FOUND;
    std::string full = FullWindowsPath(path);
    if (!allowWildcards && full.find_first_of("*?") != std::string::npos)
        return ERROR_INVALID_NAME;
    try {
        std::string machine = world::CurrentMachine();
        // Resolving, the fault check and the search for a holding program share one Write, so all
        // three see the same state of the world.
        DWORD code = world::World::Current().Write([&](world::Db& db) -> DWORD {
            world::PathResult resolved = world::ResolvePath(db, full, machine);
            if (!resolved)
                return resolved.error;
            out.file = {resolved.path.machine, resolved.path.host, resolved.path.windows,
                        resolved.path.local};
            if (!operation.empty())
                if (auto fault =
                        world::CheckFault(db, operation, out.file.machine, out.file.windows))
                    return *fault;
            // Only a file that is there can be a running program's; a new name needs no search
            // of the running programs.
            std::error_code ec;
            if (checkHeld && std::filesystem::exists(out.file.host, ec))
                out.held = world::ProgramHoldingFile(db, out.file.host).has_value();
            return 0;
        });
        if (code)
            return code;
    } catch (const world::WorldBusy&) {
        return ERROR_BUSY;
    }
    // The host is asked after the world change has ended, so these flags are a snapshot that
    // another process can outdate. UpdateWorldFile therefore looks again once it has its lock.
    std::error_code ec;
    auto status = std::filesystem::status(out.file.host, ec);
    out.exists = std::filesystem::exists(status);
    out.directory = std::filesystem::is_directory(status);
    auto parsed = world::ParseWindowsPath(full);
    // A path without components, such as C:\, is a root. It counts as having a parent, so
    // MissingCode and CheckWritable do not report a missing folder for it.
    out.root = parsed && parsed->components.empty();
    out.parentExists = out.root || std::filesystem::is_directory(out.file.host.parent_path(), ec);
    return 0;
}

DWORD FaultCode(std::string_view operation, std::string_view machine, std::string_view subject) {
    try {
        return world::CheckFault(operation, machine, subject).value_or(0);
    } catch (const world::WorldBusy&) {
        return ERROR_BUSY;
    }
}

// Must be given errno before another call can overwrite it. Anything not listed becomes access
// denied, so a failure never turns into 0.
DWORD CodeOfErrno(int error) {
    switch (error) {
        case ENOENT:
            return ERROR_FILE_NOT_FOUND;
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND;
        case EEXIST:
            return ERROR_FILE_EXISTS;
        case ENOSPC:
        case EDQUOT:
            return ERROR_DISK_FULL;
        case ENOTEMPTY:
            return ERROR_DIR_NOT_EMPTY;
        case EBUSY:
        case ETXTBSY:
            return ERROR_SHARING_VIOLATION;
        case EMFILE:
        case ENFILE:
            return ERROR_TOO_MANY_OPEN_FILES;
        case ENAMETOOLONG:
            return ERROR_INVALID_NAME;
        case EINVAL:
            return ERROR_INVALID_PARAMETER;
        case ENOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        default:
            return ERROR_ACCESS_DENIED;
    }
}

bool IsReadOnlyHost(const std::filesystem::path& host) {
    struct stat info;
    // Read-only means that none of the three write bits is set: 0444 is, 0464 is not. Folders and
    // files that cannot be examined count as not read-only.
    return stat(host.c_str(), &info) == 0 && !S_ISDIR(info.st_mode) &&
           (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

std::optional<mode_t> ExistingMode(const std::filesystem::path& host) {
    struct stat info;
    if (stat(host.c_str(), &info) != 0)
        return std::nullopt;
    // Drops the file type and keeps the bits chmod accepts: 0100644 becomes 0644.
    return info.st_mode & 07777;
}

// The order decides which code wins: a read-only file that is also held reports 5, not 32.
DWORD CheckWritable(const Located& located) {
    if (located.directory || located.root)
        return ERROR_ACCESS_DENIED;
    if (!located.parentExists)
        return ERROR_PATH_NOT_FOUND;
    if (located.exists && IsReadOnlyHost(located.file.host))
        return ERROR_ACCESS_DENIED;
    if (located.held)
        return ERROR_SHARING_VIOLATION;
    return 0;
}

// After a read error, contents may hold the part read so far, so callers must look at the code
// first.
DWORD ReadHostFile(const std::filesystem::path& host, std::string& contents) {
    contents.clear();
    int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return CodeOfErrno(errno);
    char buffer[65536];
    DWORD code = 0;
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            code = CodeOfErrno(errno);
        if (got <= 0)
            break;
        contents.append(buffer, static_cast<std::size_t>(got));
    }
    close(fd);
    return code;
}

DWORD ReplaceHostFile(const WorldFile& file, std::string_view contents, std::optional<mode_t> mode,
                      const std::filesystem::path* timesFrom) {
    // The temporary file sits in the target's own folder because rename cannot cross file systems.
    std::filesystem::path temp =
        file.host.parent_path() / (std::string(kReplacementPrefix) + RandomHex());
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return CodeOfErrno(errno);
    DWORD code = WriteAll(fd, contents);
    // The umask trims the mode given to open, so the wanted mode is set explicitly. A read-only
    // mode does no harm at this point, as the descriptor is already open and rename needs write
    // permission on the folder, not the file.
    if (!code && mode && fchmod(fd, *mode) != 0)
        code = CodeOfErrno(errno);
    struct stat source;
    // Times come after the contents, since writing would move the modification time again. Failing
    // to carry them over does not fail the replacement.
    if (!code && timesFrom && stat(timesFrom->c_str(), &source) == 0) {
        const timespec times[2] = {source.st_atim, source.st_mtim};
        futimens(fd, times);
    }
    // Some file systems report a failed write only at close, so its result counts, but an earlier
    // code is kept.
    if (close(fd) != 0 && !code)
        code = CodeOfErrno(errno);
    // The fault rules of WriteFile are asked before the rename, so an injected failure leaves the
    // target as it was.
    if (!code)
        code = FaultCode("WriteFile", file.machine, file.windows);
    if (!code && rename(temp.c_str(), file.host.c_str()) != 0)
        code = CodeOfErrno(errno);
    if (code)
        unlink(temp.c_str());
    return code;
}

bool IsReplacementFile(std::string_view name) {
    return name.substr(0, kReplacementPrefix.size()) == kReplacementPrefix;
}

DWORD UpdateWorldFile(std::string_view path,
                      const std::function<bool(std::string& contents, bool exists)>& body) {
    Located located;
    if (DWORD code = Locate(path, "CreateFile", located, true))
        return code;
    if (located.directory || located.root)
        return ERROR_ACCESS_DENIED;
    if (!located.parentExists)
        return ERROR_PATH_NOT_FOUND;
    // Held until the function returns, so reading, body and replacement form one step for others
    // who take this lock. The body must not update the same file through this function, or it
    // would wait for itself.
    HostFileLock lock(located.file.host);
    if (lock.Error())
        return lock.Error();
    // Another process may have created or replaced the file before the lock was ours.
    std::error_code ec;
    located.exists = std::filesystem::exists(located.file.host, ec);
    if (DWORD code = CheckWritable(located))
        return code;
    std::string contents;
    if (located.exists)
        if (DWORD code = ReadHostFile(located.file.host, contents))
            return code;
    // When the body reports no change, a missing file stays missing.
    if (!body(contents, located.exists))
        return 0;
    return ReplaceHostFile(located.file, contents, ExistingMode(located.file.host));
}

DWORD CopyPathOut(std::string_view text, LPSTR buffer, DWORD size) {
    // For the 7 characters of C:\TEMP, a size of 8 copies and returns 7; a size of 7 or a null
    // buffer copies nothing and returns 8. Callers tell the cases apart by whether the result is
    // below their size.
    if (buffer && size > text.size()) {
        std::memcpy(buffer, text.data(), text.size());
        buffer[text.size()] = '\0';
        return static_cast<DWORD>(text.size());
    }
    return static_cast<DWORD>(text.size() + 1);
}

}  // namespace vl::win32::files

namespace vl::win32 {

// A path whose file does not exist still succeeds; file is left untouched when the code is not 0.
DWORD ResolveWorldFile(std::string_view path, WorldFile& file) {
    files::Located located;
    DWORD code = files::Locate(path, "", located);
    if (!code)
        file = located.file;
    return code;
}

// Passes the fault rules of CreateFile and then of ReadFile, like a program that opens a file and
// reads it. A missing file is reported before the ReadFile rules are asked.
DWORD ReadWorldFile(std::string_view path, std::string& contents) {
    contents.clear();
    files::Located located;
    if (DWORD code = files::Locate(path, "CreateFile", located))
        return code;
    if (!located.exists)
        return files::MissingCode(located);
    if (located.directory)
        return ERROR_ACCESS_DENIED;
    if (DWORD code = files::FaultCode("ReadFile", located.file.machine, located.file.windows))
        return code;
    return files::ReadHostFile(located.file.host, contents);
}

DWORD WriteWorldFile(std::string_view path, std::string_view contents) {
    files::Located located;
    // The held check is requested because CheckWritable can report a running program's file only
    // when Locate has looked for it.
    if (DWORD code = files::Locate(path, "CreateFile", located, true))
        return code;
    if (DWORD code = files::CheckWritable(located))
        return code;
    return files::ReplaceHostFile(located.file, contents, files::ExistingMode(located.file.host));
}

}  // namespace vl::win32

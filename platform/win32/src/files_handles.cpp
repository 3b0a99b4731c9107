// Open files as kernel objects: CreateFile and the calls on its handles.
#include "win32/files.h"

#include "win32/errors.h"
#include "win32/handles.h"
#include "win32/last_error.h"

#include "files_world.h"

#include <cerrno>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using vl::win32::Fail;

// Implements file handles over POSIX descriptors. CreateFile resolves the path, checks the
// disposition against what exists, opens the host file and wraps the descriptor in an object that
// closes it when destroyed. Later calls find that object by its handle; those that transfer or
// change data check the access asked for at opening, because the descriptor may permit more. The
// position lives in the descriptor, so calls that use or move it hold the object's mutex.
class FileObject : public vl::win32::KernelObject {
public:
    FileObject(int fd, DWORD access, vl::win32::WorldFile file)
        : m_fd(fd), m_access(access), m_file(std::move(file)) {}
    ~FileObject() override { close(m_fd); }
    // The object owns its descriptor; a copy would close the same one a second time.
    FileObject(const FileObject&) = delete;
    FileObject& operator=(const FileObject&) = delete;

    int Fd() const { return m_fd; }
    bool CanRead() const { return (m_access & GENERIC_READ) != 0; }
    bool CanWrite() const { return (m_access & GENERIC_WRITE) != 0; }
    const vl::win32::WorldFile& File() const { return m_file; }
    // Keeps the position of one call's reads and writes together.
    std::mutex& Mutex() { return m_mutex; }

private:
    int m_fd;
    DWORD m_access;
    vl::win32::WorldFile m_file;
    std::mutex m_mutex;
};

HANDLE FailHandle(DWORD code) {
    SetLastError(code);
    return INVALID_HANDLE_VALUE;
}

// GENERIC_READ with CREATE_ALWAYS on an existing file opens with O_RDWR, yet CanWrite still
// refuses writes through the handle. Access with neither bit opens read-only, which is enough for
// GetFileSize.
int OpenFlags(DWORD access, DWORD disposition, bool truncates) {
    bool read = access & GENERIC_READ, write = access & GENERIC_WRITE;
    // Truncation needs a writable descriptor whatever the handle may do later.
    int flags = O_CLOEXEC | ((read && write) || (truncates && !write) ? O_RDWR
                             : write                                  ? O_WRONLY
                                                                      : O_RDONLY);
    switch (disposition) {
        // O_EXCL makes the host refuse a file that appeared after CreateFile checked, where
        // O_CREAT alone would open it.
        case CREATE_NEW:
            return flags | O_CREAT | O_EXCL;
        case CREATE_ALWAYS:
            return flags | O_CREAT | O_TRUNC;
        case OPEN_ALWAYS:
            return flags | O_CREAT;
        case TRUNCATE_EXISTING:
            return flags | O_TRUNC;
        default:
            return flags;
    }
}

}  // namespace

HANDLE CreateFile(LPCSTR fileName, DWORD desiredAccess, DWORD, LPSECURITY_ATTRIBUTES,
                  DWORD creationDisposition, DWORD, HANDLE) {
    if (!fileName)
        return FailHandle(ERROR_PATH_NOT_FOUND);
    // The dispositions are consecutive numbers from CREATE_NEW to TRUNCATE_EXISTING, so two
    // comparisons cover them.
    if (creationDisposition < CREATE_NEW || creationDisposition > TRUNCATE_EXISTING)
        return FailHandle(ERROR_INVALID_PARAMETER);
    bool write = desiredAccess & GENERIC_WRITE;
    // Only TRUNCATE_EXISTING demands write access; CREATE_ALWAYS may empty a file through a handle
    // that can just read.
    if (creationDisposition == TRUNCATE_EXISTING && !write)
        return FailHandle(ERROR_INVALID_PARAMETER);

    vl::win32::files::Located located;
    if (DWORD code = vl::win32::files::Locate(fileName, "CreateFile", located, true))
        return FailHandle(code);
    if (located.directory || located.root)
        return FailHandle(ERROR_ACCESS_DENIED);
    if (!located.parentExists)
        return FailHandle(ERROR_PATH_NOT_FOUND);
    // Noted before the open, which may create the file; the last error set at the end depends on
    // it.
    bool existed = located.exists;
    if (!existed &&
        (creationDisposition == OPEN_EXISTING || creationDisposition == TRUNCATE_EXISTING))
        return FailHandle(ERROR_FILE_NOT_FOUND);
    if (existed && creationDisposition == CREATE_NEW)
        return FailHandle(ERROR_FILE_EXISTS);
    bool truncates = existed && (creationDisposition == CREATE_ALWAYS ||
                                 creationDisposition == TRUNCATE_EXISTING);
    // These checks concern only opens that could change an existing file; plain reading passes.
    // Read-only is tested here because the host would let a privileged user write such a file
    // anyway.
    if (existed && (write || truncates)) {
        if (vl::win32::files::IsReadOnlyHost(located.file.host))
            return FailHandle(ERROR_ACCESS_DENIED);
        if (located.held)
            return FailHandle(ERROR_SHARING_VIOLATION);
    }

    int fd = open(located.file.host.c_str(),
                  OpenFlags(desiredAccess, creationDisposition, truncates), 0666);
    if (fd < 0)
        return FailHandle(vl::win32::files::CodeOfErrno(errno));
    // The object takes over both the descriptor and located.file, which is moved from and must not
    // be used below.
    HANDLE handle = vl::win32::AddHandle(
        std::make_shared<FileObject>(fd, desiredAccess, std::move(located.file)));
    bool reopened =
        existed && (creationDisposition == CREATE_ALWAYS || creationDisposition == OPEN_ALWAYS);
    // Success sets the last error too: ERROR_ALREADY_EXISTS beside a valid handle tells the caller
    // that CREATE_ALWAYS or OPEN_ALWAYS found a file. It comes after AddHandle so that nothing
    // overwrites it.
    SetLastError(reopened ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD numberOfBytesToRead, LPDWORD numberOfBytesRead,
              LPOVERLAPPED overlapped) {
    // Cleared before any check, so a call that fails leaves a count of 0.
    if (numberOfBytesRead)
        *numberOfBytesRead = 0;
    auto object = vl::win32::FindHandleOf<FileObject>(file);
    if (!object)
        return Fail(ERROR_INVALID_HANDLE);
    if (overlapped || (!buffer && numberOfBytesToRead))
        return Fail(ERROR_INVALID_PARAMETER);
    if (!object->CanRead())
        return Fail(ERROR_ACCESS_DENIED);
    if (DWORD code =
            vl::win32::files::FaultCode("ReadFile", object->File().machine, object->File().windows))
        return Fail(code);
    std::lock_guard lock(object->Mutex());
    auto* bytes = static_cast<char*>(buffer);
    DWORD done = 0;
    // The host may return less than asked, so reading goes on until the request is met or the file
    // ends. With 60 bytes left, a request for 100 succeeds with 60, and the next one succeeds with
    // 0, which is how the end of the file shows.
    while (done < numberOfBytesToRead) {
        ssize_t got = read(object->Fd(), bytes + done, numberOfBytesToRead - done);
        // A signal interrupted the call before any data came; it is simply repeated.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return Fail(vl::win32::files::CodeOfErrno(errno));
        if (got == 0)
            break;
        done += static_cast<DWORD>(got);
    }
    if (numberOfBytesRead)
        *numberOfBytesRead = done;
    return TRUE;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD numberOfBytesToWrite,
               LPDWORD numberOfBytesWritten, LPOVERLAPPED overlapped) {
    if (numberOfBytesWritten)
        *numberOfBytesWritten = 0;
    auto object = vl::win32::FindHandleOf<FileObject>(file);
    if (!object)
        return Fail(ERROR_INVALID_HANDLE);
    if (overlapped || (!buffer && numberOfBytesToWrite))
        return Fail(ERROR_INVALID_PARAMETER);
    if (!object->CanWrite())
        return Fail(ERROR_ACCESS_DENIED);
    if (DWORD code = vl::win32::files::FaultCode("WriteFile", object->File().machine,
                                                 object->File().windows))
        return Fail(code);
    std::lock_guard lock(object->Mutex());
    const auto* bytes = static_cast<const char*>(buffer);
    DWORD done = 0;
    while (done < numberOfBytesToWrite) {
        ssize_t put = write(object->Fd(), bytes + done, numberOfBytesToWrite - done);
        if (put < 0 && errno == EINTR)
            continue;
        // A write that accepts nothing would repeat forever, so it ends as a full disk. The bytes
        // already written are reported even on failure: 40 of 100 gives a count of 40.
        if (put <= 0) {
            if (numberOfBytesWritten)
                *numberOfBytesWritten = done;
            return Fail(put < 0 ? vl::win32::files::CodeOfErrno(errno) : ERROR_DISK_FULL);
        }
        done += static_cast<DWORD>(put);
    }
    if (numberOfBytesWritten)
        *numberOfBytesWritten = done;
    return TRUE;
}

DWORD SetFilePointer(HANDLE file, LONG distanceToMove, LONG* distanceToMoveHigh, DWORD moveMethod) {
    auto fail = [](DWORD code) {
        SetLastError(code);
        return INVALID_SET_FILE_POINTER;
    };
    auto object = vl::win32::FindHandleOf<FileObject>(file);
    if (!object)
        return fail(ERROR_INVALID_HANDLE);
    // With a high part the two halves form one signed 64-bit distance: high -1 and low -10 give
    // -10, high 1 and low 0 give 4,294,967,296. The low half goes through uint32 so that its sign
    // does not spill into the high one. Without a high part, distanceToMove is itself signed.
    std::int64_t distance =
        distanceToMoveHigh
            ? static_cast<std::int64_t>(
                  (static_cast<std::uint64_t>(static_cast<std::uint32_t>(*distanceToMoveHigh))
                   << 32) |
                  static_cast<std::uint32_t>(distanceToMove))
            : distanceToMove;
    // Held from reading the position to setting it, so that no other call on this object moves it
    // in between.
    std::lock_guard lock(object->Mutex());
    std::int64_t base = 0;
    if (moveMethod == FILE_CURRENT) {
        base = lseek(object->Fd(), 0, SEEK_CUR);
    } else if (moveMethod == FILE_END) {
        struct stat info;
        base = fstat(object->Fd(), &info) == 0 ? info.st_size : -1;
    } else if (moveMethod != FILE_BEGIN) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    if (base < 0)
        return fail(vl::win32::files::CodeOfErrno(errno));
    // Worked out before seeking, so a refused move changes nothing: at position 100, a distance of
    // -150 gives -50 and the position stays at 100.
    std::int64_t target = base + distance;
    if (target < 0)
        return fail(ERROR_NEGATIVE_SEEK);
    if (lseek(object->Fd(), target, SEEK_SET) < 0)
        return fail(vl::win32::files::CodeOfErrno(errno));
    if (distanceToMoveHigh)
        *distanceToMoveHigh = static_cast<LONG>(target >> 32);
    // A low half of 0xFFFFFFFF is a valid position but equals INVALID_SET_FILE_POINTER; the
    // cleared last error tells the two apart.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(target & 0xFFFFFFFF);
}

DWORD GetFileSize(HANDLE file, LPDWORD fileSizeHigh) {
    auto object = vl::win32::FindHandleOf<FileObject>(file);
    struct stat info;
    // A bad handle skips fstat, so errno is consulted only when fstat itself failed.
    if (!object || fstat(object->Fd(), &info) != 0) {
        SetLastError(object ? vl::win32::files::CodeOfErrno(errno) : ERROR_INVALID_HANDLE);
        return INVALID_FILE_SIZE;
    }
    auto size = static_cast<std::uint64_t>(info.st_size);
    if (fileSizeHigh)
        *fileSizeHigh = static_cast<DWORD>(size >> 32);
    // Needed for the same reason as in SetFilePointer: a size of 4,294,967,295 has the low half
    // 0xFFFFFFFF, the value that also signals failure.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(size & 0xFFFFFFFF);
}

// Writes reach the host at once, so there is nothing to flush; the checks stay the platform's.
BOOL FlushFileBuffers(HANDLE file) {
    auto object = vl::win32::FindHandleOf<FileObject>(file);
    if (!object)
        return Fail(ERROR_INVALID_HANDLE);
    if (!object->CanWrite())
        return Fail(ERROR_ACCESS_DENIED);
    return TRUE;
}

BOOL SetEndOfFile(HANDLE file) {
    auto object = vl::win32::FindHandleOf<FileObject>(file);
    if (!object)
        return Fail(ERROR_INVALID_HANDLE);
    if (!object->CanWrite())
        return Fail(ERROR_ACCESS_DENIED);
    std::lock_guard lock(object->Mutex());
    // The file ends at the current position, which may also lengthen it: at position 10 in a file
    // of 4 bytes, ftruncate adds 6 zero bytes. The position itself does not move.
    off_t position = lseek(object->Fd(), 0, SEEK_CUR);
    if (position < 0 || ftruncate(object->Fd(), position) != 0)
        return Fail(vl::win32::files::CodeOfErrno(errno));
    return TRUE;
}

// Deleting and copying files, and their attributes. The read-only attribute is the host file's
// mode (no write permission), so every process of the world sees it.
#include "win32/files.h"

#include "win32/errors.h"
#include "win32/last_error.h"

#include "files_world.h"

#include "world/text.h"

#include <cerrno>
#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

using vl::win32::Fail;
using vl::win32::files::Locate;
using vl::win32::files::Located;

BOOL DeleteFile(LPCSTR fileName) {
    if (!fileName)
        return Fail(ERROR_PATH_NOT_FOUND);
    Located located;
    if (DWORD code = Locate(fileName, "DeleteFile", located, true))
        return Fail(code);
    if (!located.exists)
        return Fail(vl::win32::files::MissingCode(located));
    // A folder, a read-only file and the file of a running program all refuse with 5.
    if (located.directory || located.root || located.held ||
        vl::win32::files::IsReadOnlyHost(located.file.host))
        return Fail(ERROR_ACCESS_DENIED);
    if (unlink(located.file.host.c_str()) != 0)
        return Fail(vl::win32::files::CodeOfErrno(errno));
    return TRUE;
}

// The copy keeps the source's mode (its read-only mark, and the executable bits a program
// needs to run) and its last write time.
BOOL CopyFile(LPCSTR existingFileName, LPCSTR newFileName, BOOL failIfExists) {
    if (!existingFileName || !newFileName)
        return Fail(ERROR_PATH_NOT_FOUND);
    Located source;
    if (DWORD code = Locate(existingFileName, "", source))
        return Fail(code);
    Located target;
    if (DWORD code = Locate(newFileName, "CopyFile", target, true))
        return Fail(code);
    if (!source.exists)
        return Fail(vl::win32::files::MissingCode(source));
    if (source.directory)
        return Fail(ERROR_ACCESS_DENIED);
    if (target.exists && !target.directory && failIfExists)
        return Fail(ERROR_FILE_EXISTS);
    if (DWORD code = vl::win32::files::CheckWritable(target))
        return Fail(code);
    if (vl::world::FoldCase(source.file.host.string()) ==
        vl::world::FoldCase(target.file.host.string()))
        return Fail(ERROR_SHARING_VIOLATION);
    std::string contents;
    if (DWORD code = vl::win32::files::ReadHostFile(source.file.host, contents))
        return Fail(code);
    if (DWORD code = vl::win32::files::ReplaceHostFile(
            target.file, contents, vl::win32::files::ExistingMode(source.file.host),
            &source.file.host))
        return Fail(code);
    return TRUE;
}

BOOL MoveFileEx(LPCSTR existingFileName, LPCSTR newFileName, DWORD flags) {
    if (!existingFileName || !newFileName)
        return Fail(ERROR_PATH_NOT_FOUND);
    Located source;
    if (DWORD code = Locate(existingFileName, "MoveFileEx", source, true))
        return Fail(code);
    Located target;
    if (DWORD code = Locate(newFileName, "", target, true))
        return Fail(code);
    if (!source.exists)
        return Fail(vl::win32::files::MissingCode(source));
    if (source.directory || source.root || source.held)
        return Fail(ERROR_ACCESS_DENIED);
    if (vl::world::FoldCase(source.file.machine) != vl::world::FoldCase(target.file.machine))
        return Fail(ERROR_NOT_SAME_DEVICE);
    if (!target.parentExists)
        return Fail(ERROR_PATH_NOT_FOUND);
    if (target.exists) {
        if (!(flags & MOVEFILE_REPLACE_EXISTING))
            return Fail(ERROR_ALREADY_EXISTS);
        if (target.directory || target.root || target.held ||
            vl::win32::files::IsReadOnlyHost(target.file.host))
            return Fail(ERROR_ACCESS_DENIED);
    }
    // One rename: the target is the old file or the new one, never a mix.
    if (rename(source.file.host.c_str(), target.file.host.c_str()) != 0)
        return Fail(vl::win32::files::CodeOfErrno(errno));
    return TRUE;
}

DWORD GetFileAttributes(LPCSTR fileName) {
    Located located;
    DWORD code = fileName ? Locate(fileName, "", located) : ERROR_PATH_NOT_FOUND;
    if (!code && !located.exists)
        code = vl::win32::files::MissingCode(located);
    if (code) {
        SetLastError(code);
        return INVALID_FILE_ATTRIBUTES;
    }
    if (located.directory)
        return FILE_ATTRIBUTE_DIRECTORY;
    return vl::win32::files::IsReadOnlyHost(located.file.host) ? FILE_ATTRIBUTE_READONLY
                                                               : FILE_ATTRIBUTE_NORMAL;
}

// Only the read-only mark of files is kept: the platform ignores it on folders, and no backup
// program runs in the world to want the archive mark.
BOOL SetFileAttributes(LPCSTR fileName, DWORD fileAttributes) {
    if (!fileName)
        return Fail(ERROR_PATH_NOT_FOUND);
    Located located;
    if (DWORD code = Locate(fileName, "", located))
        return Fail(code);
    if (!located.exists)
        return Fail(vl::win32::files::MissingCode(located));
    if (located.directory)
        return TRUE;
    struct stat info;
    if (stat(located.file.host.c_str(), &info) != 0)
        return Fail(vl::win32::files::CodeOfErrno(errno));
    mode_t mode = info.st_mode & 07777;
    mode = (fileAttributes & FILE_ATTRIBUTE_READONLY) ? mode & ~(S_IWUSR | S_IWGRP | S_IWOTH)
                                                      : mode | S_IWUSR;
    if (chmod(located.file.host.c_str(), mode) != 0)
        return Fail(vl::win32::files::CodeOfErrno(errno));
    return TRUE;
}

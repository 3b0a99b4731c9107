// Creating and removing folders.
#include "win32/files.h"

#include "win32/errors.h"
#include "win32/last_error.h"

#include "files_world.h"

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

using vl::win32::Fail;
using vl::win32::files::Locate;
using vl::win32::files::Located;

// Creates or removes a single folder by resolving the Windows path with Locate and calling mkdir
// or rmdir on the host path. The located state is checked first, so that each refusal gets its own
// platform error.
BOOL CreateDirectory(LPCSTR pathName, LPSECURITY_ATTRIBUTES) {
    if (!pathName)
        return Fail(ERROR_PATH_NOT_FOUND);
    Located located;
    if (DWORD code = Locate(pathName, "CreateDirectory", located))
        return Fail(code);
    if (located.exists || located.root)
        return Fail(ERROR_ALREADY_EXISTS);
    if (!located.parentExists)
        return Fail(ERROR_PATH_NOT_FOUND);
    // Another process may create the name after Locate looked; EEXIST then gives the same error as
    // the check above.
    if (mkdir(located.file.host.c_str(), 0777) != 0)
        return Fail(errno == EEXIST ? ERROR_ALREADY_EXISTS : vl::win32::files::CodeOfErrno(errno));
    return TRUE;
}

BOOL RemoveDirectory(LPCSTR pathName) {
    if (!pathName)
        return Fail(ERROR_PATH_NOT_FOUND);
    Located located;
    if (DWORD code = Locate(pathName, "RemoveDirectory", located))
        return Fail(code);
    if (!located.exists)
        return Fail(vl::win32::files::MissingCode(located));
    if (!located.directory)
        return Fail(ERROR_DIRECTORY);
    if (located.root)
        return Fail(ERROR_ACCESS_DENIED);
    // rmdir takes only empty folders, and POSIX lets a host report a full one as EEXIST, which
    // means something else when creating.
    if (rmdir(located.file.host.c_str()) != 0)
        return Fail(errno == EEXIST ? ERROR_DIR_NOT_EMPTY : vl::win32::files::CodeOfErrno(errno));
    return TRUE;
}

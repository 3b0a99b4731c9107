// File exceptions and the causes of the system's codes.
#include "mfc/file_exception.h"

#include "win32/errors.h"

// Maps system error codes to exception causes through a fixed table and throws the result as a
// heap-allocated CFileException. ThrowOsError looks the code up, then hands both the cause and the
// raw code to AfxThrowFileException, which creates the object and throws the pointer. Handlers
// therefore catch a CFileException pointer, and can still read the system's own code when the
// cause is only generic.
IMPLEMENT_DYNAMIC(CFileException, CException)

namespace {

struct CodeCause {
    DWORD code;
    int cause;
};

// The codes that file operations of the world report, with the class library's cause.
constexpr CodeCause kCauses[] = {
    {NO_ERROR, CFileException::none},
    {ERROR_FILE_NOT_FOUND, CFileException::fileNotFound},
    {ERROR_PATH_NOT_FOUND, CFileException::badPath},
    {ERROR_TOO_MANY_OPEN_FILES, CFileException::tooManyOpenFiles},
    {ERROR_ACCESS_DENIED, CFileException::accessDenied},
    {ERROR_INVALID_HANDLE, CFileException::fileNotFound},
    {ERROR_BAD_FORMAT, CFileException::invalidFile},
    {ERROR_NO_MORE_FILES, CFileException::fileNotFound},
    {ERROR_SHARING_VIOLATION, CFileException::sharingViolation},
    {ERROR_HANDLE_EOF, CFileException::endOfFile},
    {ERROR_BAD_NETPATH, CFileException::badPath},
    {ERROR_BAD_NET_NAME, CFileException::badPath},
    {ERROR_FILE_EXISTS, CFileException::accessDenied},
    {ERROR_DISK_FULL, CFileException::diskFull},
    {ERROR_INVALID_NAME, CFileException::badPath},
    {ERROR_NEGATIVE_SEEK, CFileException::badSeek},
    {ERROR_DIR_NOT_EMPTY, CFileException::removeCurrentDir},
    {ERROR_BAD_PATHNAME, CFileException::badPath},
    {ERROR_BUSY, CFileException::accessDenied},
    {ERROR_ALREADY_EXISTS, CFileException::accessDenied},
    {ERROR_BAD_EXE_FORMAT, CFileException::invalidFile},
    {ERROR_DIRECTORY, CFileException::badPath},
};

}  // namespace

CFileException::CFileException(int cause, LONG lOsError, LPCSTR lpszFileName)
    : m_cause(cause), m_lOsError(lOsError), m_strFileName(lpszFileName) {}

int CFileException::OsErrorToException(LONG lOsError) {
    // A linear search from the top. NO_ERROR has its own row, so success gives none; a code
    // without a row falls through to generic.
    for (const CodeCause& entry : kCauses) {
        // The table holds unsigned codes and the argument is signed, so the cast compares both as
        // one type.
        if (static_cast<LONG>(entry.code) == lOsError)
            return entry.cause;
    }
    return generic;
}

void CFileException::ThrowOsError(LONG lOsError, LPCSTR lpszFileName) {
    AfxThrowFileException(OsErrorToException(lOsError), lOsError, lpszFileName);
}

void AfxThrowFileException(int cause, LONG lOsError, LPCSTR lpszFileName) {
    auto* exception = new CFileException(cause, lOsError, lpszFileName);
    // The object came from new, and this flag lets the exception's Delete free it once a handler
    // is done.
    exception->m_bAutoDelete = TRUE;
    throw exception;
}

// The binary file on CreateFile, ReadFile, WriteFile and SetFilePointer.
#include "mfc/file.h"

#include "mfc/file_exception.h"
#include "win32/errors.h"
#include "win32/files.h"
#include "win32/handles.h"
#include "win32/last_error.h"

// Wraps one file handle, turning failed system calls into CFileException. INVALID_HANDLE_VALUE
// marks a closed object, and m_bCloseOnDelete tells the destructor whether it must close the
// handle. Open reports failure by its result, while reading, writing and seeking throw. Close
// reports errors, whereas Abort closes silently and is what the destructor and a repeated Open
// use.
IMPLEMENT_DYNAMIC(CFile, CObject)

namespace {

DWORD AccessOf(UINT nOpenFlags) {
    // The low two bits hold the access mode as a number, not as separate flags, so they are
    // compared as a whole.
    switch (nOpenFlags & 3) {
        case CFile::modeWrite:
            return GENERIC_WRITE;
        case CFile::modeReadWrite:
            return GENERIC_READ | GENERIC_WRITE;
        default:
            return GENERIC_READ;
    }
}

// The compatibility mode shares nothing, like the exclusive one.
DWORD ShareModeOf(UINT nOpenFlags) {
    switch (nOpenFlags & 0x70) {
        case CFile::shareDenyWrite:
            return FILE_SHARE_READ;
        case CFile::shareDenyRead:
            return FILE_SHARE_WRITE;
        case CFile::shareDenyNone:
            return FILE_SHARE_READ | FILE_SHARE_WRITE;
        default:
            return 0;
    }
}

// modeNoTruncate matters only together with modeCreate: it keeps the contents of an existing file,
// where modeCreate alone empties it.
DWORD CreationOf(UINT nOpenFlags) {
    if (!(nOpenFlags & CFile::modeCreate))
        return OPEN_EXISTING;
    return (nOpenFlags & CFile::modeNoTruncate) ? OPEN_ALWAYS : CREATE_ALWAYS;
}

}  // namespace

CFile::CFile() : m_hFile(INVALID_HANDLE_VALUE), m_bCloseOnDelete(FALSE) {}

CFile::CFile(LPCSTR lpszFileName, UINT nOpenFlags) : CFile() {
    CFileException error;
    if (!Open(lpszFileName, nOpenFlags, &error))
        AfxThrowFileException(error.m_cause, error.m_lOsError, error.m_strFileName);
}

CFile::~CFile() {
    if (IsOpen() && m_bCloseOnDelete)
        Abort();
}

bool CFile::IsOpen() const {
    return m_hFile != INVALID_HANDLE_VALUE;
}

void CFile::ThrowLastError() const {
    CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName);
}

BOOL CFile::Open(LPCSTR lpszFileName, UINT nOpenFlags, CFileException* pError) {
    if (IsOpen())
        Abort();
    if (!lpszFileName)
        lpszFileName = "";
    HANDLE file = CreateFile(lpszFileName, AccessOf(nOpenFlags), ShareModeOf(nOpenFlags), nullptr,
                             CreationOf(nOpenFlags), FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // Fetched at once, before another system call can replace the thread's last error.
        auto code = static_cast<LONG>(GetLastError());
        if (pError) {
            pError->m_cause = CFileException::OsErrorToException(code);
            pError->m_lOsError = code;
            pError->m_strFileName = lpszFileName;
        }
        return FALSE;
    }
    m_hFile = file;
    m_bCloseOnDelete = TRUE;
    m_strFileName = vl::win32::FullWindowsPath(lpszFileName);
    return TRUE;
}

// Reaching the end of the file is not an error: the result is then smaller than nCount, or 0.
// CArchive::Read relies on that 0 to stop.
UINT CFile::Read(void* lpBuf, UINT nCount) {
    if (nCount == 0)
        return 0;
    DWORD read = 0;
    if (!ReadFile(m_hFile, lpBuf, nCount, &read, nullptr))
        ThrowLastError();
    return read;
}

void CFile::Write(const void* lpBuf, UINT nCount) {
    if (nCount == 0)
        return;
    DWORD written = 0;
    if (!WriteFile(m_hFile, lpBuf, nCount, &written, nullptr))
        ThrowLastError();
    // The system call succeeded but wrote less than asked, so there is no system error to pass on
    // and -1 stands in its place.
    if (written != nCount)
        AfxThrowFileException(CFileException::diskFull, -1, m_strFileName);
}

LONG CFile::Seek(LONG lOff, UINT nFrom) {
    DWORD position = SetFilePointer(m_hFile, lOff, nullptr, nFrom);
    if (position == INVALID_SET_FILE_POINTER)
        ThrowLastError();
    return static_cast<LONG>(position);
}

DWORD CFile::GetPosition() const {
    DWORD position = SetFilePointer(m_hFile, 0, nullptr, FILE_CURRENT);
    if (position == INVALID_SET_FILE_POINTER)
        ThrowLastError();
    return position;
}

DWORD CFile::GetLength() const {
    DWORD length = GetFileSize(m_hFile, nullptr);
    if (length == INVALID_FILE_SIZE)
        ThrowLastError();
    return length;
}

void CFile::Flush() {
    if (IsOpen() && !FlushFileBuffers(m_hFile))
        ThrowLastError();
}

void CFile::Close() {
    if (!IsOpen())
        return;
    HANDLE file = m_hFile;
    // Marked closed before CloseHandle, so if that fails and throws, the destructor does not close
    // the same handle again. The name is cleared last because ThrowLastError puts it in the
    // exception.
    m_hFile = INVALID_HANDLE_VALUE;
    m_bCloseOnDelete = FALSE;
    BOOL closed = CloseHandle(file);
    if (!closed)
        ThrowLastError();
    m_strFileName.Empty();
}

void CFile::Abort() {
    if (IsOpen()) {
        CloseHandle(m_hFile);
        m_hFile = INVALID_HANDLE_VALUE;
    }
    m_bCloseOnDelete = FALSE;
    m_strFileName.Empty();
}

CString CFile::GetFileName() const {
    int slash = m_strFileName.ReverseFind('\\');
    // For C:\data\a.txt the last backslash is at 7, so the name starts at 8; without one the whole
    // path is the name.
    return slash < 0 ? m_strFileName : m_strFileName.Mid(slash + 1);
}

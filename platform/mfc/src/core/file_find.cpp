// The file finder: one entry read ahead, as the class library's finder works.
#include "mfc/file_find.h"

// Walks the entries that match a file pattern while staying one entry ahead of the caller.
// FindFile opens the search and reads the first entry into m_next; each FindNextFile moves it to
// m_found and reads another, so the getters have nothing to report until FindNextFile has been
// called once.
IMPLEMENT_DYNAMIC(CFileFind, CObject)

CFileFind::CFileFind() : m_hContext(INVALID_HANDLE_VALUE), m_found{}, m_next{} {}

CFileFind::~CFileFind() {
    Close();
}

void CFileFind::Close() {
    if (m_hContext != INVALID_HANDLE_VALUE) {
        FindClose(m_hContext);
        m_hContext = INVALID_HANDLE_VALUE;
    }
    m_bFound = false;
    m_bNext = false;
}

BOOL CFileFind::FindFile(LPCSTR pstrName, DWORD) {
    Close();
    if (!pstrName)
        pstrName = "*.*";
    m_hContext = FindFirstFile(pstrName, &m_next);
    if (m_hContext == INVALID_HANDLE_VALUE)
        return FALSE;
    m_bNext = true;
    CString full = vl::win32::FullWindowsPath(pstrName);
    int slash = full.ReverseFind('\\');
    m_strRoot = slash < 0 ? CString() : full.Left(slash + 1);
    return TRUE;
}

BOOL CFileFind::FindNextFile() {
    if (m_hContext == INVALID_HANDLE_VALUE || !m_bNext)
        return FALSE;
    m_found = m_next;
    m_bFound = true;
    // The result tells whether another entry follows, not whether this call delivered one. With a
    // single match the first call returns FALSE, yet m_found is valid.
    m_bNext = ::FindNextFile(m_hContext, &m_next) != FALSE;
    return m_bNext;
}

CString CFileFind::GetFileName() const {
    return m_bFound ? CString(m_found.cFileName) : CString();
}

CString CFileFind::GetFilePath() const {
    return m_bFound ? m_strRoot + m_found.cFileName : CString();
}

CString CFileFind::GetFileTitle() const {
    CString name = GetFileName();
    int dot = name.ReverseFind('.');
    return dot < 0 ? name : name.Left(dot);
}

DWORD CFileFind::GetLength() const {
    return m_bFound ? m_found.nFileSizeLow : 0;
}

BOOL CFileFind::IsDots() const {
    if (!IsDirectory())
        return FALSE;
    CString name = GetFileName();
    return name == "." || name == "..";
}

BOOL CFileFind::MatchesMask(DWORD dwMask) const {
    return m_bFound && (m_found.dwFileAttributes & dwMask) != 0;
}

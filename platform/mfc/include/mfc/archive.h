// The class library's archive: values stored into and loaded from a CFile in the library's
// little-endian binary forms, buffered. A load that runs out of bytes throws
// CArchiveException* (endOfFile).
#pragma once

#include "mfc/cstring.h"
#include "mfc/exception.h"

#include <vector>

class CFile;

class CArchiveException : public CException {
    DECLARE_DYNAMIC(CArchiveException)
public:
    enum { none, generic, readOnly, endOfFile, writeOnly, badIndex, badClass, badSchema };

    explicit CArchiveException(int cause = none, LPCSTR lpszArchiveName = nullptr);

    int m_cause;
    CString m_strFileName;
};

[[noreturn]] void AfxThrowArchiveException(int cause, LPCSTR lpszArchiveName = nullptr);

class CArchive {
public:
    enum Mode : UINT { store = 0, load = 1, bNoFlushOnDelete = 2 };

    CArchive(CFile* pFile, UINT nMode, int nBufSize = 4096, void* lpBuf = nullptr);
    // Flushes a storing archive that was not closed, unless bNoFlushOnDelete; a failure
    // there is lost, so close explicitly.
    ~CArchive();
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    BOOL IsLoading() const { return (m_nMode & load) != 0; }
    BOOL IsStoring() const { return !IsLoading(); }
    CFile* GetFile() const { return m_pFile; }

    // Raw bytes: Read returns how many there were, without throwing at the end.
    UINT Read(void* lpBuf, UINT nMax);
    void Write(const void* lpBuf, UINT nMax);
    void Flush();
    // Flushes and detaches from the file; the file stays open.
    void Close();
    // Detaches without flushing.
    void Abort();

    // A count as the collections store it: a WORD, or 0xFFFF and a DWORD.
    void WriteCount(DWORD dwCount);
    DWORD ReadCount();

    CArchive& operator<<(BYTE by);
    CArchive& operator<<(WORD w);
    CArchive& operator<<(LONG l);
    CArchive& operator<<(DWORD dw);
    CArchive& operator>>(BYTE& by);
    CArchive& operator>>(WORD& w);
    CArchive& operator>>(LONG& l);
    CArchive& operator>>(DWORD& dw);

private:
    void EnsureStoring() const;
    void EnsureLoading() const;
    // Loads exactly nCount bytes or throws endOfFile.
    void ReadExactly(void* lpBuf, UINT nCount);

    CFile* m_pFile;
    UINT m_nMode;
    std::vector<BYTE> m_buffer;
    // Loading: the unread bytes are m_buffer[m_nNext, m_nEnd). Storing: m_nEnd bytes pending.
    std::size_t m_nNext = 0;
    std::size_t m_nEnd = 0;
};

// The class library's string form: the length as a BYTE below 0xFF, else 0xFF and a WORD
// below 0xFFFE, else 0xFF, 0xFFFF and a DWORD; then the bytes. 0xFFFE after the 0xFF marks a
// wide-character string, which this library does not load (CArchiveException generic).
CArchive& operator<<(CArchive& ar, const CString& string);
CArchive& operator>>(CArchive& ar, CString& string);

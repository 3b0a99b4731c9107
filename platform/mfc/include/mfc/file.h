// The class library's binary file on the Win32 file functions, so world paths, sharing and
// fault rules apply. Failures throw CFileException*; Open reports through its out-parameter.
#pragma once

#include "mfc/cstring.h"
#include "mfc/object.h"

class CFileException;

class CFile : public CObject {
    DECLARE_DYNAMIC(CFile)
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
        typeBinary = 0x8000,
    };
    enum SeekPosition : UINT { begin = 0, current = 1, end = 2 };

    CFile();
    // Opens at once; throws CFileException* when it cannot.
    CFile(LPCSTR lpszFileName, UINT nOpenFlags);
    // Closes without throwing; close explicitly to learn of a failure.
    ~CFile() override;

    // FALSE with the cause, the system code and the name in *pError when given.
    virtual BOOL Open(LPCSTR lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr);
    virtual UINT Read(void* lpBuf, UINT nCount);
    virtual void Write(const void* lpBuf, UINT nCount);
    virtual LONG Seek(LONG lOff, UINT nFrom);
    virtual DWORD GetPosition() const;
    virtual DWORD GetLength() const;
    virtual void Flush();
    virtual void Close();
    // Closes and ignores every failure.
    virtual void Abort();

    void SeekToBegin() { Seek(0, begin); }
    DWORD SeekToEnd() { return static_cast<DWORD>(Seek(0, end)); }

    // The full path the file was opened with, and its last part.
    CString GetFilePath() const { return m_strFileName; }
    CString GetFileName() const;

    HANDLE m_hFile;
    BOOL m_bCloseOnDelete;
    CString m_strFileName;

protected:
    bool IsOpen() const;
    // The Win32 call failed: throws its last error for this file.
    [[noreturn]] void ThrowLastError() const;
};

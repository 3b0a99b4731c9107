// A file read and written by lines. In text mode (unless opened with typeBinary) each "\n" is
// written as CR LF and reading turns each CR LF back into "\n".
#pragma once

#include "mfc/file.h"

#include <vector>

class CStdioFile : public CFile {
    DECLARE_DYNAMIC(CStdioFile)
public:
    CStdioFile() = default;
    // Opens at once; throws CFileException* when it cannot.
    CStdioFile(LPCSTR lpszFileName, UINT nOpenFlags);

    BOOL Open(LPCSTR lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr) override;

    // The next line without its line end; FALSE at the end of the file when nothing was left.
    // A read failure throws CFileException*.
    BOOL ReadString(CString& rString);
    void WriteString(LPCSTR lpsz);

    UINT Read(void* lpBuf, UINT nCount) override;
    void Write(const void* lpBuf, UINT nCount) override;
    LONG Seek(LONG lOff, UINT nFrom) override;
    DWORD GetPosition() const override;
    void Close() override;
    void Abort() override;

private:
    // The next byte as read (translated in text mode), or -1 at the end.
    int NextChar();
    int PeekRaw();
    // Moves the file back to where the reader is, so that writes and seeks start there.
    void DropReadAhead();

    bool m_bText = true;
    std::vector<char> m_buffer;
    std::size_t m_nNext = 0;
};

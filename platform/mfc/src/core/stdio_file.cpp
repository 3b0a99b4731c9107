// The line-oriented file with its own read-ahead over CFile.
#include "mfc/stdio_file.h"

#include "mfc/file_exception.h"
#include "win32/files.h"

#include <string>

// Reads characters through a private buffer on top of CFile and, in text mode, turns CR LF into a
// single newline. All reading goes through NextChar and PeekRaw, which fill the buffer in blocks.
// CFile's own position is therefore ahead of what the caller has consumed, and Write and Seek must
// call DropReadAhead first to bring the two together.
IMPLEMENT_DYNAMIC(CStdioFile, CFile)

namespace {

constexpr UINT kReadAhead = 4096;

}  // namespace

CStdioFile::CStdioFile(LPCSTR lpszFileName, UINT nOpenFlags) {
    CFileException error;
    if (!Open(lpszFileName, nOpenFlags, &error))
        AfxThrowFileException(error.m_cause, error.m_lOsError, error.m_strFileName);
}

BOOL CStdioFile::Open(LPCSTR lpszFileName, UINT nOpenFlags, CFileException* pError) {
    m_buffer.clear();
    m_nNext = 0;
    m_bText = !(nOpenFlags & typeBinary);
    return CFile::Open(lpszFileName, nOpenFlags, pError);
}

int CStdioFile::PeekRaw() {
    if (m_nNext == m_buffer.size()) {
        m_buffer.resize(kReadAhead);
        m_nNext = 0;
        // Shrinks the buffer to the bytes really read. At the end of the file it becomes empty
        // with m_nNext at 0, so a later call tries to read again.
        m_buffer.resize(CFile::Read(m_buffer.data(), kReadAhead));
        if (m_buffer.empty())
            return -1;
    }
    return static_cast<unsigned char>(m_buffer[m_nNext]);
}

int CStdioFile::NextChar() {
    int ch = PeekRaw();
    if (ch < 0)
        return ch;
    ++m_nNext;
    // PeekRaw refills the buffer if the CR was its last byte, so a pair split across two blocks is
    // still joined. A CR without LF is returned as it is.
    if (m_bText && ch == '\r' && PeekRaw() == '\n') {
        ++m_nNext;
        return '\n';
    }
    return ch;
}

void CStdioFile::DropReadAhead() {
    std::size_t unread = m_buffer.size() - m_nNext;
    m_buffer.clear();
    m_nNext = 0;
    // After a block of 4096 bytes with 100 consumed, 3996 are unread and CFile moves back by that
    // many.
    if (unread > 0)
        CFile::Seek(-static_cast<LONG>(unread), current);
}

BOOL CStdioFile::ReadString(CString& rString) {
    std::string line;
    int ch = NextChar();
    if (ch < 0) {
        rString.Empty();
        return FALSE;
    }
    // A last line without a newline is still returned with TRUE; only the call after it gives
    // FALSE. An empty line also gives TRUE.
    for (; ch >= 0 && ch != '\n'; ch = NextChar())
        line += static_cast<char>(ch);
    rString = line;
    return TRUE;
}

void CStdioFile::WriteString(LPCSTR lpsz) {
    if (!lpsz)
        return;
    std::string text(lpsz);
    Write(text.data(), static_cast<UINT>(text.size()));
}

UINT CStdioFile::Read(void* lpBuf, UINT nCount) {
    auto* out = static_cast<char*>(lpBuf);
    UINT count = 0;
    // The count is tested first, so no character is consumed once the buffer is full.
    for (int ch; count < nCount && (ch = NextChar()) >= 0; ++count)
        out[count] = static_cast<char>(ch);
    return count;
}

void CStdioFile::Write(const void* lpBuf, UINT nCount) {
    DropReadAhead();
    std::string_view bytes(static_cast<const char*>(lpBuf), nCount);
    if (!m_bText) {
        CFile::Write(bytes.data(), nCount);
        return;
    }
    std::string raw = vl::win32::ToTextMode(bytes);
    CFile::Write(raw.data(), static_cast<UINT>(raw.size()));
}

LONG CStdioFile::Seek(LONG lOff, UINT nFrom) {
    DropReadAhead();
    return CFile::Seek(lOff, nFrom);
}

DWORD CStdioFile::GetPosition() const {
    return CFile::GetPosition() - static_cast<DWORD>(m_buffer.size() - m_nNext);
}

void CStdioFile::Close() {
    m_buffer.clear();
    m_nNext = 0;
    CFile::Close();
}

void CStdioFile::Abort() {
    m_buffer.clear();
    m_nNext = 0;
    CFile::Abort();
}

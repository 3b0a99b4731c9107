// The memory file on a byte vector.
#include "mfc/mem_file.h"

#include "mfc/file_exception.h"

#include <algorithm>
#include <cstring>

// A file kept in a byte vector with one shared position for reading and writing; Close and Abort
// both discard the contents.
IMPLEMENT_DYNAMIC(CMemFile, CFile)

CMemFile::CMemFile(UINT) {}

UINT CMemFile::Read(void* lpBuf, UINT nCount) {
    if (m_nPosition >= m_data.size())
        return 0;
    auto count = static_cast<UINT>(std::min<std::size_t>(nCount, m_data.size() - m_nPosition));
    std::memcpy(lpBuf, m_data.data() + m_nPosition, count);
    m_nPosition += count;
    return count;
}

void CMemFile::Write(const void* lpBuf, UINT nCount) {
    if (nCount == 0)
        return;
    // The position may lie beyond the end after a Seek. With 10 bytes held and the position at 15,
    // writing 5 bytes makes end 20, and resize fills bytes 10 to 14 with zeros.
    std::size_t end = static_cast<std::size_t>(m_nPosition) + nCount;
    if (end > m_data.size())
        m_data.resize(end);
    std::memcpy(m_data.data() + m_nPosition, lpBuf, nCount);
    m_nPosition = static_cast<DWORD>(end);
}

LONG CMemFile::Seek(LONG lOff, UINT nFrom) {
    LONGLONG base = nFrom == begin ? 0 : nFrom == current ? m_nPosition : m_data.size();
    LONGLONG position = base + lOff;
    // Rejected before m_nPosition changes, so a failed seek leaves the position alone. The upper
    // limit keeps the result within a LONG.
    if (position < 0 || position > 0x7FFFFFFF)
        AfxThrowFileException(CFileException::badSeek);
    m_nPosition = static_cast<DWORD>(position);
    return static_cast<LONG>(m_nPosition);
}

void CMemFile::Close() {
    Abort();
}

void CMemFile::Abort() {
    m_data.clear();
    m_nPosition = 0;
}

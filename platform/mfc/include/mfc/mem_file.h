// A file in memory, for archives that never reach a disk.
#pragma once

#include "mfc/file.h"

#include <vector>

class CMemFile : public CFile {
    DECLARE_DYNAMIC(CMemFile)
public:
    // The growth step is the class library's tuning knob; storage here grows as needed.
    explicit CMemFile(UINT nGrowBytes = 1024);

    UINT Read(void* lpBuf, UINT nCount) override;
    // Writing past the end grows the file; a gap left by a seek reads as zero bytes.
    void Write(const void* lpBuf, UINT nCount) override;
    // A position before the start throws CFileException::badSeek; one past the end is kept.
    LONG Seek(LONG lOff, UINT nFrom) override;
    DWORD GetPosition() const override { return m_nPosition; }
    DWORD GetLength() const override { return static_cast<DWORD>(m_data.size()); }
    void Flush() override {}
    void Close() override;
    void Abort() override;

private:
    std::vector<BYTE> m_data;
    DWORD m_nPosition = 0;
};

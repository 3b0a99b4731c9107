// The archive's buffering, its little-endian value forms and the string form.
#include "mfc/archive.h"

#include "mfc/file.h"

#include <algorithm>
#include <cstring>

// Moves values between memory and a CFile through one buffer, with m_nMode deciding the direction
// for the archive's whole life. When storing, bytes collect from the start of m_buffer up to
// m_nEnd, and Flush writes them out. When loading, m_nNext to m_nEnd is the part read ahead but
// not yet taken. The typed operators, the counts and the strings all go through Write and Read,
// which raise a CArchiveException if used in the wrong direction. Close or Flush must run before
// the file is used directly again, since its position differs from the archive's until then.
IMPLEMENT_DYNAMIC(CArchiveException, CException)

namespace {

// Keeps the buffer from being empty whatever size is asked for, so Read and Write have room to
// work with on each pass.
constexpr std::size_t kMinimumBuffer = 128;

// Shifts bytes out lowest first, so the stored form does not depend on the host's byte order: the
// WORD 0x1234 becomes 34 12. Write makes the direction check for the << operators that come
// through here.
template <typename T>
void StoreLittleEndian(CArchive& ar, T value) {
    BYTE bytes[sizeof(T)];
    for (std::size_t i = 0; i < sizeof(T); ++i)
        bytes[i] = static_cast<BYTE>(static_cast<std::uint64_t>(value) >> (8 * i));
    ar.Write(bytes, sizeof(T));
}

}  // namespace

CArchiveException::CArchiveException(int cause, LPCSTR lpszArchiveName)
    : m_cause(cause), m_strFileName(lpszArchiveName) {}

void AfxThrowArchiveException(int cause, LPCSTR lpszArchiveName) {
    auto* exception = new CArchiveException(cause, lpszArchiveName);
    // Delete frees an exception only when this flag is set; without it, a handler that calls
    // Delete would leak the object.
    exception->m_bAutoDelete = TRUE;
    throw exception;
}

CArchive::CArchive(CFile* pFile, UINT nMode, int nBufSize, void*)
    : m_pFile(pFile),
      m_nMode(nMode),
      m_buffer(std::max(kMinimumBuffer, static_cast<std::size_t>(std::max(nBufSize, 0)))) {}

CArchive::~CArchive() {
    // A loading archive is not flushed here, so the file stays wherever the last buffer fill left
    // it; call Close to move it back.
    if (!m_pFile || IsLoading() || (m_nMode & bNoFlushOnDelete))
        return;
    try {
        Flush();
    } catch (CException* e) {
        // An exception leaving a destructor could end the program, so a failed last write is
        // dropped here. Call Close to learn of it.
        e->Delete();
    }
}

void CArchive::EnsureStoring() const {
    if (IsLoading())
        AfxThrowArchiveException(CArchiveException::readOnly);
}

void CArchive::EnsureLoading() const {
    if (IsStoring())
        AfxThrowArchiveException(CArchiveException::writeOnly);
}

// Returns fewer bytes than asked for only when the file ends or the archive has no file; the
// caller decides whether that is an error. ReadExactly is the form that throws.
UINT CArchive::Read(void* lpBuf, UINT nMax) {
    EnsureLoading();
    auto* out = static_cast<BYTE*>(lpBuf);
    UINT done = 0;
    while (done < nMax && m_pFile) {
        if (m_nNext == m_nEnd) {
            m_nNext = 0;
            m_nEnd = m_pFile->Read(m_buffer.data(), static_cast<UINT>(m_buffer.size()));
            if (m_nEnd == 0)
                break;
        }
        // Takes what the buffer still holds and lets the loop refill it: with 10 bytes left and 50
        // wanted, this copies 10, then up to 40 from the next fill.
        std::size_t count = std::min<std::size_t>(nMax - done, m_nEnd - m_nNext);
        std::memcpy(out + done, m_buffer.data() + m_nNext, count);
        m_nNext += count;
        done += static_cast<UINT>(count);
    }
    return done;
}

void CArchive::ReadExactly(void* lpBuf, UINT nCount) {
    if (Read(lpBuf, nCount) != nCount)
        AfxThrowArchiveException(CArchiveException::endOfFile,
                                 m_pFile ? static_cast<LPCSTR>(m_pFile->GetFilePath()) : nullptr);
}

void CArchive::Write(const void* lpBuf, UINT nMax) {
    EnsureStoring();
    const auto* in = static_cast<const BYTE*>(lpBuf);
    while (nMax > 0) {
        if (m_nEnd == m_buffer.size())
            Flush();
        std::size_t count = std::min<std::size_t>(nMax, m_buffer.size() - m_nEnd);
        std::memcpy(m_buffer.data() + m_nEnd, in, count);
        m_nEnd += count;
        in += count;
        nMax -= static_cast<UINT>(count);
    }
}

void CArchive::Flush() {
    if (!m_pFile)
        return;
    if (IsStoring()) {
        std::size_t pending = m_nEnd;
        // Emptied before the write, so if Write throws, the same bytes are not written again by a
        // later Flush or the destructor.
        m_nEnd = 0;
        m_pFile->Write(m_buffer.data(), static_cast<UINT>(pending));
        return;
    }
    // Hands the bytes read ahead back to the file, so it stands where loading stopped.
    std::size_t unread = m_nEnd - m_nNext;
    // After a 128-byte fill of which 4 were consumed, the file is moved back by 124.
    m_nNext = m_nEnd = 0;
    if (unread > 0)
        m_pFile->Seek(-static_cast<LONG>(unread), CFile::current);
}

// Lets go of the file without closing it. If Flush throws, the file pointer stays set.
void CArchive::Close() {
    Flush();
    m_pFile = nullptr;
}

// Drops buffered bytes without writing them or moving the file, and so does no file access that
// could fail.
void CArchive::Abort() {
    m_nNext = m_nEnd = 0;
    m_pFile = nullptr;
}

void CArchive::WriteCount(DWORD dwCount) {
    // 0xFFFF is the mark for a long count, so 65534 takes one WORD, while 65535 takes the mark and
    // then a DWORD. ReadCount must keep the same limit.
    if (dwCount < 0xFFFF) {
        *this << static_cast<WORD>(dwCount);
        return;
    }
    *this << static_cast<WORD>(0xFFFF) << dwCount;
}

DWORD CArchive::ReadCount() {
    WORD count = 0;
    *this >> count;
    if (count != 0xFFFF)
        return count;
    DWORD large = 0;
    *this >> large;
    return large;
}

CArchive& CArchive::operator<<(BYTE by) {
    StoreLittleEndian(*this, by);
    return *this;
}

CArchive& CArchive::operator<<(WORD w) {
    StoreLittleEndian(*this, w);
    return *this;
}

CArchive& CArchive::operator<<(LONG l) {
    StoreLittleEndian(*this, static_cast<DWORD>(l));
    return *this;
}

CArchive& CArchive::operator<<(DWORD dw) {
    StoreLittleEndian(*this, dw);
    return *this;
}

CArchive& CArchive::operator>>(BYTE& by) {
    EnsureLoading();
    ReadExactly(&by, 1);
    return *this;
}

CArchive& CArchive::operator>>(WORD& w) {
    EnsureLoading();
    BYTE bytes[2];
    ReadExactly(bytes, 2);
    w = static_cast<WORD>(bytes[0] | (bytes[1] << 8));
    return *this;
}

CArchive& CArchive::operator>>(DWORD& dw) {
    EnsureLoading();
    BYTE bytes[4];
    ReadExactly(bytes, 4);
    // Each byte is widened to DWORD first; shifting a promoted int by 24 could reach its sign bit.
    dw = static_cast<DWORD>(bytes[0]) | (static_cast<DWORD>(bytes[1]) << 8) |
         (static_cast<DWORD>(bytes[2]) << 16) | (static_cast<DWORD>(bytes[3]) << 24);
    return *this;
}

CArchive& CArchive::operator>>(LONG& l) {
    DWORD value = 0;
    *this >> value;
    l = static_cast<LONG>(value);
    return *this;
}

CArchive& operator<<(CArchive& ar, const CString& string) {
    auto length = static_cast<DWORD>(string.GetLength());
    // The length's size grows with the text: 254 is stored as FE, 255 as FF FF 00, and 65534 as FF
    // FF FF followed by a DWORD. The lengths 0xFFFE and 0xFFFF skip the WORD form because the
    // reader treats those two values as marks.
    if (length < 0xFF) {
        ar << static_cast<BYTE>(length);
    } else if (length < 0xFFFE) {
        ar << static_cast<BYTE>(0xFF) << static_cast<WORD>(length);
    } else {
        ar << static_cast<BYTE>(0xFF) << static_cast<WORD>(0xFFFF) << length;
    }
    ar.Write(static_cast<LPCSTR>(string), length);
    return ar;
}

CArchive& operator>>(CArchive& ar, CString& string) {
    BYTE shortLength = 0;
    ar >> shortLength;
    DWORD length = shortLength;
    if (shortLength == 0xFF) {
        WORD wordLength = 0;
        ar >> wordLength;
        length = wordLength;
        // The writer above does not produce this mark, so it is refused instead of being read as a
        // length.
        if (wordLength == 0xFFFE)
            AfxThrowArchiveException(CArchiveException::generic);
        if (wordLength == 0xFFFF)
            ar >> length;
    }
    // Read in pieces, so a corrupt length cannot demand memory that the archive cannot fill.
    std::string text;
    char piece[4096];
    while (text.size() < length) {
        UINT want = static_cast<UINT>(std::min<std::size_t>(sizeof piece, length - text.size()));
        UINT got = ar.Read(piece, want);
        text.append(piece, got);
        if (got < want)
            AfxThrowArchiveException(CArchiveException::endOfFile);
    }
    // Assigned only once the text is complete, so a failed read leaves the caller's string as it
    // was.
    string = text;
    return ar;
}

// The class library's string on a std::string of UTF-8 bytes.
#include "mfc/cstring.h"

#include "mfc/win_app.h"
#include "win32/resource.h"
#include "world/text.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// Lets the members and operators that take an LPCSTR treat null as an empty text; building a
// string_view from a null pointer is undefined. The result points at the caller's bytes and must
// not outlive them.
std::string_view View(LPCSTR lpsz) {
    return lpsz ? std::string_view(lpsz) : std::string_view();
}

// Reduces a comparison result to -1, 0 or 1, since std::string promises only its sign.
int Sign(int value) {
    return (value > 0) - (value < 0);
}

bool IsSpace(char ch) {
    // isspace is undefined for negative values other than EOF, and bytes of 0x80 and up, common in
    // UTF-8, are negative where char is signed.
    return std::isspace(static_cast<unsigned char>(ch)) != 0;
}

}  // namespace

CString::CString(LPCSTR lpsz) : std::string(View(lpsz)) {}

// Takes exactly nLength bytes, zero bytes included, so the source needs no terminator. Null or a
// length of zero or less gives an empty string.
CString::CString(LPCSTR lpch, int nLength)
    : std::string(lpch && nLength > 0 ? std::string_view(lpch, static_cast<std::size_t>(nLength))
                                      : std::string_view()) {}

CString::CString(char ch, int nRepeat)
    : std::string(static_cast<std::size_t>(std::max(nRepeat, 0)), ch) {}

CString& CString::operator=(LPCSTR lpsz) {
    assign(View(lpsz));
    return *this;
}

CString& CString::operator=(char ch) {
    assign(1, ch);
    return *this;
}

CString& CString::operator=(const std::string& text) {
    assign(text);
    return *this;
}

CString& CString::operator+=(const CString& text) {
    append(text);
    return *this;
}

CString& CString::operator+=(LPCSTR lpsz) {
    append(View(lpsz));
    return *this;
}

CString& CString::operator+=(char ch) {
    push_back(ch);
    return *this;
}

int CString::Compare(LPCSTR lpsz) const {
    return Sign(std::string_view(*this).compare(View(lpsz)));
}

// Folds both sides into temporary copies with the same FoldCase that MakeUpper uses.
int CString::CompareNoCase(LPCSTR lpsz) const {
    return Sign(vl::world::FoldCase(*this).compare(vl::world::FoldCase(View(lpsz))));
}

CString CString::Mid(int nFirst) const {
    return Mid(nFirst, GetLength());
}

CString CString::Mid(int nFirst, int nCount) const {
    int length = GetLength();
    // The start is clamped first because the largest valid count depends on it. For "abcdef",
    // Mid(4, 10) becomes start 4, count 2 and gives "ef"; a start past the end gives an empty
    // string. Positions count bytes, not characters.
    nFirst = std::clamp(nFirst, 0, length);
    nCount = std::clamp(nCount, 0, length - nFirst);
    return CString(substr(static_cast<std::size_t>(nFirst), static_cast<std::size_t>(nCount)));
}

CString CString::Left(int nCount) const {
    return Mid(0, nCount);
}

CString CString::Right(int nCount) const {
    nCount = std::clamp(nCount, 0, GetLength());
    return Mid(GetLength() - nCount, nCount);
}

void CString::MakeUpper() {
    assign(vl::world::FoldCase(*this));
}

void CString::TrimLeft() {
    erase(begin(), std::find_if_not(begin(), end(), IsSpace));
}

void CString::TrimRight() {
    // The reverse search stops at the last byte that is not a space, and base() is the position
    // just after it. In a blank string it equals begin(), so everything goes.
    erase(std::find_if_not(rbegin(), rend(), IsSpace).base(), end());
}

int CString::Replace(char chOld, char chNew) {
    int count = 0;
    for (char& ch : *this) {
        if (ch == chOld) {
            ch = chNew;
            ++count;
        }
    }
    return count;
}

// Scans from left to right and never looks inside the inserted text, so replacing "a" with "aa"
// ends. Matches do not overlap: "aaa" with "aa" replaced by "b" gives "ba" and a count of 1.
int CString::Replace(LPCSTR lpszOld, LPCSTR lpszNew) {
    std::string_view oldText = View(lpszOld);
    std::string_view newText = View(lpszNew);
    // An empty search text matches at every position without moving forward, so the loop would not
    // end.
    if (oldText.empty())
        return 0;
    int count = 0;
    std::string result;
    std::size_t from = 0;
    for (std::size_t at; (at = find(oldText, from)) != npos; from = at + oldText.size()) {
        result.append(*this, from, at - from).append(newText);
        ++count;
    }
    // The string changes only after the last search, so both arguments may point into it.
    if (count > 0)
        assign(result.append(*this, from, npos));
    return count;
}

int CString::Remove(char ch) {
    auto kept = std::remove(begin(), end(), ch);
    int count = static_cast<int>(end() - kept);
    erase(kept, end());
    return count;
}

int CString::Find(char ch, int nStart) const {
    return Find(std::string(1, ch).c_str(), nStart);
}

// Returns a byte position counted from the start of the string, not from nStart, or -1 when there
// is no match. A negative nStart searches from the beginning.
int CString::Find(LPCSTR lpszSub, int nStart) const {
    nStart = std::max(nStart, 0);
    if (nStart > GetLength())
        return -1;
    std::size_t at = find(View(lpszSub), static_cast<std::size_t>(nStart));
    return at == npos ? -1 : static_cast<int>(at);
}

int CString::ReverseFind(char ch) const {
    std::size_t at = rfind(ch);
    return at == npos ? -1 : static_cast<int>(at);
}

// Formats twice, first to measure and then to write. No argument may point into this string,
// because resizing it can move or overwrite its bytes before the second pass.
void CString::Format(LPCSTR lpszFormat, ...) {
    va_list args;
    va_start(args, lpszFormat);
    va_list measure;
    // The measuring pass uses up its argument list, so it gets a copy and args stays fresh for the
    // writing pass.
    va_copy(measure, args);
    int length = std::vsnprintf(nullptr, 0, lpszFormat, measure);
    va_end(measure);
    if (length < 0) {
        clear();
    } else {
        resize(static_cast<std::size_t>(length));
        // The limit includes the terminator: for "%d" with 1234 the length is 4 and the limit 5.
        // The final zero lands on the one std::string already keeps there.
        std::vsnprintf(data(), size() + 1, lpszFormat, args);
    }
    va_end(args);
}

// The string's length grows to the requested size until ReleaseBuffer cuts it back. The pointer
// holds only until the next change that may reallocate.
LPSTR CString::GetBuffer(int nMinBufLength) {
    if (nMinBufLength > GetLength())
        resize(static_cast<std::size_t>(nMinBufLength));
    return data();
}

// A negative length means up to the first zero byte, or the full size if there is none. The length
// can only shrink here; a larger value is held to the current size.
void CString::ReleaseBuffer(int nNewLength) {
    std::size_t length =
        nNewLength < 0 ? strnlen(data(), size()) : static_cast<std::size_t>(nNewLength);
    resize(std::min(length, size()));
}

LPSTR CString::GetBufferSetLength(int nNewLength) {
    resize(static_cast<std::size_t>(std::max(nNewLength, 0)));
    return data();
}

BOOL CString::LoadString(UINT nID) {
    // LoadString cuts a long string before a whole character, so a copy that ends within the
    // last few bytes of the buffer may be cut: grow the buffer and read again.
    constexpr int kCharacterBytes = 4;
    for (int size = 256;; size *= 2) {
        std::string buffer(static_cast<std::size_t>(size), '\0');
        int length = ::LoadString(AfxGetResourceHandle(), nID, buffer.data(), size);
        // A missing string and an empty one both end here, with the current text unchanged.
        if (length <= 0)
            return FALSE;
        // With 256 bytes, lengths up to 251 are accepted; 252 or more leads to another try with
        // 512.
        if (length < size - kCharacterBytes) {
            assign(buffer, 0, static_cast<std::size_t>(length));
            return TRUE;
        }
    }
}

bool operator==(const CString& a, const CString& b) {
    return std::string_view(a) == std::string_view(b);
}

bool operator==(const CString& a, const std::string& b) {
    return std::string_view(a) == std::string_view(b);
}

bool operator==(const CString& a, LPCSTR b) {
    return std::string_view(a) == View(b);
}

// Orders by unsigned byte value, which for UTF-8 is code point order. It is case-sensitive and
// independent of the locale.
std::strong_ordering operator<=>(const CString& a, const CString& b) {
    return std::string_view(a) <=> std::string_view(b);
}

std::strong_ordering operator<=>(const CString& a, const std::string& b) {
    return std::string_view(a) <=> std::string_view(b);
}

std::strong_ordering operator<=>(const CString& a, LPCSTR b) {
    return std::string_view(a) <=> View(b);
}

CString operator+(const CString& a, const CString& b) {
    CString result(a);
    return result += b;
}

CString operator+(const CString& a, const std::string& b) {
    CString result(a);
    return result += CString(b);
}

// Gives temporaries an overload of their own, so std::string's rvalue operator+ does not compete
// for the call. It passes b on as a const lvalue, which selects the overload above.
CString operator+(const CString& a, std::string&& b) {
    return a + static_cast<const std::string&>(b);
}

CString operator+(const std::string& a, const CString& b) {
    CString result(a);
    return result += b;
}

CString operator+(std::string&& a, const CString& b) {
    return static_cast<const std::string&>(a) + b;
}

CString operator+(const CString& a, LPCSTR b) {
    CString result(a);
    return result += b;
}

CString operator+(LPCSTR a, const CString& b) {
    CString result(a);
    return result += b;
}

CString operator+(const CString& a, char b) {
    CString result(a);
    return result += b;
}

CString operator+(char a, const CString& b) {
    CString result(a);
    return result += b;
}

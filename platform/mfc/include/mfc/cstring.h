// The class library's string: UTF-8 bytes, positions and lengths counted in bytes. It is a
// std::string (so it passes and assigns as one) that also converts implicitly to const char*
// for the Win32 calls.
#pragma once

#include "win32/types.h"

#include <compare>
#include <string>

class CString : public std::string {
public:
    CString() = default;
    CString(const CString&) = default;
    CString(CString&&) noexcept = default;
    CString(LPCSTR lpsz);  // nullptr gives the empty string
    CString(LPCSTR lpch, int nLength);
    CString(const std::string& text) : std::string(text) {}
    explicit CString(char ch, int nRepeat = 1);

    CString& operator=(const CString&) = default;
    CString& operator=(CString&&) noexcept = default;
    CString& operator=(LPCSTR lpsz);
    CString& operator=(char ch);
    CString& operator=(const std::string& text);

    operator LPCSTR() const { return c_str(); }

    int GetLength() const { return static_cast<int>(size()); }
    BOOL IsEmpty() const { return empty(); }
    void Empty() { clear(); }

    // An index outside the string throws std::out_of_range.
    char GetAt(int nIndex) const { return at(static_cast<std::size_t>(nIndex)); }
    char operator[](int nIndex) const { return GetAt(nIndex); }
    void SetAt(int nIndex, char ch) { at(static_cast<std::size_t>(nIndex)) = ch; }

    CString& operator+=(const CString& text);
    CString& operator+=(LPCSTR lpsz);
    CString& operator+=(char ch);

    // Exact, byte-wise: <0, 0 or >0.
    int Compare(LPCSTR lpsz) const;
    // Letters compared without regard to case, Unicode letters included.
    int CompareNoCase(LPCSTR lpsz) const;

    // Positions and counts are clamped to the string, as the class library does.
    CString Mid(int nFirst) const;
    CString Mid(int nFirst, int nCount) const;
    CString Left(int nCount) const;
    CString Right(int nCount) const;

    // Upper-cases every letter, Unicode letters included.
    void MakeUpper();
    // Whitespace as the C library classifies it.
    void TrimLeft();
    void TrimRight();

    // Replacements and removals return how many were made.
    int Replace(char chOld, char chNew);
    int Replace(LPCSTR lpszOld, LPCSTR lpszNew);
    int Remove(char ch);

    // Byte positions, -1 when absent.
    int Find(char ch, int nStart = 0) const;
    int Find(LPCSTR lpszSub, int nStart = 0) const;
    int ReverseFind(char ch) const;

    void Format(LPCSTR lpszFormat, ...) __attribute__((format(printf, 2, 3)));

    // A writable buffer of at least nMinBufLength bytes plus the terminator; the length is
    // fixed by ReleaseBuffer (-1: up to the first zero byte).
    LPSTR GetBuffer(int nMinBufLength);
    void ReleaseBuffer(int nNewLength = -1);
    LPSTR GetBufferSetLength(int nNewLength);

    // The string resource of the application's resource module.
    BOOL LoadString(UINT nID);

    friend bool operator==(const CString& a, const CString& b);
    friend bool operator==(const CString& a, const std::string& b);
    friend bool operator==(const CString& a, LPCSTR b);
    friend std::strong_ordering operator<=>(const CString& a, const CString& b);
    friend std::strong_ordering operator<=>(const CString& a, const std::string& b);
    friend std::strong_ordering operator<=>(const CString& a, LPCSTR b);
};

CString operator+(const CString& a, const CString& b);
// The std::string forms, temporaries included, keep a mixed sum from being ambiguous.
CString operator+(const CString& a, const std::string& b);
CString operator+(const CString& a, std::string&& b);
CString operator+(const std::string& a, const CString& b);
CString operator+(std::string&& a, const CString& b);
CString operator+(const CString& a, LPCSTR b);
CString operator+(LPCSTR a, const CString& b);
CString operator+(const CString& a, char b);
CString operator+(char a, const CString& b);

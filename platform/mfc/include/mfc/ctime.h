// The class library's calendar time: seconds since 1970 (UTC), shown in local time.
#pragma once

#include "win32/types.h"

#include <compare>
#include <ctime>

class CArchive;

class CTime {
public:
    // Now on the world's clock, which tests may move on.
    static CTime GetCurrentTime();

    CTime() = default;
    CTime(std::time_t time) : m_time(time) {}
    // Local calendar fields; nDST -1 lets the C library decide whether summer time applies.
    CTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec, int nDST = -1);
    CTime(const SYSTEMTIME& sysTime, int nDST = -1);
    // A FILETIME is UTC: the same instant.
    CTime(const FILETIME& fileTime);

    std::time_t GetTime() const { return m_time; }
    // Local calendar fields.
    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;

    friend bool operator==(const CTime&, const CTime&) = default;
    friend auto operator<=>(const CTime&, const CTime&) = default;

private:
    std::tm LocalFields() const;

    std::time_t m_time = 0;
};

// The archive form is the 32-bit time value.
CArchive& operator<<(CArchive& ar, const CTime& time);
CArchive& operator>>(CArchive& ar, CTime& time);

// Calendar time on the C library's time functions.
#include "mfc/ctime.h"

#include "mfc/archive.h"
#include "win32/time.h"

namespace {

// FILETIME counts 100-nanosecond ticks from 1601; the C library counts seconds from 1970.
constexpr LONGLONG kTicksPerSecond = 10000000;
// 1601 to 1970 is 369 years with 89 leap days: 134774 days of 86400 seconds.
constexpr LONGLONG kSecondsFrom1601To1970 = 11644473600LL;

}  // namespace

CTime CTime::GetCurrentTime() {
    return CTime(static_cast<std::time_t>(vl::win32::WorldClockSeconds()));
}

// Takes the fields as local time. mktime carries values out of range, so month 13 becomes January
// of the next year, and it gives -1 for a time it cannot represent. A negative nDST lets the
// library decide whether daylight time applies.
CTime::CTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec, int nDST) {
    std::tm fields{};
    fields.tm_year = nYear - 1900;
    fields.tm_mon = nMonth - 1;
    fields.tm_mday = nDay;
    fields.tm_hour = nHour;
    fields.tm_min = nMin;
    fields.tm_sec = nSec;
    fields.tm_isdst = nDST;
    m_time = std::mktime(&fields);
}

CTime::CTime(const SYSTEMTIME& sysTime, int nDST)
    : CTime(sysTime.wYear, sysTime.wMonth, sysTime.wDay, sysTime.wHour, sysTime.wMinute,
            sysTime.wSecond, nDST) {}

CTime::CTime(const FILETIME& fileTime) {
    auto ticks = static_cast<LONGLONG>((static_cast<ULONGLONG>(fileTime.dwHighDateTime) << 32) |
                                       fileTime.dwLowDateTime);
    // The division drops fractions of a second. 116444736000000000 ticks give 11644473600 seconds,
    // hence time 0.
    m_time = static_cast<std::time_t>(ticks / kTicksPerSecond - kSecondsFrom1601To1970);
}

// The getters each convert afresh through here, using the local time zone that the field
// constructor also assumes.
std::tm CTime::LocalFields() const {
    std::tm fields{};
    localtime_r(&m_time, &fields);
    return fields;
}

int CTime::GetYear() const {
    return LocalFields().tm_year + 1900;
}

int CTime::GetMonth() const {
    return LocalFields().tm_mon + 1;
}

int CTime::GetDay() const {
    return LocalFields().tm_mday;
}

int CTime::GetHour() const {
    return LocalFields().tm_hour;
}

int CTime::GetMinute() const {
    return LocalFields().tm_min;
}

int CTime::GetSecond() const {
    return LocalFields().tm_sec;
}

// The archive form is 32 bits wide and unsigned, covering 1970 to early 2106.
CArchive& operator<<(CArchive& ar, const CTime& time) {
    return ar << static_cast<DWORD>(time.GetTime());
}

CArchive& operator>>(CArchive& ar, CTime& time) {
    DWORD value = 0;
    ar >> value;
    time = CTime(static_cast<std::time_t>(value));
    return ar;
}

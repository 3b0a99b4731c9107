// Calendar times and file times. A file time counts 100-nanosecond intervals since 1601-01-01;
// local times are in the host's time zone, with the bias in force at that time.
#pragma once

#include "win32/types.h"

#include <cstdint>

// Fails with ERROR_INVALID_PARAMETER for a date or time that does not exist (month 13,
// 29 February of a common year, hour 24, ...) or a year outside 1601 to 30827; the day of the
// week is not read.
BOOL SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, LPFILETIME lpFileTime);
// Fails with ERROR_INVALID_PARAMETER for a value of 0x8000000000000000 or more.
BOOL FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime);
BOOL FileTimeToLocalFileTime(const FILETIME* lpFileTime, LPFILETIME lpLocalFileTime);
BOOL LocalFileTimeToFileTime(const FILETIME* lpLocalFileTime, LPFILETIME lpFileTime);

// Now on the world's clock (see WorldClockSeconds), in UTC and in the host's local time.
void GetSystemTime(LPSYSTEMTIME lpSystemTime);
void GetLocalTime(LPSYSTEMTIME lpSystemTime);
void GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime);
// Milliseconds since this process started counting; wraps after 49.7 days as on the platform.
DWORD GetTickCount();
void Sleep(DWORD dwMilliseconds);

namespace vl::win32 {

// The world setting (world_meta) that moves the world's clock: seconds added to the host's
// clock, so that tests can let days pass ("clock_offset_seconds" = "2592000" is 30 days on).
inline constexpr const char* kClockOffsetSetting = "clock_offset_seconds";

// Now in seconds since 1970-01-01 UTC on the world's clock: the host's clock plus the offset
// (the host's clock alone in a process without a world). What the class library's current time
// and every "now" of the stand-ins are built on.
std::int64_t WorldClockSeconds();

}  // namespace vl::win32

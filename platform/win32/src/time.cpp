// Calendar and file time conversions, and the world's clock.
#include "win32/time.h"

#include "win32/errors.h"
#include "win32/last_error.h"

#include <world/machines.h>
#include <world/schema.h>
#include <world/world.h>

#include <charconv>
#include <chrono>
#include <ctime>
#include <limits>
#include <thread>

namespace {

// File times count ticks of 100 nanoseconds since 1601-01-01 UTC.
constexpr std::int64_t kTicksPerSecond = 10'000'000;
constexpr std::int64_t kTicksPerMillisecond = 10'000;
constexpr std::int64_t kSecondsPerDay = 86'400;
// From 1601-01-01 to 1970-01-01.
constexpr std::int64_t kUnixEpochSeconds = 11'644'473'600;
// A signed 64-bit tick count runs out during the year 30828, so this is the last year that fits as
// a whole.
constexpr std::int64_t kLastYear = 30827;

bool IsLeapYear(std::int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must be 1 to 12, because it indexes the table unchecked. February 1900 has 28 days,
// February 2000 has 29.
unsigned DaysInMonth(std::int64_t year, unsigned month) {
    constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, and back.
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day comes last in its year.
    year -= month <= 2;
    // Eras are blocks of 400 years. Division truncates toward zero, so negative years are first
    // moved down to get the floor.
    std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    auto yearOfEra = static_cast<unsigned>(year - era * 400);
    // With March as month 0 the lengths follow a regular pattern that (153 * m + 2) / 5 sums up: 0
    // for March, 31 for April, 306 for January.
    unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01. For
    // 1970-01-01 the era is 4, the year of era 369 and the day of year 306, so 584388 + 135080 -
    // 719468 gives 0.
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

// Inverse of DaysFromCivil: it goes back to days since 0000-03-01, then splits off the era, the
// year, the month and the day in turn.
void CivilFromDays(std::int64_t days, std::int64_t& year, unsigned& month, unsigned& day) {
    days += 719468;
    std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    // Leap days are taken out before dividing by 365. The last day of an era, 146096, becomes
    // 146096 - 100 + 4 - 1 = 145999 and so falls in year 399, not 400.
    unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    unsigned shifted = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * shifted + 2) / 5 + 1;
    // Shifted months 0 to 9 are March to December; 10 and 11 are January and February, for which
    // the next line adds the year back.
    month = shifted < 10 ? shifted + 3 : shifted - 9;
    year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2);
}

// The halves are joined by shifting, so the struct's alignment and the host's byte order play no
// part.
std::uint64_t ValueOf(const FILETIME& time) {
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

FILETIME FileTimeOf(std::uint64_t value) {
    return {static_cast<DWORD>(value & 0xFFFFFFFF), static_cast<DWORD>(value >> 32)};
}

// File times above this are refused, which lets the conversions work in signed 64-bit numbers.
constexpr std::uint64_t kLargestValue = std::numeric_limits<std::int64_t>::max();

// Seconds east of UTC in the host's time zone at that moment.
std::int64_t LocalBias(std::int64_t unixSeconds) {
    std::time_t moment = static_cast<std::time_t>(unixSeconds);
    std::tm local{};
    // A moment the host cannot convert counts as UTC. Otherwise the offset includes daylight
    // saving if it was in force then.
    if (!localtime_r(&moment, &local))
        return 0;
    return local.tm_gmtoff;
}

// A file time moved by a number of seconds, if it stays a valid file time.
BOOL Shift(std::uint64_t value, std::int64_t seconds, LPFILETIME result) {
    // The limits are tested before the sum, as unsigned arithmetic would wrap silently: a value of
    // 0 moved by -3600 seconds fails. Once they hold, adding a negative delta as an unsigned
    // number wraps to the exact difference.
    std::int64_t delta = seconds * kTicksPerSecond;
    if ((delta > 0 && value > kLargestValue - static_cast<std::uint64_t>(delta)) ||
        (delta < 0 && value < static_cast<std::uint64_t>(-delta)))
        return vl::win32::Fail(ERROR_INVALID_PARAMETER);
    *result = FileTimeOf(value + static_cast<std::uint64_t>(delta));
    return TRUE;
}

}  // namespace

BOOL SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, LPFILETIME lpFileTime) {
    if (!lpSystemTime || !lpFileTime)
        return vl::win32::Fail(ERROR_NOACCESS);
    const SYSTEMTIME& time = *lpSystemTime;
    // The month is tested before DaysInMonth uses it, so this order must stay. The day of the week
    // is neither checked nor used.
    if (time.wYear < 1601 || time.wYear > kLastYear || time.wMonth < 1 || time.wMonth > 12 ||
        time.wDay < 1 || time.wDay > DaysInMonth(time.wYear, time.wMonth) || time.wHour > 23 ||
        time.wMinute > 59 || time.wSecond > 59 || time.wMilliseconds > 999)
        return vl::win32::Fail(ERROR_INVALID_PARAMETER);
    // 1601-01-01 is day -134774, or -11644473600 seconds, which the epoch constant brings to
    // exactly 0.
    std::int64_t seconds = DaysFromCivil(time.wYear, time.wMonth, time.wDay) * kSecondsPerDay +
                           time.wHour * 3600 + time.wMinute * 60 + time.wSecond + kUnixEpochSeconds;
    *lpFileTime = FileTimeOf(static_cast<std::uint64_t>(seconds * kTicksPerSecond +
                                                        time.wMilliseconds * kTicksPerMillisecond));
    return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime) {
    if (!lpFileTime || !lpSystemTime)
        return vl::win32::Fail(ERROR_NOACCESS);
    std::uint64_t value = ValueOf(*lpFileTime);
    if (value > kLargestValue)
        return vl::win32::Fail(ERROR_INVALID_PARAMETER);
    auto seconds = static_cast<std::int64_t>(value / kTicksPerSecond);
    // The epoch is a whole 134774 days, so days can be subtracted without touching the time of
    // day. The result is negative before 1970, which is why the weekday below needs a second
    // modulo.
    std::int64_t days = seconds / kSecondsPerDay - kUnixEpochSeconds / kSecondsPerDay;
    std::int64_t ofDay = seconds % kSecondsPerDay;
    std::int64_t year = 0;
    unsigned month = 0, day = 0;
    CivilFromDays(days, year, month, day);
    SYSTEMTIME& time = *lpSystemTime;
    time.wYear = static_cast<WORD>(year);
    time.wMonth = static_cast<WORD>(month);
    time.wDay = static_cast<WORD>(day);
    // 1970-01-01 was a Thursday; Sunday is 0.
    time.wDayOfWeek = static_cast<WORD>(((days + 4) % 7 + 7) % 7);
    time.wHour = static_cast<WORD>(ofDay / 3600);
    time.wMinute = static_cast<WORD>(ofDay / 60 % 60);
    time.wSecond = static_cast<WORD>(ofDay % 60);
    // Ticks below a millisecond are dropped, so a file time sent through SYSTEMTIME and back can
    // come out up to 9999 ticks earlier.
    time.wMilliseconds = static_cast<WORD>(value % kTicksPerSecond / kTicksPerMillisecond);
    return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* lpFileTime, LPFILETIME lpLocalFileTime) {
    if (!lpFileTime || !lpLocalFileTime)
        return vl::win32::Fail(ERROR_NOACCESS);
    std::uint64_t value = ValueOf(*lpFileTime);
    if (value > kLargestValue)
        return vl::win32::Fail(ERROR_INVALID_PARAMETER);
    std::int64_t unixSeconds =
        static_cast<std::int64_t>(value / kTicksPerSecond) - kUnixEpochSeconds;
    return Shift(value, LocalBias(unixSeconds), lpLocalFileTime);
}

BOOL LocalFileTimeToFileTime(const FILETIME* lpLocalFileTime, LPFILETIME lpFileTime) {
    if (!lpLocalFileTime || !lpFileTime)
        return vl::win32::Fail(ERROR_NOACCESS);
    std::uint64_t value = ValueOf(*lpLocalFileTime);
    if (value > kLargestValue)
        return vl::win32::Fail(ERROR_INVALID_PARAMETER);
    // Local time read as if it were UTC is off by the bias itself, so near a daylight saving
    // change the first lookup may land on the wrong side.
    std::int64_t local = static_cast<std::int64_t>(value / kTicksPerSecond) - kUnixEpochSeconds;
    // The bias is that of the moment itself, found from a first guess.
    std::int64_t guess = local - LocalBias(local);
    return Shift(value, -LocalBias(guess), lpFileTime);
}

void GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime) {
    // The world's clock gives whole seconds, so the host's clock supplies the milliseconds.
    auto millisecond = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count() %
                       1000;
    std::int64_t seconds = vl::win32::WorldClockSeconds() + kUnixEpochSeconds;
    *lpSystemTimeAsFileTime = FileTimeOf(
        static_cast<std::uint64_t>(seconds * kTicksPerSecond + millisecond * kTicksPerMillisecond));
}

void GetSystemTime(LPSYSTEMTIME lpSystemTime) {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    FileTimeToSystemTime(&now, lpSystemTime);
}

// Local time is reached through file times, so it follows the world's clock and takes its bias at
// the world's moment, not the host's.
void GetLocalTime(LPSYSTEMTIME lpSystemTime) {
    FILETIME now, local;
    GetSystemTimeAsFileTime(&now);
    FileTimeToLocalFileTime(&now, &local);
    FileTimeToSystemTime(&local, lpSystemTime);
}

// Counts from the first call in the process, which gives about 0, and wraps after 2^32
// milliseconds, some 49.7 days. The steady clock keeps it free of changes to the host's time and
// of the world's offset.
DWORD GetTickCount() {
    static const auto start = std::chrono::steady_clock::now();
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    return static_cast<DWORD>(elapsed.count());
}

// Waits in real time; the world's clock offset has no effect on it.
void Sleep(DWORD dwMilliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(dwMilliseconds));
}

namespace vl::win32 {

// Seconds since 1970: the host's clock plus the offset stored in the world. The offset is read
// anew at each call, so a changed setting works at once, in running processes too.
std::int64_t WorldClockSeconds() {
    std::int64_t host = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    std::optional<std::string> offset;
    try {
        vl::world::World& world = vl::world::World::Current();
        vl::world::CoreSchema().Ensure(world);
        offset = world.Read(
            [](vl::world::Db& db) { return vl::world::GetMeta(db, kClockOffsetSetting); });
    } catch (const vl::world::WorldError&) {
        return host;  // no world (or none to be had now): the host's clock
    }
    std::int64_t seconds = 0;  // a setting that is no number moves nothing
    if (offset)
        std::from_chars(offset->data(), offset->data() + offset->size(), seconds);
    return host + seconds;
}

}  // namespace vl::win32

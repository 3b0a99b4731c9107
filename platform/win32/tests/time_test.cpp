/*
 * Checks the conversions between calendar times, file times and local times, and the clock of a
 * simulated world. Two small helpers join and split the halves of a file time so that results can
 * be compared as single 64-bit numbers. The local time tests run in a fixture that replaces the
 * process's time zone and puts it back afterwards. The clock test moves the world's time by a
 * stored offset and compares it with the real clock.
 */
#include "win32/time.h"

#include "win32/errors.h"
#include "win32/last_error.h"

#include <world/builder.h>
#include <world/machines.h>
#include <world/world.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace {

// The high half is widened before the shift, since shifting a 32-bit DWORD by 32 bits is
// undefined.
std::uint64_t ValueOf(const FILETIME& time) {
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

FILETIME FileTimeOf(std::uint64_t value) {
    return {static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
}

SYSTEMTIME Date(WORD year, WORD month, WORD day, WORD hour = 0, WORD minute = 0, WORD second = 0,
                WORD milliseconds = 0) {
    // The third member is the day of the week, left 0 because the conversion to a file time does
    // not need it.
    return {year, month, 0, day, hour, minute, second, milliseconds};
}

constexpr std::uint64_t kTicksPerSecond = 10'000'000;
constexpr std::uint64_t kUnixEpoch = 116'444'736'000'000'000;  // 1970-01-01 as a file time

TEST(FileTimes, CalendarTimesConvertBothWaysWithTheirDayOfTheWeek) {
    struct Case {
        SYSTEMTIME time;
        WORD dayOfWeek;
        // Set where the exact tick count is checked; the other cases check only the round trip.
        // For example, 1970-01-02 00:00:01.005 is 86,400 + 1 seconds and 5 ms after the epoch, and
        // 5 ms are 50,000 ticks of 100 ns.
        std::optional<std::uint64_t> value;
    } cases[] = {
        {Date(1601, 1, 1), 1, 0},
        {Date(1970, 1, 1), 4, kUnixEpoch},
        {Date(1970, 1, 2, 0, 0, 1, 5), 5, kUnixEpoch + 86'401 * kTicksPerSecond + 50'000},
        {Date(2000, 2, 29, 23, 59, 59, 999), 2, std::nullopt},
        {Date(1999, 12, 31, 12), 5, std::nullopt},
        {Date(30827, 12, 31, 23, 59, 59, 999), 5, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.time.wYear) + "-" + std::to_string(c.time.wMonth) + "-" +
                     std::to_string(c.time.wDay));
        FILETIME file{};
        ASSERT_TRUE(SystemTimeToFileTime(&c.time, &file));
        if (c.value) {
            EXPECT_EQ(ValueOf(file), *c.value);
        }
        SYSTEMTIME back{};
        ASSERT_TRUE(FileTimeToSystemTime(&file, &back));
        EXPECT_EQ(back.wYear, c.time.wYear);
        EXPECT_EQ(back.wMonth, c.time.wMonth);
        EXPECT_EQ(back.wDay, c.time.wDay);
        EXPECT_EQ(back.wHour, c.time.wHour);
        EXPECT_EQ(back.wMinute, c.time.wMinute);
        EXPECT_EQ(back.wSecond, c.time.wSecond);
        EXPECT_EQ(back.wMilliseconds, c.time.wMilliseconds);
        EXPECT_EQ(back.wDayOfWeek, c.dayOfWeek);
    }
}

TEST(FileTimes, DatesAndTimesThatDoNotExistAreRefused) {
    // Each entry breaks one limit. The years lie just outside 1601 to 30827, and 1900 has no 29
    // February because it is divisible by 100 but not by 400, unlike 2000, which the test above
    // accepts.
    SYSTEMTIME cases[] = {
        Date(1600, 12, 31),      Date(30828, 1, 1),          Date(2001, 0, 1),
        Date(2001, 13, 1),       Date(2001, 1, 0),           Date(2001, 4, 31),
        Date(1900, 2, 29),       Date(2001, 2, 29),          Date(2001, 1, 1, 24),
        Date(2001, 1, 1, 0, 60), Date(2001, 1, 1, 0, 0, 60), Date(2001, 1, 1, 0, 0, 0, 1000),
    };
    for (const SYSTEMTIME& time : cases) {
        SCOPED_TRACE(std::to_string(time.wYear) + "-" + std::to_string(time.wMonth) + "-" +
                     std::to_string(time.wDay) + " " + std::to_string(time.wHour));
        // Marker values: the low half must still be 123 after a refusal.
        FILETIME file{123, 456};
        SetLastError(0);
        EXPECT_FALSE(SystemTimeToFileTime(&time, &file));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
        EXPECT_EQ(file.dwLowDateTime, 123u);
    }
    SYSTEMTIME time = Date(2001, 1, 1);
    time.wDayOfWeek = 9;  // not read
    FILETIME file{};
    EXPECT_TRUE(SystemTimeToFileTime(&time, &file));
}

TEST(FileTimes, AFileTimeBeyondTheSignedRangeIsRefused) {
    // The smallest value with the top bit set, one more than the largest signed 64-bit number.
    FILETIME tooLarge = FileTimeOf(0x8000000000000000ull);
    SYSTEMTIME time{};
    SetLastError(0);
    EXPECT_FALSE(FileTimeToSystemTime(&tooLarge, &time));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    FILETIME local{};
    EXPECT_FALSE(FileTimeToLocalFileTime(&tooLarge, &local));
}

// Local times in a zone with summer time, whatever the machine's own zone is.
class LocalTimes : public ::testing::Test {
protected:
    void SetUp() override {
        // Copied into a string because setenv may invalidate the pointer from getenv. An empty
        // optional means that TZ was not set, which TearDown must restore differently from an
        // empty value.
        if (const char* zone = std::getenv("TZ"))
            m_previous = zone;
        // In this POSIX notation -1 means one hour ahead of UTC. Summer time, two hours ahead,
        // runs from the last Sunday of March to the last Sunday of October.
        setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        // localtime_r is not required to reread TZ, so tzset has to follow each change.
        tzset();
    }
    void TearDown() override {
        if (m_previous)
            setenv("TZ", m_previous->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

    std::optional<std::string> m_previous;
};

TEST_F(LocalTimes, LocalFileTimesUseTheBiasInForceAtThatTime) {
    // The offset must come from the date being converted, not from today's: noon UTC is 13 in
    // January but 14 in July.
    struct Case {
        SYSTEMTIME utc;
        WORD localHour;
    } cases[] = {{Date(2001, 1, 15, 12), 13}, {Date(2001, 7, 15, 12), 14}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utc.wMonth);
        FILETIME utc{}, local{}, back{};
        ASSERT_TRUE(SystemTimeToFileTime(&c.utc, &utc));
        ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
        SYSTEMTIME calendar{};
        ASSERT_TRUE(FileTimeToSystemTime(&local, &calendar));
        EXPECT_EQ(calendar.wHour, c.localHour);
        ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back));
        EXPECT_EQ(ValueOf(back), ValueOf(utc));
    }
}

TEST_F(LocalTimes, LocalCalendarFieldsMatchTheCLibrarysLocalTime) {
    std::time_t moment = 1'000'000'000;  // 2001-09-09 01:46:40 UTC
    std::tm fields{};
    localtime_r(&moment, &fields);
    FILETIME utc = FileTimeOf(kUnixEpoch + static_cast<std::uint64_t>(moment) * kTicksPerSecond);
    FILETIME local{};
    ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
    SYSTEMTIME calendar{};
    ASSERT_TRUE(FileTimeToSystemTime(&local, &calendar));
    EXPECT_EQ(calendar.wYear, fields.tm_year + 1900);
    EXPECT_EQ(calendar.wMonth, fields.tm_mon + 1);
    EXPECT_EQ(calendar.wDay, fields.tm_mday);
    EXPECT_EQ(calendar.wHour, fields.tm_hour);
    EXPECT_EQ(calendar.wMinute, fields.tm_min);
}

TEST(WorldClock, TheWorldsClockOffsetMovesItsTime) {
    vl::world::TemporaryWorld world;
    world.Builder().Workstation("WKS1");
    // Readings of the real clock before and after bracket the moved time, so the test still holds
    // when a second ticks over between the calls.
    std::int64_t before = std::time(nullptr);
    std::int64_t unmoved = vl::win32::WorldClockSeconds();
    EXPECT_GE(unmoved, before);
    constexpr std::int64_t kThirtyDays = 30 * 86'400;
    vl::world::World::Current().Write([&](vl::world::Db& db) {
        vl::world::SetMeta(db, vl::win32::kClockOffsetSetting, std::to_string(kThirtyDays));
    });
    std::int64_t moved = vl::win32::WorldClockSeconds();
    std::int64_t after = std::time(nullptr);
    EXPECT_GE(moved, before + kThirtyDays);
    EXPECT_LE(moved, after + kThirtyDays);

    // The calendar functions follow the moved clock too.
    SYSTEMTIME now;
    GetSystemTime(&now);
    FILETIME asFileTime;
    ASSERT_TRUE(SystemTimeToFileTime(&now, &asFileTime));
    auto seconds = static_cast<std::int64_t>((ValueOf(asFileTime) - kUnixEpoch) / kTicksPerSecond);
    EXPECT_GE(seconds, before + kThirtyDays);
    // The clock is read again because the earlier reading was taken before GetSystemTime ran.
    EXPECT_LE(seconds, std::time(nullptr) + kThirtyDays);
}

}  // namespace

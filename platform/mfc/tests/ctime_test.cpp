/*
 * Checks that a time value converts between calendar fields, file times and seconds since 1970,
 * and that the current time follows the simulated world's clock. Only the last test needs the
 * world fixture.
 */
#include "mfc/ctime.h"

#include "mfc_world.h"
#include "win32/time.h"
#include "world/machines.h"
#include "world/world.h"

#include <gtest/gtest.h>

namespace {

TEST(CTime, CalendarFieldsAreLocalTimeAndRoundTrip) {
    // The third field is the day of the week, left at 0; 29 is the day of the month, chosen as a
    // leap day.
    SYSTEMTIME fields{2024, 2, 0, 29, 13, 45, 30, 0};
    CTime time(fields);
    EXPECT_EQ(time.GetYear(), 2024);
    EXPECT_EQ(time.GetMonth(), 2);
    EXPECT_EQ(time.GetDay(), 29);
    EXPECT_EQ(time.GetHour(), 13);
    EXPECT_EQ(time.GetMinute(), 45);
    EXPECT_EQ(time.GetSecond(), 30);
    EXPECT_EQ(CTime(2024, 2, 29, 13, 45, 30), time);
    EXPECT_LT(CTime(2024, 2, 29, 13, 45, 29), time);
}

TEST(CTime, FileTimeIsTheSameInstant) {
    // 1970-01-01 00:00:10 UTC in 100-nanosecond intervals since 1601.
    ULONGLONG ticks = 116444736000000000ULL + 10ULL * 10000000ULL;
    FILETIME fileTime{static_cast<DWORD>(ticks & 0xFFFFFFFF), static_cast<DWORD>(ticks >> 32)};
    EXPECT_EQ(CTime(fileTime).GetTime(), 10);
}

using CTimeWorldTest = vl::mfc::testing::MfcWorldTest;

TEST_F(CTimeWorldTest, CurrentTimeFollowsTheWorldsClock) {
    std::time_t before = CTime::GetCurrentTime().GetTime();
    vl::world::World::Current().Write([](vl::world::Db& db) {
        vl::world::SetMeta(db, vl::win32::kClockOffsetSetting, "2592000");
    });
    std::time_t after = CTime::GetCurrentTime().GetTime();
    EXPECT_GE(after - before, 2592000);
    // The offset is 30 days in seconds; the upper bound leaves a minute for real time passing
    // between the two readings.
    EXPECT_LT(after - before, 2592000 + 60);
}

}  // namespace

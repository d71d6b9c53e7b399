/*
 * Checks date conversion against std::chrono and a few hand-worked points. A DATE counts seconds
 * from the start of 1904 and an XDATE counts minutes from the start of year 1, both in UTC, while
 * the split parts are local time at the session's offset. The fixture sets that offset to zero,
 * and a test that needs another sets it before converting. The remaining tests cover the system
 * clock, recurring moments and elapsed time.
 */
#include "core/dates/date.h"

#include <chrono>
#include <tuple>

#include <gtest/gtest.h>

#include "core/dates/clock.h"
#include "support/faults.h"
#include "support/test_state.h"

namespace zum {
namespace {

namespace chrono = std::chrono;

// The 24107 days from 1 January 1904 to 1 January 1970, in seconds.
constexpr DATE k1970 = 2082844800;

// Takes months from 1 to 12 and stores them from 0 to 11. Month 0 becomes -1, which the failure
// cases use.
DateParts At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  return {second, minute, hour, day, month - 1, year};
}

auto Fields(const DateParts& p) {
  return std::array{p.year, p.month, p.day, p.hour, p.minute, p.second, p.weekday, p.day_of_year};
}

class DateTest : public testing::Test {
 protected:
  // Keeps the results independent of the time zone of the machine that runs the tests.
  DateTest() { DT_set_gmtoff(gsv, 0); }

  DATE Join(const DateParts& parts) {
    // Starts at 1 because 0 is a valid date, the first moment of 1904.
    DATE date = 1;
    EXPECT_EQ(DT_join(gsv, parts, &date), kOk);
    return date;
  }

  test::TestState state;
  GlobalState* gsv = state.gsv();
};

TEST_F(DateTest, EveryDayConvertsBothWaysAsTheStandardCalendarDoes) {
  const auto first_of = [](int year) { return chrono::sys_days(chrono::year(year) / 1 / 1); };
  DT_set_gmtoff(gsv, -300);
  for (auto day = first_of(1000); day < first_of(3000); day += chrono::days(1)) {
    const chrono::year_month_day civil(day);
    const int year = static_cast<int>(civil.year());
    // At 23:59 with an offset of -300 minutes, UTC is already 04:59 on the next day, so each
    // conversion has to cross midnight, and now and then a month or a year.
    DateParts parts = At(year, static_cast<unsigned>(civil.month()), static_cast<unsigned>(civil.day()), 23, 59);
    parts.weekday = static_cast<int>(chrono::weekday(day).c_encoding());
    parts.day_of_year = static_cast<int>((day - first_of(year)).count());
    const auto utc = day + chrono::minutes(23 * 60 + 59 + 300);

    XDATE xdate = 0;
    DateParts split;
    ASSERT_EQ(DT_xjoin(gsv, parts, &xdate), kOk);
    ASSERT_EQ(xdate, (utc - first_of(1)).count());
    DT_xsplit(gsv, xdate, &split);
    ASSERT_EQ(Fields(split), Fields(parts));

    // The narrower DATE covers only these years. Seconds are set after this point because an XDATE
    // cannot hold them.
    if (year < 1904 || year > 2037) continue;
    parts.second = 7;
    ASSERT_EQ(Join(parts), (utc + chrono::seconds(7) - first_of(1904)).count());
    DT_split(gsv, Join(parts), &split);
    ASSERT_EQ(Fields(split), Fields(parts));
  }
}

TEST_F(DateTest, FixedPoints) {
  EXPECT_EQ(Join(At(1904, 1, 1)), 0U);
  EXPECT_EQ(Join(At(1970, 1, 1)), k1970);
  // Without a day of the month the day of the year decides, counted from 1 when joining: 2 is 2
  // January. Splitting counts it from 0.
  EXPECT_EQ(Join({.year = 1970, .day_of_year = 2}), k1970 + kSecondsPerDay);
  // The parts' own offset wins over the session's: 01:00 at 60 minutes ahead is midnight UTC.
  EXPECT_EQ(Join({.hour = 1, .day = 1, .year = 1970, .own_offset = 60, .has_own_offset = true}), k1970);
  XDATE xdate = 0;
  // Second 60 is accepted and does not carry: the result is 730179 days of 1440 minutes, exactly
  // midnight.
  EXPECT_EQ(DT_xjoin(gsv, At(2000, 3, 1, 0, 0, 60), &xdate), kOk);
  EXPECT_EQ(xdate, 1051457760U);

  DT_set_gmtoff(gsv, -60);
  DateParts parts;
  DT_split(gsv, 1, &parts);
  // One second into 1904 UTC is still 31 December 1903 an hour to the west, a year that a join
  // would refuse.
  EXPECT_EQ(Fields(parts), (std::array{1903, 11, 31, 23, 0, 1, 4, 364}));
  // The two moments lie an hour apart on either side of local midnight, so they fall into
  // different buckets.
  EXPECT_EQ(DT_day_bucket(gsv, k1970 + kSecondsPerHour), 94U << 8 | 1);
  EXPECT_EQ(DT_day_bucket(gsv, k1970), 94U << 8);
}

TEST_F(DateTest, DatesThatDoNotExistFail) {
  DT_set_gmtoff(gsv, 60);
  // Midnight on 1 January 1904 fails only because of the offset: an hour ahead of UTC it is 23:00
  // on the day before counting starts.
  for (const DateParts& parts : {At(2038, 1, 1), At(1903, 12, 31), At(1904, 1, 1), At(1995, 2, 29), At(1995, 4, 31),
                                 At(1995, 0, 1), At(1995, 13, 1), DateParts{.year = 1995, .day_of_year = 366}}) {
    DATE date = 1;
    EXPECT_EQ(DT_join(gsv, parts, &date), kFailed) << parts.year << '-' << parts.month + 1;
    EXPECT_EQ(date, kNoDate);
  }
  for (const DateParts& parts : {At(999, 12, 31), At(3000, 1, 1), At(1900, 2, 29), At(1995, 99, 31)}) {
    XDATE date = 1;
    EXPECT_EQ(DT_xjoin(gsv, parts, &date), kFailed) << parts.year;
    EXPECT_EQ(date, kNoDate);
  }
}

TEST_F(DateTest, TheSystemsWallClockIsReadAtTheSessionsOffset) {
  test::MovedClock clock;
  clock.set_zone(5 * kSecondsPerHour);
  ASSERT_EQ(DT_init(gsv), kOk);
  // The zone is given in seconds west of UTC, the session offset in minutes east of it.
  EXPECT_EQ(SessionUtcOffset(gsv), -300);
  EXPECT_EQ(DT_from_time(gsv, 1000), k1970 + 1000);
  DT_set_gmtoff(gsv, -240);
  // The wall clock still runs 300 minutes behind UTC but is now read as 240 behind, so the date
  // comes out an hour early.
  EXPECT_EQ(DT_from_time(gsv, 1000), k1970 + 1000 - kSecondsPerHour);
  EXPECT_EQ(DT_from_time(gsv, SystemTime{1} << 33), kNoDate);
}

TEST_F(DateTest, WaitsForRecurringMoments) {
  DT_set_gmtoff(gsv, 120);
  // This day is both a Wednesday and the last of its month, so one starting point serves all the
  // cases.
  const DateParts wednesday = At(1996, 1, 31, 10, 30, 15);
  // At 10:30:15 the time 1030 has just passed, so the next Wednesday is a week off. The hourly
  // case uses only the minutes of 2215, and the month after January 1996 ends on the 29th.
  const std::tuple<Recurrence, int, DateParts> cases[] = {
      {Recurrence::kWednesday, 1100, At(1996, 1, 31, 11)},
      {Recurrence::kWednesday, 1030, At(1996, 2, 7, 10, 30)},
      {Recurrence::kSunday, 0, At(1996, 2, 4)},
      {Recurrence::kHourly, 2215, At(1996, 1, 31, 11, 15)},
      {Recurrence::kDaily, 900, At(1996, 2, 1, 9)},
      {Recurrence::kLastDayOfMonth, 2300, At(1996, 1, 31, 23)},
      {Recurrence::kLastDayOfMonth, 900, At(1996, 2, 29, 9)},
  };
  for (const auto& [recurrence, hhmm, next] : cases) {
    EXPECT_EQ(Join(wednesday) + DT_until(gsv, Join(wednesday), recurrence, hhmm), Join(next)) << hhmm;
  }
}

TEST_F(DateTest, SpansOfTime) {
  char text[40];
  DT_duration_text(gsv, 3661, text, sizeof text);
  EXPECT_STREQ(text, "1 hours 1 minutes 1 seconds");
  DT_duration_text(gsv, 2 * kSecondsPerDay + 5, text, 12);
  // Units that are zero are left out, and the 12 bytes hold 11 characters and the terminator.
  EXPECT_STREQ(text, "2 days 5 se");

  SystemTime last = 0;
  // With no earlier time stored, the first call only starts the interval.
  EXPECT_FALSE(DT_interval_elapsed(&last, 1000));
  EXPECT_FALSE(DT_interval_elapsed(&last, 1000));
  // Moves the start back instead of waiting. The call that finds the interval over also starts the
  // next one, so the one after it says no.
  last -= 1000;
  EXPECT_TRUE(DT_interval_elapsed(&last, 1000));
  EXPECT_FALSE(DT_interval_elapsed(&last, 1000));
}

}  // namespace
}  // namespace zum

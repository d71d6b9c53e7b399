/*
 * Converts between the two date counts and calendar parts by way of one 64-bit count of seconds in
 * UTC. Splitting adds the session's offset and then takes the calendar apart; joining checks the
 * parts, builds the moment, subtracts the offset and scales to the type's unit. A `DateScale`
 * holds what differs between the types, so both share the same code. The session's offset lives in
 * the date state, which `DT_init` has to make before it can be set.
 */
#include "core/dates/date.h"

#include <array>
#include <limits>

#include "core/base/global_state.h"
#include "core/dates/date_state.h"
#include "core/runtime/heap.h"
#include "platform/clock.h"

namespace zum {
namespace {

/// Both date types are worked on as seconds since 0001-01-01 00:00, which was a Monday.
using Moment = std::int64_t;

constexpr std::int32_t kFebruary = 1;
constexpr std::int32_t kMonday = 1;

constexpr std::int64_t DaysBeforeYear(std::int64_t year) {
  const std::int64_t past = year - 1;
  // Whole years at 365 days plus the leap days among them. For 1904, the 1903 years before it give
  // 694595 + 475 - 19 + 4 = 695055 days.
  return past * 365 + past / 4 - past / 100 + past / 400;
}

constexpr std::int64_t DaysInYear(std::int64_t year) { return DaysBeforeYear(year + 1) - DaysBeforeYear(year); }

/// How one of the date types counts.
struct DateScale {
  Moment epoch;
  std::int64_t unit_seconds;
  std::int32_t first_year;
  std::int32_t last_year;
};

constexpr DateScale kDateScale = {DaysBeforeYear(1904) * kSecondsPerDay, 1, 1904, 2037};
constexpr DateScale kXdateScale = {0, kSecondsPerMinute, kFirstXdateYear, kLastXdateYear};

std::int64_t OffsetSeconds(const GlobalState* gsv) { return std::int64_t{SessionUtcOffset(gsv)} * kSecondsPerMinute; }

DateParts PartsOf(Moment moment) {
  // The calendar, weekdays included, repeats every 400 years. Counting whole cycles off also serves the hours before
  // the year 1, which a western offset can reach.
  constexpr std::int32_t kCycleYears = 400;
  constexpr Moment kCycle = DaysBeforeYear(kCycleYears + 1) * kSecondsPerDay;
  // The second remainder makes this non-negative for moments before the year 1 too.
  const Moment in_cycle = (moment % kCycle + kCycle) % kCycle;
  const auto days = static_cast<std::int32_t>(in_cycle / kSecondsPerDay);
  const auto seconds = static_cast<std::int32_t>(in_cycle % kSecondsPerDay);

  DateParts parts = {.second = seconds % kSecondsPerMinute,
                     .minute = seconds / kSecondsPerMinute % kMinutesPerHour,
                     .hour = seconds / kSecondsPerHour,
                     .year = days / 366 + 1,
                     .weekday = (days + kMonday) % kDaysPerWeek};
  // Dividing by 366 can guess too early a year but not too late a one, so stepping forward is
  // enough. Day 365 starts as year 1 and moves on to year 2.
  while (DaysBeforeYear(parts.year + 1) <= days)
    ++parts.year;
  parts.day_of_year = static_cast<std::int32_t>(days - DaysBeforeYear(parts.year));
  for (parts.day = parts.day_of_year + 1; parts.day > DaysInMonth(parts.year, parts.month); ++parts.month) {
    parts.day -= DaysInMonth(parts.year, parts.month);
  }
  // Adds the cycles back after the loops, which need the year within the cycle. An hour before the
  // year 1 is in year 400 of cycle -1, which gives year 0.
  parts.year += static_cast<std::int32_t>((moment - in_cycle) / kCycle) * kCycleYears;
  return parts;
}

bool GoesByDayOfYear(const DateParts& parts) { return parts.day == 0 && parts.day_of_year != 0; }

bool DayExists(const DateParts& parts) {
  // Comes first because `DaysInMonth` uses the month as an array index.
  if (parts.month < 0 || parts.month >= kMonthsPerYear) return false;
  return GoesByDayOfYear(parts) ? parts.day_of_year <= DaysInYear(parts.year)
                                : parts.day <= DaysInMonth(parts.year, parts.month);
}

/// In UTC. Hours, minutes and seconds beyond their ranges carry over.
Moment MomentOf(const GlobalState* gsv, const DateParts& parts) {
  // One less, because both `day` and `day_of_year` count from 1 here.
  std::int64_t days = DaysBeforeYear(parts.year) - 1;
  if (GoesByDayOfYear(parts)) {
    days += parts.day_of_year;
  } else {
    for (std::int32_t month = 0; month < parts.month; ++month)
      days += DaysInMonth(parts.year, month);
    days += parts.day;
  }
  const std::int32_t offset = parts.has_own_offset ? parts.own_offset : SessionUtcOffset(gsv);
  // Offsets are east of UTC, so they are subtracted: 01:00 at an offset of 120 is 23:00 UTC on the
  // day before.
  const std::int64_t minutes = (days * kHoursPerDay + parts.hour) * kMinutesPerHour + parts.minute - offset;
  return minutes * kSecondsPerMinute + parts.second;
}

DateParts Split(const GlobalState* gsv, const DateScale& scale, std::uint32_t date) {
  return PartsOf(scale.epoch + date * scale.unit_seconds + OffsetSeconds(gsv));
}

StatusCode Join(const GlobalState* gsv, const DateScale& scale, const DateParts& parts, std::uint32_t* out) {
  *out = kNoDate;
  if (parts.year < scale.first_year || parts.year > scale.last_year || !DayExists(parts)) return kFailed;
  const std::int64_t count = (MomentOf(gsv, parts) - scale.epoch) / scale.unit_seconds;
  // A year in range can still give a count out of range. Midnight on 1904-01-01 at an offset of 60
  // is 3600 seconds before the `DATE` epoch and fails. The epoch itself succeeds with 0, so the
  // status is what tells it from a failure.
  if (count < 0 || count > std::numeric_limits<std::uint32_t>::max()) return kFailed;
  *out = static_cast<std::uint32_t>(count);
  return kOk;
}

}  // namespace

StatusCode DT_init(GlobalState* gsv) {
  if (gsv->dates == nullptr) gsv->dates = HeapNew<DateState>(gsv, gsv->root_heap);
  if (gsv->dates == nullptr) return kFailed;
  // When the state already exists, its strings must be released before the assignment below
  // overwrites their pointers. That assignment also replaces an offset set by `DT_set_gmtoff`.
  for (const char* word : gsv->dates->words)
    HEAP_free(gsv, gsv->root_heap, word);
  HEAP_free(gsv, gsv->root_heap, gsv->dates->export_format);
  *gsv->dates = {.utc_offset = DT_tz_minutes()};
  return kOk;
}

// The platform counts seconds west, hence the sign: 18000 becomes -300.
std::int32_t DT_tz_minutes() { return -platform::ZoneSecondsWest() / kSecondsPerMinute; }

void DT_set_gmtoff(GlobalState* gsv, std::int32_t minutes) { gsv->dates->utc_offset = minutes; }

std::int32_t SessionUtcOffset(const GlobalState* gsv) { return gsv->dates != nullptr ? gsv->dates->utc_offset : 0; }

void DT_split(GlobalState* gsv, DATE date, DateParts* out) { *out = Split(gsv, kDateScale, date); }

void DT_xsplit(GlobalState* gsv, XDATE date, DateParts* out) { *out = Split(gsv, kXdateScale, date); }

StatusCode DT_join(GlobalState* gsv, const DateParts& parts, DATE* out) { return Join(gsv, kDateScale, parts, out); }

StatusCode DT_xjoin(GlobalState* gsv, const DateParts& parts, XDATE* out) {
  DateParts whole_minutes = parts;
  // Seconds are dropped before joining, so a value of 60 or more does not carry into the minutes.
  whole_minutes.second = 0;
  return Join(gsv, kXdateScale, whole_minutes, out);
}

DateParts DateInUtc(const GlobalState* gsv, const DateParts& parts) {
  DateParts utc = PartsOf(MomentOf(gsv, parts));
  // With `own_offset` left at 0, joining these parts again gives the same moment whatever the
  // session's offset is.
  utc.has_own_offset = true;
  return utc;
}

std::int32_t DaysInMonth(std::int32_t year, std::int32_t month) {
  constexpr std::array<std::int32_t, kMonthsPerYear> kLengths = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return kLengths[month] + (month == kFebruary && DaysInYear(year) == 366 ? 1 : 0);
}

std::int32_t SecondsSinceMidnight(const GlobalState* gsv, DATE date) {
  // The sum is signed and 64 bits wide, and a western offset can take an early date below 0; the
  // second remainder brings it back into the day.
  return static_cast<std::int32_t>(((date + OffsetSeconds(gsv)) % kSecondsPerDay + kSecondsPerDay) % kSecondsPerDay);
}

std::uint32_t DT_day_bucket(GlobalState* gsv, DATE date) {
  constexpr std::uint32_t kPeriod = 256 * kSecondsPerDay;
  const auto local = static_cast<std::uint32_t>(date + OffsetSeconds(gsv));
  // Local midnight 300 days after the epoch gives 1 << 8 | 1 = 257, and any later time that day
  // gives 256.
  return local / kPeriod << 8 | (SecondsSinceMidnight(gsv, date) == 0 ? 1 : 0);
}

}  // namespace zum

/*
 * Reads the platform's clock and turns its time into dates, waits and texts. Waits are worked out
 * as a signed distance from now to the wanted time of day, which is then folded forward into the
 * next period that the recurrence allows.
 */
#include "core/dates/clock.h"

#include <string>
#include <utility>

#include "core/base/flags.h"
#include "core/strings/strings.h"
#include "platform/clock.h"

namespace zum {
namespace {

/// The wait for a moment that comes every `period` seconds, and once `distance` seconds from now.
std::int32_t NextInPeriod(std::int32_t distance, std::int32_t period) { return (distance % period + period) % period; }

}  // namespace

SystemTime DT_time() { return platform::WallClockSeconds(); }

std::uint32_t DT_ticks() { return platform::Ticks(); }

DATE DT_from_time(GlobalState* gsv, SystemTime time) {
  constexpr int kTmYearBase = 1900;
  std::tm wall;
  if (!platform::LocalTime(time, &wall)) return kNoDate;
  const DateParts parts = {wall.tm_sec,  wall.tm_min, wall.tm_hour,
                           wall.tm_mday, wall.tm_mon, wall.tm_year + kTmYearBase};
  DATE date;
  return DT_join(gsv, parts, &date) == kOk ? date : kNoDate;
}

DATE DT_now(GlobalState* gsv) { return DT_from_time(gsv, DT_time()); }

bool DT_interval_elapsed(SystemTime* last, std::int32_t interval) {
  const SystemTime now = DT_time();
  // The exchange runs only once the interval has passed. A `*last` of 0 passes the first test on
  // any present-day clock, is set to now, and yields false.
  return now >= *last + interval && std::exchange(*last, now) != 0;
}

std::int32_t DT_until(GlobalState* gsv, DATE date, Recurrence recurrence, int hhmm) {
  DateParts now;
  DT_split(gsv, date, &now);
  // Negative once the time has passed today: at 15:00, an `hhmm` of 1430 gives 52200 - 54000 =
  // -1800, so the daily wait is 84600.
  const std::int32_t today =
      hhmm / 100 * kSecondsPerHour + hhmm % 100 * kSecondsPerMinute - SecondsSinceMidnight(gsv, date);

  switch (recurrence) {
    case Recurrence::kHourly:
      return NextInPeriod(today, kSecondsPerHour);
    case Recurrence::kDaily:
      return NextInPeriod(today, kSecondsPerDay);
    case Recurrence::kLastDayOfMonth: {
      const std::int32_t this_month = today + (DaysInMonth(now.year, now.month) - now.day) * kSecondsPerDay;
      if (this_month >= 0) return this_month;
      // Reached on the last day of the month after the time has passed, so the next month's length
      // is the distance in days. December wraps to January, whose length does not depend on the
      // year.
      return this_month + DaysInMonth(now.year, (now.month + 1) % kMonthsPerYear) * kSecondsPerDay;
    }
    default:
      return NextInPeriod(today + (ToNumber(recurrence) - now.weekday) * kSecondsPerDay, kDaysPerWeek * kSecondsPerDay);
  }
}

void DT_duration_text(GlobalState* gsv, std::int32_t seconds, char* out, std::size_t size) {
  constexpr std::pair<std::int32_t, const char*> kUnits[] = {
      {kSecondsPerDay, " days "}, {kSecondsPerHour, " hours "}, {kSecondsPerMinute, " minutes "}, {1, " seconds"}};
  std::string text;
  // Each unit takes its whole count and leaves the remainder to the next. Units with a count of 0
  // are left out, so 0 seconds gives an empty text.
  for (const auto& [length, name] : kUnits) {
    if (seconds / length != 0) text += std::to_string(seconds / length) + name;
    seconds %= length;
  }
  STR_copy(gsv, out, text, size);
}

}  // namespace zum

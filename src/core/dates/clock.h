// The current time, and spans of time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/dates/date.h"

namespace zum {

/// Seconds since 1970-01-01 00:00 UTC.
using SystemTime = std::int64_t;

SystemTime DT_time();
inline constexpr std::uint32_t kMsPerSecond = 1000;

/// Milliseconds since some moment in the past. The count wraps, so only differences mean anything.
std::uint32_t DT_ticks();

/// The `DATE` that shows, at the session's fixed offset, what the system's wall clock showed at `time`; `kNoDate` when
/// there is none. It is ahead of UTC while daylight saving is in force.
DATE DT_from_time(GlobalState* gsv, SystemTime time);
DATE DT_now(GlobalState* gsv);

/// Once `interval` seconds have passed since `*last`, sets `*last` to now and answers true. A `*last` of 0 only starts
/// the interval.
bool DT_interval_elapsed(SystemTime* last, std::int32_t interval);

/// How often a moment comes round.
enum class Recurrence {
  kSunday,
  kMonday,
  kTuesday,
  kWednesday,
  kThursday,
  kFriday,
  kSaturday,
  kHourly,
  kDaily,
  kLastDayOfMonth,
};

/// Seconds from `date` to the next local moment at `hhmm` (hours * 100 + minutes) that `recurrence` allows.
std::int32_t DT_until(GlobalState* gsv, DATE date, Recurrence recurrence, int hhmm);

/// Writes a text such as "1 hours 5 seconds", cut to `size`.
void DT_duration_text(GlobalState* gsv, std::int32_t seconds, char* out, std::size_t size);

}  // namespace zum

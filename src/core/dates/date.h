// The two date types, the calendar and the session's time zone.
#pragma once

#include <cstdint>

#include "core/base/status.h"

namespace zum {

struct GlobalState;

/// Seconds since 1904-01-01 00:00 UTC, for the years 1904 to 2037.
using DATE = std::uint32_t;
/// Minutes since 0001-01-01 00:00 UTC in the Gregorian calendar, for the years 1000 to 2999.
using XDATE = std::uint32_t;

inline constexpr DATE kNoDate = 0;
inline constexpr std::int32_t kFirstXdateYear = 1000;
inline constexpr std::int32_t kLastXdateYear = 2999;

inline constexpr std::int32_t kSecondsPerMinute = 60;
inline constexpr std::int32_t kMinutesPerHour = 60;
inline constexpr std::int32_t kHoursPerDay = 24;
inline constexpr std::int32_t kDaysPerWeek = 7;
inline constexpr std::int32_t kMonthsPerYear = 12;
inline constexpr std::int32_t kSecondsPerHour = kMinutesPerHour * kSecondsPerMinute;
inline constexpr std::int32_t kSecondsPerDay = kHoursPerDay * kSecondsPerHour;
inline constexpr std::int32_t kMinutesPerDay = kHoursPerDay * kMinutesPerHour;

/// A local date and time.
struct DateParts {
  std::int32_t second = 0;
  std::int32_t minute = 0;
  std::int32_t hour = 0;
  std::int32_t day = 0;    ///< Of the month, from 1.
  std::int32_t month = 0;  ///< 0 is January.
  std::int32_t year = 0;
  std::int32_t weekday = 0;  ///< 0 is Sunday. Joining ignores it.
  /// Splitting counts it from 0. Joining counts it from 1, and reads it only when `day` is 0.
  std::int32_t day_of_year = 0;
  std::int32_t own_offset = 0;  ///< Minutes east of UTC.
  bool has_own_offset = false;  ///< Joining takes `own_offset` in place of the session's offset.
};

/// Makes or clears the date state, with the standard offset of the system's time zone.
[[nodiscard]] StatusCode DT_init(GlobalState* gsv);

/// The system's standard offset in minutes east of UTC, without daylight saving.
std::int32_t DT_tz_minutes();
/// Sets the session's offset, in minutes east of UTC.
void DT_set_gmtoff(GlobalState* gsv, std::int32_t minutes);
std::int32_t SessionUtcOffset(const GlobalState* gsv);

void DT_split(GlobalState* gsv, DATE date, DateParts* out);
void DT_xsplit(GlobalState* gsv, XDATE date, DateParts* out);

// Both fail, with 0 and without a message, for a year outside the type's range or a month or day that does not exist.
[[nodiscard]] StatusCode DT_join(GlobalState* gsv, const DateParts& parts, DATE* out);
[[nodiscard]] StatusCode DT_xjoin(GlobalState* gsv, const DateParts& parts, XDATE* out);

/// The same moment in UTC, with an own offset of 0.
DateParts DateInUtc(const GlobalState* gsv, const DateParts& parts);

/// `month` is 0 to 11.
std::int32_t DaysInMonth(std::int32_t year, std::int32_t month);

/// How long after the session's last midnight `date` lies.
std::int32_t SecondsSinceMidnight(const GlobalState* gsv, DATE date);

/// The number of the date's period of 256 local days, shifted left by 8, with bit 0 set at local midnight.
std::uint32_t DT_day_bucket(GlobalState* gsv, DATE date);

}  // namespace zum

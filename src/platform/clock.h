#pragma once

#include <cstdint>
#include <ctime>

namespace zum::platform {

/// Milliseconds since some moment in the past. The count wraps, so only differences mean anything.
std::uint32_t Ticks();

/// Seconds since 1970-01-01 00:00 UTC.
std::int64_t WallClockSeconds();

/// How far the local zone's standard time lies west of UTC. Daylight saving is not counted.
int ZoneSecondsWest();

/// What the wall clock of the local zone shows at `seconds` since 1970, daylight saving included.
[[nodiscard]] bool LocalTime(std::int64_t seconds, std::tm* out);

void SleepMilliseconds(std::uint32_t milliseconds);

}  // namespace zum::platform

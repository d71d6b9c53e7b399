#pragma once

#include <cstdint>

namespace zum::platform {

/// Milliseconds since some moment in the past. The count wraps, so only differences mean anything.
std::uint32_t Ticks();

/// Seconds since 1970-01-01 00:00 UTC.
std::int64_t WallClockSeconds();

/// How far the local zone's standard time lies west of UTC. Daylight saving is not counted.
int ZoneSecondsWest();

void SleepMilliseconds(std::uint32_t milliseconds);

}  // namespace zum::platform

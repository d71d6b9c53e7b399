/*
 * Reads the standard clocks and the local zone and sleeps, with the shared seam consulted on the
 * way, so that a test can shift the time, fix the zone or add up the sleeps.
 */
#include "platform/clock.h"

#include <time.h>

#include <chrono>
#include <thread>

#include "platform/fault_seam.h"

namespace zum::platform {
namespace {

template <typename Clock>
std::int64_t Milliseconds() {
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch());
  return elapsed.count() + seam.clock_shift_ms.load(std::memory_order_relaxed);
}

}  // namespace

std::uint32_t Ticks() { return static_cast<std::uint32_t>(Milliseconds<std::chrono::steady_clock>()); }

std::int64_t WallClockSeconds() { return Milliseconds<std::chrono::system_clock>() / 1000; }

int ZoneSecondsWest() {
  if (const int moved = seam.zone_seconds_west; moved != Seam::kSystemZone) return moved;
  tzset();
  return static_cast<int>(timezone);
}

bool LocalTime(std::int64_t seconds, std::tm* out) {
  const int moved = seam.zone_seconds_west;
  // With a zone fixed at 3600 seconds west, 7200 becomes 3600, shown as 01:00.
  const std::time_t time = moved != Seam::kSystemZone ? seconds - moved : seconds;
  return (moved != Seam::kSystemZone ? gmtime_r(&time, out) : localtime_r(&time, out)) != nullptr;
}

void SleepMilliseconds(std::uint32_t milliseconds) {
  seam.slept_ms.fetch_add(milliseconds, std::memory_order_relaxed);
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace zum::platform

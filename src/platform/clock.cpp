#include "platform/clock.h"

#include <chrono>

namespace zum::platform {

std::uint32_t Ticks() {
  const auto elapsed = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

}  // namespace zum::platform

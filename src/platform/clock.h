#pragma once

#include <cstdint>

namespace zum::platform {

/// Milliseconds since some moment in the past. The count wraps, so only differences mean anything.
std::uint32_t Ticks();

}  // namespace zum::platform

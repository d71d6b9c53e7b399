// The two reporters that every part of a profile uses.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/base/status.h"

namespace zum {

struct GlobalState;
struct Heap;
enum class HeapColor : std::int16_t;

// The statuses of profile routines, which the application sees as such.
inline constexpr StatusCode kPrfNoMemory = -10;
inline constexpr StatusCode kPrfCreateFailed = -11;
inline constexpr StatusCode kPrfNoIndex = -12;
inline constexpr StatusCode kPrfBadStem = -13;
inline constexpr StatusCode kPrfStrayToken = -14;
inline constexpr StatusCode kPrfUnbalancedZone = 10;

/// Reports a status with a text (null is "") and a number, and returns the status.
StatusCode PrfReportStatus(GlobalState* gsv, StatusCode status, const char* text, std::int32_t number);
/// Reports that `routine` ran out of memory, and returns `kPrfNoMemory`.
StatusCode PrfReportNoMemory(GlobalState* gsv, const char* routine);

/// A NUL-terminated copy of any length, to be freed with `HEAP_free_huge`; null when memory has run out.
[[nodiscard]] char* PrfStrdup(GlobalState* gsv, Heap* heap, std::string_view text, HeapColor color);
[[nodiscard]] char* PrfStrdup(GlobalState* gsv, Heap* heap, std::string_view text);

}  // namespace zum

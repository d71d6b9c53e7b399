// Filters that a driver of the kind "IOFILTER" implements.
#pragma once

#include "text/filters/filter.h"

namespace zum {

/// The next item of the filter's upstream stream, with a token's value in the filter's own value slot.
int FltUpstreamGetc(void* filter);

/// The entry "INIT", called whenever the filter is opened. The driver reads its input with `getc(filter)`. It answers
/// `kFilterReady`, `kFilterReadyForFile` or, for a failure, anything else.
using FilterInitEntry = int (*)(void* app_data, int (*getc)(void* filter), void* filter);
inline constexpr int kFilterReady = 0;
inline constexpr int kFilterReadyForFile = 1;

/// The entry "GETC": the next character, token or -1. A token's value is stored through `value`.
using FilterGetcEntry = int (*)(void* app_data, const void** value);

/// Sets the filter up as the driver that its specification names.
[[nodiscard]] StatusCode FltDriverInit(GlobalState* gsv, DstrFilter* filter);

}  // namespace zum

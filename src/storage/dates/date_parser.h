// Dates read from text: "7/12/95 10:30 PM", "12 July 1995", "19950712", "today-3".
// A text that is no date fails, with 0 and without a message.
#pragma once

#include "core/base/status.h"
#include "core/dates/date.h"

namespace zum {

/// Sets the order of day, month and year: "MDY" (also for null), "DMY", "YMD", "USA" or "EUR".
[[nodiscard]] StatusCode DT_set_datefmt(GlobalState* gsv, const char* name);

[[nodiscard]] StatusCode DT_parse(GlobalState* gsv, const char* text, DATE* out);
[[nodiscard]] StatusCode DT_xparse(GlobalState* gsv, const char* text, XDATE* out);

/// Reads only a word for yesterday, today, now or tomorrow, with "+n" or "-n" days after it.
[[nodiscard]] StatusCode DT_relative(GlobalState* gsv, const char* text, DATE* out);
/// Reads only a calendar date with its time and zone. Whether the month has such a day is left to joining.
[[nodiscard]] StatusCode DT_parse_parts(GlobalState* gsv, const char* text, DateParts* out);

}  // namespace zum

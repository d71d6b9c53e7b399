// From the numbers and month names of a text to a date. Only this folder includes it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/dates/date.h"
#include "core/dates/date_state.h"

namespace zum {

/// A piece of a date whose meaning depends on its place.
struct DateItem {
  enum class Kind { kNumber, kMonthName, kZulu };

  Kind kind;
  std::int32_t value = 0;  ///< Of a month name, 1 to 12.
  std::string digits;      ///< Of a number.
};

/// The number that `text` begins with. One that is too large for any part of a date stays too large.
std::int32_t LeadingNumber(std::string_view text);

/// Reads yyddd, yymmdd, or yyyymmdd followed by any of hh, mi and ss.
[[nodiscard]] StatusCode DT_parse_compact(std::string_view digits, DateParts* parts);

/// Fills `parts` by the longest pattern that `items` begin with. With `has_time`, a time written as a number is
/// ignored.
[[nodiscard]] StatusCode ApplyDatePattern(DateOrder order, std::span<const DateItem> items, bool has_time,
                                          DateParts* parts);

}  // namespace zum

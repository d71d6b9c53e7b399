// What an instance keeps about dates. Only the date modules include this.
#pragma once

#include <array>
#include <cstdint>

namespace zum {

/// The order of day, month and year in a date that is written in numbers alone.
enum class DateOrder { kMdy, kDmy, kYmd, kUsa, kEur };

/// Texts are blocks of the root heap, null until they are first needed.
struct DateState {
  std::array<const char*, 46> words{};  ///< In the order of their message codes.
  std::int32_t utc_offset = 0;          ///< Minutes east of UTC.
  DateOrder input_order = DateOrder::kMdy;
  std::array<char, 32> now_text{};
  const char* export_format = nullptr;
};

}  // namespace zum

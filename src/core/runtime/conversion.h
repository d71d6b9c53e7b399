// The syntax of the formatter's conversions:  % [$n | $$] [flags] [width] [.precision] [l] letter
#pragma once

#include <optional>

#include "core/runtime/format.h"

namespace zum {

inline constexpr int kMaxNumberedArguments = 9;

// Where a value comes from: the argument of a number from 1 to 9, or one of these.
inline constexpr int kNextArgument = 0;
inline constexpr int kFromCallback = -1;
inline constexpr int kFromFormat = -2;

/// A width or a precision.
struct FieldSize {
  int source = kFromFormat;
  int value = 0;
};

struct Conversion {
  int source = kNextArgument;
  bool left_justified = false;
  bool zero_filled = false;
  char sign = '\0';  ///< What precedes a number that is not negative.
  FieldSize width;
  std::optional<FieldSize> precision;
  char letter = '\0';
  FormatArg::Kind kind{};
};

/// Reads the conversion that follows a '%' and moves `cursor` past it. Nothing when it is invalid.
std::optional<Conversion> ParseConversion(const char** cursor);

/// Whether a format from outside is valid and takes nothing but texts, `most` of them or fewer.
bool FormatTakesTexts(const char* format, int most);

}  // namespace zum

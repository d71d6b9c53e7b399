// The library's own scanner: the counterpart of the formatter, and as typed and bounded.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace zum {

struct GlobalState;
struct Qfloat;

/// Where one conversion stores its item.
struct ScanArg {
  enum class Kind { kShort, kLong, kFloat, kText };

  ScanArg(std::int16_t* number) : kind(Kind::kShort), target(number) {}
  ScanArg(std::uint16_t* number) : kind(Kind::kShort), target(number) {}
  ScanArg(std::int32_t* number) : kind(Kind::kLong), target(number) {}
  ScanArg(std::uint32_t* number) : kind(Kind::kLong), target(number) {}
  ScanArg(Qfloat* real) : kind(Kind::kFloat), target(real) {}
  ScanArg(std::span<char> buffer) : kind(Kind::kText), target(buffer.data()), size(buffer.size()) {}

  Kind kind;
  void* target;
  std::size_t size = 0;  ///< Of a text buffer.
};

int STR_vsscanf(GlobalState* gsv, const char* text, const char* format, std::span<const ScanArg> args);

/// The conversions are d, x and X (16 bits with 'h', else 32), f, s (a word, cut to its buffer) and n (the characters
/// consumed); each may have '*' and a width. Returns the number of items stored, `kEnd` when the scan ended before
/// its first conversion, or `kFailed` for an invalid format.
template <typename... Args>
int STR_sscanf(GlobalState* gsv, const char* text, const char* format, Args&&... args) {
  const std::array<ScanArg, sizeof...(Args)> targets{ScanArg(args)...};
  return STR_vsscanf(gsv, text, format, targets);
}

}  // namespace zum

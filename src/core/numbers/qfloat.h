// Floating-point field values. They are computed on in integer arithmetic that truncates, so that a text gives the same
// stored bytes on every processor.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/base/status.h"

namespace zum {

struct GlobalState;

/// A float as files hold it: an IEEE 754 double, most significant byte first. The exponent 2047 marks the special
/// value, which overflow and division by zero give and every later operation passes on. Underflow gives zero.
struct Qfloat {
  std::array<std::uint8_t, 8> bytes{};

  friend constexpr bool operator==(const Qfloat&, const Qfloat&) = default;
};

/// Room for any text of `QFLOAT_format` and its NUL.
inline constexpr std::size_t kQfloatTextSize = 32;

/// -1, 0 or 1. Plus zero is above minus zero; the special value is the largest magnitude of its sign.
int QFLOAT_compare(const Qfloat& a, const Qfloat& b);

Qfloat QFLOAT_add(const Qfloat& a, const Qfloat& b);
Qfloat QFLOAT_sub(const Qfloat& a, const Qfloat& b);
Qfloat QFLOAT_mul(const Qfloat& a, const Qfloat& b);
Qfloat QFLOAT_div(const Qfloat& a, const Qfloat& b);
/// Either zero becomes plus zero.
Qfloat QFLOAT_negate(const Qfloat& a);

Qfloat QFLOAT_from_int(std::int32_t value);
/// Truncates toward zero. Magnitudes from 2^31 on give their low 32 bits; from 2^32 on they fail and give 0.
[[nodiscard]] StatusCode QFLOAT_to_int(const Qfloat& a, std::int32_t* out);

/// Reads a number such as "-12.5", "12,5", "1.5e3" or "25%"; what follows it is not examined. Fails, with zero and
/// without a message, when there is no digit or a second decimal point.
[[nodiscard]] StatusCode QFLOAT_parse(GlobalState* gsv, const char* text, Qfloat* out);

/// Prints up to nine decimals after the language's decimal character, and an exponent for magnitudes outside 2^-31 to
/// 2^31. The text is cut to `size`. The special value prints "ERR" and fails.
StatusCode QFLOAT_format(GlobalState* gsv, const Qfloat& a, char* out, std::size_t size);

}  // namespace zum

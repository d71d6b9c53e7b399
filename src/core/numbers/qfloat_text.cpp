// Floats read from and written as text.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "core/base/characters.h"
#include "core/numbers/qfloat.h"
#include "core/numbers/unpacked_float.h"

namespace zum {
namespace {

constexpr std::uint32_t kBillion = 1'000'000'000;
constexpr int kDecimals = 9;
constexpr int kPlainExponentLimit = 31;  ///< Magnitudes from 2^-31 up to 2^31 print without an exponent.
constexpr UnpackedFloat kHalf = {.exponent = -1, .mantissa = std::uint64_t{1} << 63};

void SkipSpace(const GlobalState* gsv, const char*& text) {
  while (IsSpace(gsv, *text))
    ++text;
}

/// Passes an optional sign and tells whether it was a minus.
bool ReadSign(const char*& text) {
  const bool negative = *text == '-';
  if (negative || *text == '+') ++text;
  return negative;
}

/// Stops growing far beyond the range of floats.
std::int64_t ReadExponent(const char*& text) {
  const bool negative = ReadSign(text);
  std::int64_t exponent = 0;
  for (; IsAsciiDigit(*text); ++text)
    exponent = std::min<std::int64_t>(exponent * 10 + (*text - '0'), kBillion);
  return negative ? -exponent : exponent;
}

/// The number digits / 10^scale.
struct Decimal {
  UnpackedFloat digits;
  std::int64_t scale = 0;
};

StatusCode ReadDigits(const char*& text, Decimal* out) {
  const UnpackedFloat ten = FromUnsigned(10);
  bool has_digit = false;
  bool has_point = false;
  for (;; ++text) {
    if (IsAsciiDigit(*text)) {
      out->digits = out->digits * ten + FromUnsigned(static_cast<std::uint32_t>(*text - '0'));
      if (has_point) ++out->scale;
      has_digit = true;
    } else if (*text == '.' || *text == ',') {
      if (has_point) return kFailed;
      has_point = true;
    } else {
      return has_digit ? kOk : kFailed;
    }
  }
}

UnpackedFloat PowerOfTen(std::int64_t exponent) {
  UnpackedFloat power = FromUnsigned(1);
  for (UnpackedFloat square = FromUnsigned(10); exponent != 0; exponent /= 2, square = square * square) {
    if (exponent % 2 != 0) power = power * square;
  }
  return power;
}

/// Brings a very large or very small magnitude between 1 and 10, and returns the power of ten that was taken out.
int TakeOutExponent(UnpackedFloat& magnitude) {
  const UnpackedFloat ten = FromUnsigned(10);
  const UnpackedFloat billion = FromUnsigned(kBillion);
  int exponent = 0;
  if (magnitude.exponent >= kPlainExponentLimit) {
    for (; magnitude.exponent >= kPlainExponentLimit; exponent += kDecimals)
      magnitude = magnitude / billion;
    for (; WholePart(magnitude) >= 10; ++exponent)
      magnitude = magnitude / ten;
  } else if (magnitude.exponent < -kPlainExponentLimit) {
    for (; magnitude.exponent <= -kPlainExponentLimit; exponent -= kDecimals)
      magnitude = magnitude * billion;
    for (; WholePart(magnitude) == 0; --exponent)
      magnitude = magnitude * ten;
  }
  return exponent;
}

struct PrintedNumber {
  std::uint32_t whole;
  std::uint32_t fraction;
  int fraction_digits;
  int exponent;
};

PrintedNumber RoundForPrinting(UnpackedFloat magnitude) {
  PrintedNumber number = {.fraction_digits = kDecimals, .exponent = TakeOutExponent(magnitude)};
  number.whole = WholePart(magnitude);
  number.fraction = WholePart((magnitude + -FromUnsigned(number.whole)) * FromUnsigned(kBillion) + kHalf);
  if (number.fraction >= kBillion) {
    number.fraction -= kBillion;
    if (++number.whole == 10 && number.exponent != 0) {
      number.whole = 1;
      ++number.exponent;
    }
  }
  for (; number.fraction_digits > 1 && number.fraction % 10 == 0; --number.fraction_digits)
    number.fraction /= 10;
  return number;
}

}  // namespace

StatusCode QFLOAT_parse(GlobalState* gsv, const char* text, Qfloat* out) {
  *out = {};
  SkipSpace(gsv, text);
  const bool negative = ReadSign(text);
  SkipSpace(gsv, text);
  Decimal number;
  ZUM_TRY(ReadDigits(text, &number));

  SkipSpace(gsv, text);
  if (*text == 'e' || *text == 'E') number.scale -= ReadExponent(++text);
  SkipSpace(gsv, text);
  if (*text == '%') number.scale += 2;

  const UnpackedFloat power = PowerOfTen(std::abs(number.scale));
  *out = Pack(number.scale >= 0 ? number.digits / power : number.digits * power);
  // The sign goes on last, so that a negative overflow still compares below every number.
  constexpr std::uint8_t kSignBit = 0x80;
  if (negative && *out != Qfloat{}) out->bytes[0] |= kSignBit;
  return kOk;
}

StatusCode QFLOAT_format(GlobalState* gsv, const Qfloat& a, char* out, std::size_t size) {
  if (IsSpecial(a)) {
    std::snprintf(out, size, "ERR");
    return kFailed;
  }
  const UnpackedFloat value = Unpack(a);
  const PrintedNumber number = RoundForPrinting(value.negative ? -value : value);
  const auto length =
      static_cast<std::size_t>(std::snprintf(out, size, "%s%u%c%0*u", value.negative ? "-" : "", number.whole,
                                             DecimalCharacter(gsv), number.fraction_digits, number.fraction));
  if (number.exponent != 0 && length < size) std::snprintf(out + length, size - length, "e%02d", number.exponent);
  return kOk;
}

}  // namespace zum

#include "core/numbers/qfloat.h"

#include <bit>
#include <utility>

#include "core/numbers/unpacked_float.h"

namespace zum {
namespace {

__extension__ using DoubleMantissa = unsigned __int128;

constexpr int kMantissaBits = 64;
constexpr int kFractionBits = 52;
constexpr int kDroppedBits = kMantissaBits - 1 - kFractionBits;
constexpr int kBias = 1023;
constexpr int kSpecialExponent = 2047;
constexpr std::uint64_t kTopBit = std::uint64_t{1} << (kMantissaBits - 1);
constexpr std::uint64_t kFractionMask = (std::uint64_t{1} << kFractionBits) - 1;

constexpr std::uint64_t LoadBits(const Qfloat& value) {
  std::uint64_t bits = 0;
  for (const std::uint8_t byte : value.bytes)
    bits = bits << 8 | byte;
  return bits;
}

constexpr Qfloat StoreBits(std::uint64_t bits) {
  Qfloat value;
  for (std::uint8_t& byte : value.bytes) {
    bits = std::rotl(bits, 8);
    byte = static_cast<std::uint8_t>(bits);
  }
  return value;
}

constexpr Qfloat kSpecial = StoreBits(std::uint64_t{kSpecialExponent} << kFractionBits);

constexpr int BiasedExponent(std::uint64_t bits) { return static_cast<int>((bits & ~kTopBit) >> kFractionBits); }

UnpackedFloat Normalized(bool negative, std::int64_t exponent, std::uint64_t mantissa) {
  if (mantissa == 0) return {};
  const int shift = std::countl_zero(mantissa);
  return {negative, exponent - shift, mantissa << shift};
}

}  // namespace

bool IsSpecial(const Qfloat& value) { return BiasedExponent(LoadBits(value)) == kSpecialExponent; }

UnpackedFloat Unpack(const Qfloat& value) {
  const std::uint64_t bits = LoadBits(value);
  const int biased = BiasedExponent(bits);
  const std::uint64_t leading_one = biased != 0 ? kTopBit : 0;
  return Normalized((bits & kTopBit) != 0, biased - kBias, leading_one | (bits & kFractionMask) << kDroppedBits);
}

Qfloat Pack(const UnpackedFloat& value) {
  const std::int64_t biased = value.exponent + kBias;
  if (value.is_zero() || biased < 1) return {};
  if (biased >= kSpecialExponent) return kSpecial;
  return StoreBits((value.negative ? kTopBit : 0) | static_cast<std::uint64_t>(biased) << kFractionBits |
                   (value.mantissa >> kDroppedBits & kFractionMask));
}

UnpackedFloat FromUnsigned(std::uint32_t value) { return Normalized(false, kMantissaBits - 1, value); }

std::uint32_t WholePart(const UnpackedFloat& value) {
  if (value.exponent < 0) return 0;
  return static_cast<std::uint32_t>(value.mantissa >> (kMantissaBits - 1 - value.exponent));
}

UnpackedFloat operator-(UnpackedFloat a) {
  a.negative = !a.negative && !a.is_zero();
  return a;
}

UnpackedFloat operator+(UnpackedFloat a, UnpackedFloat b) {
  if (a.is_zero()) return b;
  if (b.is_zero()) return a;
  if (std::pair(a.exponent, a.mantissa) < std::pair(b.exponent, b.mantissa)) std::swap(a, b);

  const std::int64_t shift = a.exponent - b.exponent;
  if (shift >= kMantissaBits) return a;
  const std::uint64_t smaller = b.mantissa >> shift;
  if (a.negative != b.negative) return Normalized(a.negative, a.exponent, a.mantissa - smaller);

  const std::uint64_t sum = a.mantissa + smaller;
  const bool carried = sum < smaller;
  if (carried) return {a.negative, a.exponent + 1, kTopBit | sum >> 1};
  return {a.negative, a.exponent, sum};
}

UnpackedFloat operator*(const UnpackedFloat& a, const UnpackedFloat& b) {
  const auto upper_half = static_cast<std::uint64_t>(DoubleMantissa{a.mantissa} * b.mantissa >> kMantissaBits);
  return Normalized(a.negative != b.negative, a.exponent + b.exponent + 1, upper_half);
}

UnpackedFloat operator/(UnpackedFloat a, const UnpackedFloat& b) {
  // The dividend must be the smaller mantissa. Only the top 16 bits decide whether it loses its last bit for that,
  // and stored values depend on the choice.
  constexpr int kBelowTopLimb = kMantissaBits - 16;
  if (a.mantissa >> kBelowTopLimb >= b.mantissa >> kBelowTopLimb) {
    a.mantissa >>= 1;
    ++a.exponent;
  }
  const auto quotient = static_cast<std::uint64_t>((DoubleMantissa{a.mantissa} << kMantissaBits) / b.mantissa);
  return Normalized(a.negative != b.negative, a.exponent - b.exponent - 1, quotient);
}

int QFLOAT_compare(const Qfloat& a, const Qfloat& b) {
  const auto rank = [](std::uint64_t bits) { return (bits & kTopBit) != 0 ? ~bits : bits | kTopBit; };
  const std::uint64_t rank_a = rank(LoadBits(a));
  const std::uint64_t rank_b = rank(LoadBits(b));
  if (rank_a == rank_b) return 0;
  return rank_a < rank_b ? -1 : 1;
}

Qfloat QFLOAT_add(const Qfloat& a, const Qfloat& b) {
  return IsSpecial(a) || IsSpecial(b) ? kSpecial : Pack(Unpack(a) + Unpack(b));
}

Qfloat QFLOAT_sub(const Qfloat& a, const Qfloat& b) { return QFLOAT_add(a, QFLOAT_negate(b)); }

Qfloat QFLOAT_mul(const Qfloat& a, const Qfloat& b) {
  return IsSpecial(a) || IsSpecial(b) ? kSpecial : Pack(Unpack(a) * Unpack(b));
}

Qfloat QFLOAT_div(const Qfloat& a, const Qfloat& b) {
  return IsSpecial(a) || IsSpecial(b) || Unpack(b).is_zero() ? kSpecial : Pack(Unpack(a) / Unpack(b));
}

Qfloat QFLOAT_negate(const Qfloat& a) { return IsSpecial(a) ? a : Pack(-Unpack(a)); }

Qfloat QFLOAT_from_int(std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  return Pack(value < 0 ? -FromUnsigned(0U - bits) : FromUnsigned(bits));
}

StatusCode QFLOAT_to_int(const Qfloat& a, std::int32_t* out) {
  constexpr int kIntBits = 32;
  *out = 0;
  if (BiasedExponent(LoadBits(a)) >= kBias + kIntBits) return kFailed;
  const UnpackedFloat value = Unpack(a);
  *out = static_cast<std::int32_t>(value.negative ? 0U - WholePart(value) : WholePart(value));
  return kOk;
}

}  // namespace zum

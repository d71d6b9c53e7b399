// The form in which floats are computed on. Only this folder includes it.
#pragma once

#include <cstdint>

#include "core/numbers/qfloat.h"

namespace zum {

/// The number mantissa / 2^63 * 2^exponent. The mantissa has its top bit set, or is 0 for zero. Every operation drops
/// the bits that do not fit. The exponent is wide enough never to overflow, so only `Pack` has a range to mind.
struct UnpackedFloat {
  bool negative = false;
  std::int64_t exponent = 0;
  std::uint64_t mantissa = 0;

  bool is_zero() const { return mantissa == 0; }
};

bool IsSpecial(const Qfloat& value);
/// Not for the special value. Either zero gives plus zero.
UnpackedFloat Unpack(const Qfloat& value);
/// Gives the special value for what is too large, and zero for what is too small.
Qfloat Pack(const UnpackedFloat& value);

UnpackedFloat FromUnsigned(std::uint32_t value);
/// The whole part of a magnitude below 2^32.
std::uint32_t WholePart(const UnpackedFloat& value);

UnpackedFloat operator-(UnpackedFloat a);
UnpackedFloat operator+(UnpackedFloat a, UnpackedFloat b);
UnpackedFloat operator*(const UnpackedFloat& a, const UnpackedFloat& b);
/// `b` is not zero.
UnpackedFloat operator/(UnpackedFloat a, const UnpackedFloat& b);

}  // namespace zum

#pragma once

#include <type_traits>

namespace zum {

/// A set of the bits that `Enum` names, as wide as the enum's underlying type.
template <typename Enum>
class Flags {
 public:
  using Bits = std::underlying_type_t<Enum>;

  constexpr Flags() = default;
  constexpr Flags(Enum flag) : bits_(static_cast<Bits>(flag)) {}
  static constexpr Flags from_bits(Bits bits) { return Flags(static_cast<Enum>(bits)); }

  constexpr Bits bits() const { return bits_; }
  constexpr bool empty() const { return bits_ == 0; }
  /// Whether at least one of `flags` is set.
  constexpr bool has(Flags flags) const { return (bits_ & flags.bits_) != 0; }
  constexpr bool has_all(Flags flags) const { return (bits_ & flags.bits_) == flags.bits_; }
  constexpr Flags without(Flags flags) const { return from_bits(static_cast<Bits>(bits_ & ~flags.bits_)); }

  constexpr void set(Flags flags, bool on = true) { *this = on ? *this | flags : without(flags); }
  constexpr void clear(Flags flags) { set(flags, false); }

  friend constexpr Flags operator|(Flags a, Flags b) { return from_bits(static_cast<Bits>(a.bits_ | b.bits_)); }
  friend constexpr Flags operator&(Flags a, Flags b) { return from_bits(static_cast<Bits>(a.bits_ & b.bits_)); }
  friend constexpr bool operator==(Flags a, Flags b) = default;

 private:
  Bits bits_ = 0;
};

/// The number behind an enumerator.
template <typename Enum>
constexpr std::underlying_type_t<Enum> ToNumber(Enum value) {
  return static_cast<std::underlying_type_t<Enum>>(value);
}

}  // namespace zum

/// Names the set of `Enum`'s bits, and lets `|` make one of two enumerators.
#define ZUM_FLAG_SET(Name, Enum)   \
  using Name = ::zum::Flags<Enum>; \
  constexpr Name operator|(Enum a, Enum b) { return Name(a) | Name(b); }

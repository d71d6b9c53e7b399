// How the two list formats frame a document, for the codecs and for a merge that joins lists as their bytes. In the
// positional format a document is its number (u16), its body and FF, with an FE before the FF where the number after
// it would straddle a boundary of 64 KB, and a list ends with FF FF. In the word-count format a number is written in
// groups of 7 bits, lowest first, each but the last with its high bit set, and never in more than four bytes; a
// document is its number less that of the one before, its body and 0, and a list has no end of its own.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zum {

inline constexpr std::uint8_t kFwParagraphStep = 0xFE;
inline constexpr std::uint8_t kFwDocumentEnd = 0xFF;
inline constexpr std::size_t kFwNumberBytes = 2;
inline constexpr std::size_t kFwSegmentBytes = 0x10000;

inline constexpr int kFwGroupBits = 7;
inline constexpr int kFwLastGroupShift = 3 * kFwGroupBits;
inline constexpr std::uint32_t kFwMore = 0x80;

/// Writes `value` as the word-count format writes a number, and returns the end of what it wrote.
inline std::uint8_t* FwPutCountedNumber(std::uint8_t* out, std::uint32_t value) {
  for (int shift = 0; shift < kFwLastGroupShift && value >= kFwMore; shift += kFwGroupBits) {
    *out++ = static_cast<std::uint8_t>(value | kFwMore);
    value >>= kFwGroupBits;
  }
  *out++ = static_cast<std::uint8_t>(value);
  return out;
}

}  // namespace zum

/*
 * Scores a word's share of a document in integer arithmetic, multiplying two table entries in
 * place of computing a power on each call.
 */
#include "engine/postings/count_score.h"

#include <array>
#include <cmath>

namespace zum {
namespace {

constexpr std::uint32_t kTopScore = 100;
constexpr int kFractionBits = 16;
constexpr std::uint32_t kTableSize = 256;
using DecayTable = std::array<std::uint16_t, kTableSize>;

/// 2 to the power of -300 i / `unit`, with 15 binary places.
DecayTable MakeDecayTable(double unit) {
  constexpr double kOne = 32768;
  constexpr double kHalvings = 300;
  DecayTable table{};
  for (std::uint32_t i = 0; i < kTableSize; ++i) {
    table[i] = static_cast<std::uint16_t>(kOne * std::exp2(-kHalvings * i / unit));
  }
  return table;
}

const DecayTable COUNT_HI = MakeDecayTable(kTableSize);
const DecayTable COUNT_LO = MakeDecayTable(kTableSize * kTableSize);

}  // namespace

// About 100 - 25 * 2^(-300 * occurrences / length).
std::uint8_t EvUtlCountScore(std::uint32_t occurrences, std::uint16_t length) {
  if (occurrences == 0) return 0;
  // Also catches a length of 0 before the division, and keeps `share` below 65,536, within both
  // tables.
  if (occurrences >= length) return kTopScore;
  const std::uint32_t share = (occurrences << kFractionBits) / length;
  // For 1 word in 100, `share` is 655, split into 2 and 143; `decay` is about 2050 and the score
  // 97.
  const std::uint32_t decay =
      std::uint32_t{COUNT_HI[share / kTableSize]} * COUNT_LO[share % kTableSize] >> kFractionBits;
  return static_cast<std::uint8_t>(kTopScore - (decay * kTopScore >> kFractionBits));
}

}  // namespace zum

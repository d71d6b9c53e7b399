#include "engine/scoring/scores.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/base/bytes.h"
#include "engine/scoring/proximity.h"

namespace zum {
namespace {

constexpr double kOne = 32768;

/// 2^(-x * halvings / 65536) for a 16-bit x, with 16384 as 1: the product of a factor for each byte of x.
class Decay {
 public:
  template <typename Rounding>
  Decay(double halvings, Rounding round) {
    for (std::size_t i = 0; i < kSteps; ++i) {
      const double exponent = -halvings * static_cast<double>(i) / kSteps;
      high_[i] = static_cast<std::uint16_t>(round(kOne * std::exp2(exponent)));
      low_[i] = static_cast<std::uint16_t>(round(kOne * std::exp2(exponent / kSteps)));
    }
  }

  std::uint32_t at(std::uint64_t x) const { return (std::uint32_t{high_[x / kSteps]} * low_[x % kSteps]) >> 16; }

 private:
  static constexpr std::size_t kSteps = 256;

  std::array<std::uint16_t, kSteps> high_{};
  std::array<std::uint16_t, kSteps> low_{};
};

std::uint32_t SpanInWords(std::uint32_t packed) {
  if (const std::uint32_t paragraphs = packed >> 16; paragraphs != 0) return paragraphs * kParagraphUnit.words;
  if (const std::uint32_t sentences = packed >> 8; sentences != 0) return sentences * kSentenceUnit.words;
  return packed;
}

}  // namespace

Score EvUtlCountScore(std::uint64_t occurrences, std::uint16_t words) {
  constexpr double kHalvings = 300;
  static const Decay kDecay(kHalvings, [](double factor) { return std::floor(factor); });

  if (occurrences == 0) return 0;
  if (occurrences >= words) return kMaxScore;
  const std::uint32_t share = static_cast<std::uint32_t>(occurrences << 16) / words;
  return static_cast<Score>(kMaxScore - ((kDecay.at(share) * kMaxScore) >> 16));
}

Score EvNearScore(std::uint32_t span, std::size_t operands, bool word_numbers) {
  constexpr double kHalvings = 20;
  constexpr std::uint64_t kStepsPerWord = 32;
  constexpr std::uint64_t kTooFar = 1024;
  static const Decay kDecay(kHalvings, [](double factor) { return std::round(factor); });

  const std::uint64_t words = word_numbers ? span : SpanInWords(span);
  if (operands <= 1 || words < operands) return kMaxScore;
  const std::uint64_t between = words - operands + 1;
  return between >= kTooFar ? 0 : static_cast<Score>((kDecay.at(between * kStepsPerWord) * kMaxScore) >> 14);
}

std::size_t EvVectorConvert(const std::uint8_t* source, std::uint8_t* destination, std::size_t count,
                            VectorConversion direction) {
  std::size_t hits = 0;
  if (direction == VectorConversion::kBitsToScores) {
    for (std::size_t document = count; document-- > 0;) {
      const bool hit = BitTest(source, document);
      destination[document] = hit ? kMaxScore : 0;
      hits += hit ? 1 : 0;
    }
    return hits;
  }
  for (std::size_t first = 0; first < count; first += 8) {
    std::uint8_t bits = 0;
    for (std::size_t document = first; document < std::min(count, first + 8); ++document) {
      if (source[document] == 0) continue;
      BitSet(&bits, document - first);
      ++hits;
    }
    destination[first / 8] = bits;
  }
  return hits;
}

}  // namespace zum

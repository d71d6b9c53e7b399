#include "engine/scoring/scores.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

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

// Scores and bits are looked at eight at a time where a word holds them in order.
constexpr std::uint64_t kOnes = 0x0101010101010101;
constexpr std::uint64_t kLowBits = 0x7F7F7F7F7F7F7F7F;
constexpr std::uint64_t kHighBits = 0x8080808080808080;
/// Gathers the lowest bit of each byte, byte i's into bit 56 + i.
constexpr std::uint64_t kGatherBytes = 0x0102040810204080;

/// Byte i holds bit i alone.
constexpr std::uint64_t kSpreadBits = 0x8040201008040201;

constexpr bool ByteWords() { return std::endian::native == std::endian::little; }

std::uint64_t LoadWord(const std::uint8_t* bytes) {
  std::uint64_t word = 0;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

void StoreWord(std::uint8_t* bytes, std::uint64_t word) { std::memcpy(bytes, &word, sizeof word); }

/// The sum of the bytes of a word whose bytes are 0 or 1.
constexpr std::size_t CountBytes(std::uint64_t ones) { return static_cast<std::size_t>((ones * kOnes) >> 56); }

/// The high bit of each byte that is not 0.
constexpr std::uint64_t NonZeroBytes(std::uint64_t word) { return (((word & kLowBits) + kLowBits) | word) & kHighBits; }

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
  const std::size_t whole = ByteWords() ? count / 8 * 8 : 0;
  if (direction == VectorConversion::kBitsToScores) {
    // From the end, so that the scores written never overtake the bits still to be read.
    for (std::size_t document = count; document-- > whole;) {
      const bool hit = BitTest(source, document);
      destination[document] = hit ? kMaxScore : 0;
      hits += hit ? 1 : 0;
    }
    for (std::size_t first = whole; first > 0;) {
      first -= 8;
      // Byte i of the word keeps bit i of the eight, and so comes to 1 or 0.
      const std::uint64_t hit = NonZeroBytes(source[first / 8] * kOnes & kSpreadBits) >> 7;
      StoreWord(destination + first, hit * kMaxScore);
      hits += CountBytes(hit);
    }
    return hits;
  }
  for (std::size_t first = 0; first < whole; first += 8) {
    const std::uint64_t hit = NonZeroBytes(LoadWord(source + first)) >> 7;
    destination[first / 8] = static_cast<std::uint8_t>((hit * kGatherBytes) >> 56);
    hits += CountBytes(hit);
  }
  for (std::size_t first = whole; first < count; first += 8) {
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

void EvClampScores(std::span<Score> scores) {
  std::size_t first = 0;
  if (ByteWords()) {
    // A byte above the full score has its high bit set, or comes to it when 127 - kMaxScore is added to its low bits.
    constexpr std::uint64_t kToHighBit = (kLowBits - kMaxScore * kOnes) & kLowBits;
    for (; first + 8 <= scores.size(); first += 8) {
      const std::uint64_t word = LoadWord(scores.data() + first);
      if (((((word & kLowBits) + kToHighBit) | word) & kHighBits) == 0) continue;
      for (std::size_t i = first; i < first + 8; ++i) {
        scores[i] = std::min(scores[i], kMaxScore);
      }
    }
  }
  for (; first < scores.size(); ++first) {
    scores[first] = std::min(scores[first], kMaxScore);
  }
}

void EvKeepRestricted(std::span<Score> scores, const std::uint8_t* restriction) {
  const std::size_t whole = scores.size() / 8;
  for (std::size_t byte = 0; byte < whole; ++byte) {
    const std::uint8_t bits = restriction[byte];
    if (bits == 0xFF) continue;
    for (std::size_t i = 0; i < 8; ++i) {
      if ((bits >> i & 1) == 0) scores[byte * 8 + i] = 0;
    }
  }
  for (std::size_t document = whole * 8; document < scores.size(); ++document) {
    if (!BitTest(restriction, document)) scores[document] = 0;
  }
}

}  // namespace zum

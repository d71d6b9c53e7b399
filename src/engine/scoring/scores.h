// How occurrences and distances become scores from 0 to 100.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zum {

using Score = std::uint8_t;

inline constexpr Score kMaxScore = 100;

/// About 100 - 25 * 2^(-300 * occurrences / words): from 76 up, and 0 for no occurrence.
Score EvUtlCountScore(std::uint64_t occurrences, std::uint16_t words);

/// The probabilistic Or of two count scores, which is one again.
constexpr Score EvScoreOr(Score a, Score b) {
  constexpr int kCountScoreRange = 25;
  return static_cast<Score>(kMaxScore - (kMaxScore - a) * (kMaxScore - b) / kCountScoreRange);
}

/// 100 for adjacent operands, halved by every 102.4 words between them. `span` is the difference of the outer two
/// positions; unless those are word numbers, a paragraph counts as 100 words and a sentence as 15.
Score EvNearScore(std::uint32_t span, std::size_t operands, bool word_numbers);

enum class VectorConversion : bool { kBitsToScores, kScoresToBits };

/// Converts the first `count` documents, in place if need be; a set bit is the full score. Returns how many are hits.
std::size_t EvVectorConvert(const std::uint8_t* source, std::uint8_t* destination, std::size_t count,
                            VectorConversion direction);

/// Lowers every score above the full one to it.
void EvClampScores(std::span<Score> scores);

/// Sets the score of each document whose bit in `restriction` is clear to 0.
void EvKeepRestricted(std::span<Score> scores, const std::uint8_t* restriction);

}  // namespace zum

// The score that a document earns by how often a word occurs in it.
#pragma once

#include <cstdint>

namespace zum {

/// 0 without occurrences, else from 76 for a tiny share of the document's `length` up to 100.
std::uint8_t EvUtlCountScore(std::uint32_t occurrences, std::uint16_t length);

/// The probabilistic OR of two count scores, on their scale from 75 to 100.
constexpr std::uint8_t EvScoreOr(std::uint8_t a, std::uint8_t b) {
  constexpr int kTop = 100;
  constexpr int kScale = 25;
  return static_cast<std::uint8_t>(kTop - (kTop - a) * (kTop - b) / kScale);
}

}  // namespace zum

#pragma once

// The weights of links: percentages, their texts, and the scores in which 0x8000 is 1.

#include <cstdint>
#include <string>
#include <string_view>

namespace zum {

struct GlobalState;

inline constexpr std::uint8_t kFullWeight = 100;
inline constexpr std::uint8_t kNoWeight = 127;
/// Of a link under Accrue that has no weight.
inline constexpr std::uint8_t kAccrueWeight = 50;
inline constexpr int kMalformedWeight = -1;

/// The parts of `TopicAttr::kWeight`.
inline constexpr std::uint8_t kWeightMask = 0x7F;
inline constexpr std::uint8_t kNegateBit = 0x80;

struct LinkWeight {
  friend bool operator==(LinkWeight, LinkWeight) = default;

  bool negate = false;
  std::uint8_t weight = kNoWeight;
  std::uint8_t second = 0;  ///< 0 is none.
};

/// `kNoWeight` counts as the full weight.
std::uint16_t TopWeightToQ15(std::uint8_t weight);
std::uint8_t TopQ15ToWeight(std::uint16_t score);

/// Reads ".5", "0,50", "1.0" or "50" as 0 to 100; anything else is `kMalformedWeight`.
int TopWeightParse(const GlobalState* gsv, std::string_view text);
/// The same, but a malformed text is the full weight.
std::uint8_t TopWeightFromStr(const GlobalState* gsv, std::string_view text);
inline std::uint16_t TopWeightStrToQ15(const GlobalState* gsv, std::string_view text) {
  return TopWeightToQ15(TopWeightFromStr(gsv, text));
}

/// Such as "0.50", with the language's decimal character.
std::string TopWeightStr(const GlobalState* gsv, std::uint8_t weight);
inline std::string TopQ15Str(const GlobalState* gsv, std::uint16_t score) {
  return TopWeightStr(gsv, TopQ15ToWeight(score));
}

}  // namespace zum

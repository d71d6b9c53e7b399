/*
 * Converts link weights between whole percentages, scores in which 0x8000 is 1, and texts.
 * TopWeightParse sends a text with a point or comma, or a lone 0 or 1, to ParseFraction and the
 * rest to ParsePercent. Stored weights are masked and capped by Percent before use, which keeps
 * the table lookups in range.
 */
#include "topic/model/weights.h"

#include <algorithm>
#include <array>

#include "core/base/characters.h"
#include "core/strings/strings.h"

namespace zum {

namespace {

constexpr std::array<std::uint16_t, 10> kTens = {0, 3277, 6554, 9830, 13107, 16384, 19661, 22938, 26214, 29491};
// Rounded shares of 0x8000: 1 percent is 327.68, so 328. For 57 percent, 16384 and 2294 add up to
// 18678.
constexpr std::array<std::uint16_t, 10> kUnits = {0, 328, 655, 983, 1311, 1638, 1966, 2294, 2621, 2949};
constexpr std::uint16_t kFullScore = 0x8000;
constexpr int kScorePerPercent = 327;

constexpr std::size_t kMaxDecimals = 2;
constexpr std::size_t kMaxPercentLength = 3;

// Drops the negate bit, so 0xB2 is 50; `kNoWeight`, 127, is capped to 100.
std::uint8_t Percent(std::uint8_t weight) { return std::min<std::uint8_t>(weight & kWeightMask, kFullWeight); }

bool AllDigits(const GlobalState* gsv, std::string_view text) {
  return std::all_of(text.begin(), text.end(), [gsv](char c) { return IsDigit(gsv, c); });
}

int ParseFraction(const GlobalState* gsv, std::string_view whole, std::string_view decimals) {
  if (decimals.size() > kMaxDecimals || !AllDigits(gsv, decimals)) return kMalformedWeight;
  // A single decimal counts tenths: ".5" is 50, but ".05" is 5.
  const int hundredths = STR_atoi(decimals) * (decimals.size() == 1 ? 10 : 1);
  if (whole == "0" || (whole.empty() && !decimals.empty())) return hundredths;
  return whole == "1" && hundredths == 0 ? kFullWeight : kMalformedWeight;
}

int ParsePercent(const GlobalState* gsv, std::string_view text) {
  if (text.size() > kMaxPercentLength) return kMalformedWeight;
  // The length was checked with the blanks still there, so "  5" passes and "  50" does not. For
  // blanks alone the search gives npos, hence the min.
  text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
  const int percent = AllDigits(gsv, text) ? STR_atoi(text) : 0;
  return percent >= 1 && percent <= kFullWeight ? percent : kMalformedWeight;
}

}  // namespace

std::uint16_t TopWeightToQ15(std::uint8_t weight) {
  const std::size_t percent = Percent(weight);
  return percent == kFullWeight ? kFullScore : static_cast<std::uint16_t>(kTens[percent / 10] + kUnits[percent % 10]);
}

std::uint8_t TopQ15ToWeight(std::uint16_t score) {
  // The divisor lies just below 327.68, so a converted percentage survives the way back: 18678
  // gives 57 again. Scores above 0x8000 end at 100.
  return static_cast<std::uint8_t>(std::min<int>(score / kScorePerPercent, kFullWeight));
}

int TopWeightParse(const GlobalState* gsv, std::string_view text) {
  if (const std::size_t point = text.find_first_of(".,"); point != std::string_view::npos) {
    return ParseFraction(gsv, text.substr(0, point), text.substr(point + 1));
  }
  // A bare "1" is the full weight, whereas "01" is 1 percent.
  return text == "0" || text == "1" ? ParseFraction(gsv, text, "") : ParsePercent(gsv, text);
}

std::uint8_t TopWeightFromStr(const GlobalState* gsv, std::string_view text) {
  const int weight = TopWeightParse(gsv, text);
  return weight == kMalformedWeight ? kFullWeight : static_cast<std::uint8_t>(weight);
}

std::string TopWeightStr(const GlobalState* gsv, std::uint8_t weight) {
  const int percent = Percent(weight);
  const auto digit = [](int value) { return static_cast<char>('0' + value % 10); };
  return {digit(percent / 100), DecimalCharacter(gsv), digit(percent / 10), digit(percent)};
}

}  // namespace zum

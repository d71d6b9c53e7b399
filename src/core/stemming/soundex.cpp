/*
 * Packs a word into a 16-bit key, the first letter above three digits of 4 bits each, and unpacks
 * such a key into text. Robert has the sounds 6, 0, 1, 0, 6 and 3, so its key prints as R-163.
 */
#include "core/stemming/soundex.h"

#include <cstdio>
#include <string_view>

#include "core/base/characters.h"

namespace zum {
namespace {

constexpr int kDigitBits = 4;
constexpr int kLetterShift = 3 * kDigitBits;

/// 0 for a character that is not heard.
std::uint32_t SoundOf(const GlobalState* gsv, char upper) {
  //                                    ABCDEFGHIJKLMNOPQRSTUVWXYZ
  constexpr std::string_view kSounds = "01230120022455012623010202";
  constexpr std::uint32_t kSoundOfDigits = 7;
  if (upper >= 'A' && upper <= 'Z') return static_cast<std::uint32_t>(kSounds[upper - 'A'] - '0');
  return IsDigit(gsv, upper) ? kSoundOfDigits : 0;
}

}  // namespace

std::uint32_t SNDX_code(GlobalState* gsv, const char* word) {
  if (*word == '\0') return 0;
  const char letter = ToUpper(gsv, *word);
  std::uint32_t key = std::uint32_t{static_cast<std::uint8_t>(letter)} << kLetterShift;
  std::uint32_t previous = SoundOf(gsv, letter);
  // `shift` falls from 12 to 0 as digits are placed. A short word leaves the remaining digits 0.
  for (int shift = kLetterShift; shift > 0 && *++word != '\0';) {
    const std::uint32_t sound = SoundOf(gsv, ToUpper(gsv, *word));
    if (sound != 0 && sound != previous) {
      shift -= kDigitBits;
      key |= sound << shift;
    }
    // Also stored when silent, so equal sounds merge only when adjacent; a vowel between them lets
    // both count.
    previous = sound;
  }
  return key;
}

const char* SNDX_print(GlobalState* gsv, std::uint32_t key) {
  auto& text = gsv->language_block->soundex_text;
  std::snprintf(text.data(), text.size(), "%c-%03X", static_cast<char>(key >> kLetterShift),
                key % (1U << kLetterShift));
  return text.data();
}

}  // namespace zum

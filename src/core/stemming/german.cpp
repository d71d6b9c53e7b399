// The German stemmer, for code page 850.
#include "core/stemming/stem_buffer.h"
#include "core/stemming/stemmers.h"

namespace zum {
namespace {

constexpr std::size_t kShortestStemmed = 4;
constexpr std::size_t kNowhere = std::string_view::npos;

constexpr char kSharpS = '\xE1';
// Parallel to `kPlainOfUmlauts`: the umlaut at an index has its plain vowel at the same index
// there.
constexpr std::string_view kUmlauts = "\x8E\x99\x9A";
constexpr std::string_view kPlainOfUmlauts = "AOU";
constexpr std::string_view kVowels = "AEIOU\x8E\x99\x9A";

// `min_length` counts the text from where the prefix starts, with the prefix included.
struct Prefix {
  std::string_view text;
  std::size_t min_length;
};

// The first entry that fits wins, so DABEI, DAHIN, DAVON and DAZU must stand before DA.
constexpr Prefix kSeparablePrefixes[] = {
    {"AB", 7},    {"AN", 7},   {"AUF", 8}, {"AUS", 8},   {"BEI", 7}, {"DABEI", 9}, {"DAHIN", 9},
    {"DAVON", 9}, {"DAZU", 8}, {"DA", 6},  {"DURCH", 9}, {"EIN", 8}, {"MIT", 8},   {"UM", 7},
};
constexpr Prefix kInflectionPrefixes[] = {{"GE", 5}, {"ZU", 5}};

enum Afterwards { kStop, kGoOn };
enum Place { kAnywhere, kOutermostOnly };

// `min_length` is measured before the cut. A rule such as SS to SS changes nothing, but its
// `kStop` keeps the later S rule from taking one S away. `kOutermostOnly` rules are tried only in
// the first round, on the ending that the word came with.
struct Suffix {
  std::string_view text;
  std::string_view replacement;
  std::size_t min_length;
  Afterwards afterwards;
  Place place = kAnywhere;
};

// clang-format off
constexpr Suffix kSuffixes[] = {
    {"END", "", 7, kGoOn}, {"ERND", "", 8, kGoOn}, {"IE", "", 6, kStop, kOutermostOnly},
    {"E", "", 4, kGoOn, kOutermostOnly}, {"UNG", "", 6, kGoOn}, {"IG", "", 5, kStop}, {"LICH", "", 7, kStop},
    {"ISCH", "", 7, kStop}, {"IK", "", 5, kStop}, {"EM", "", 6, kGoOn}, {"TINNEN", "T", 10, kStop},
    {"ERINNEN", "", 12, kStop}, {"EN", "", 6, kGoOn}, {"ERN", "", 7, kGoOn}, {"ERIN", "", 9, kStop},
    {"TIN", "T", 7, kStop}, {"ITION", "", 9, kGoOn}, {"ATION", "", 9, kGoOn}, {"IER", "", 6, kGoOn},
    {"ER", "", 6, kGoOn}, {"SS", "SS", 4, kStop}, {"ES", "", 5, kGoOn, kOutermostOnly},
    {"S", "", 5, kGoOn, kOutermostOnly}, {"TET", "T", 6, kGoOn}, {"DET", "D", 6, kGoOn}, {"IERT", "", 8, kGoOn},
    {"ERT", "", 7, kGoOn}, {"IGT", "", 7, kStop}, {"IGST", "", 7, kStop}, {"HEIT", "", 7, kStop},
    {"KEIT", "", 7, kGoOn}, {"ISMU", "", 7, kStop}, {"IZ", "", 5, kStop},
};
// clang-format on

/// The length of the first of `prefixes` that `text` begins with, else 0.
std::size_t PrefixLength(std::span<const Prefix> prefixes, std::string_view text) {
  for (const Prefix& prefix : prefixes) {
    if (text.size() >= prefix.min_length && text.starts_with(prefix.text)) return prefix.text.size();
  }
  return 0;
}

/// Takes the GE of a participle or the ZU of an infinitive out, also from behind a separable prefix.
void RemoveInflectionPrefix(StemBuffer& word) {
  if (!word.ends_with("T") && !word.ends_with("EN")) return;
  // AUFGEMACHT has AUF at the front, so GE is looked for at position 3 and AUFMACHT remains. In
  // GEMACHT the position is 0. When neither GE nor ZU fits, the length is 0 and the replacement
  // changes nothing.
  const std::size_t position = PrefixLength(kSeparablePrefixes, word.text());
  word.replace(position, PrefixLength(kInflectionPrefixes, word.text().substr(position)), "");
}

const Suffix* FindSuffix(const StemBuffer& word, bool outermost) {
  for (const Suffix& suffix : kSuffixes) {
    if (word.length() >= suffix.min_length && word.ends_with(suffix.text) && (outermost || suffix.place == kAnywhere)) {
      return &suffix;
    }
  }
  return nullptr;
}

void RemoveSuffixes(StemBuffer& word) {
  // Spelt out first so that the SS rule can match and end the removal with both letters kept.
  if (word.last() == kSharpS) word.replace_end(1, "SS");
  // WOHNUNGEN loses EN in the first round and UNG in the second; WOHN then has 4 characters, which
  // ends the loop.
  for (bool outermost = true; word.length() > kShortestStemmed; outermost = false) {
    const Suffix* suffix = FindSuffix(word, outermost);
    if (suffix == nullptr) return;
    word.replace_end(suffix->text.size(), suffix->replacement);
    if (suffix->afterwards == kStop) return;
  }
}

/// The umlaut of the last syllable comes from inflection and is undone, in either spelling. Earlier ones are spelt out.
void NormalizeUmlauts(StemBuffer& word) {
  for (std::size_t at = word.text().find(kSharpS); at != kNowhere; at = word.text().find(kSharpS, at)) {
    word.replace(at, 1, "SS");
  }

  const std::size_t last_vowel = word.text().find_last_of(kVowels);
  if (last_vowel == kNowhere) return;
  // Steps back from the last vowel over plain A, I, O and U to the character that may carry the
  // umlaut. In HAEUS the last vowel is U at 3 and the search stops at E at 2; since A precedes it,
  // the E goes and HAUS is left. When the search ends at the first character or finds nothing, the
  // vowels stay as they are.
  std::size_t at = word.text().find_last_not_of("AIOU", last_vowel);
  if (at == kNowhere || at == 0) return;

  if (const std::size_t umlaut = kUmlauts.find(word.text()[at]); umlaut != kNowhere) {
    word.characters()[at] = kPlainOfUmlauts[umlaut];
  } else if (at >= 2 && word.text()[at] == 'E' && kPlainOfUmlauts.find(word.text()[at - 1]) != kNowhere) {
    word.replace(at, 1, "");
  }
  // Runs from right to left, so the E that is put in moves only characters already visited.
  while (at-- > 0) {
    if (const std::size_t umlaut = kUmlauts.find(word.text()[at]); umlaut != kNowhere) {
      word.characters()[at] = kPlainOfUmlauts[umlaut];
      word.replace(at + 1, 0, "E");
    }
  }
}

}  // namespace

int STEM_german(GlobalState* gsv, char* out, const char* word, std::size_t size) {
  return StemUpperCased(gsv, out, word, size, [](StemBuffer& stem) {
    // The order matters. The prefix step looks at the ending T or EN, which the suffix step may
    // remove, and the last syllable is only known once the suffixes are off: HÄUSER becomes HÄUS
    // and then HAUS.
    if (stem.length() < kShortestStemmed) return;
    RemoveInflectionPrefix(stem);
    RemoveSuffixes(stem);
    NormalizeUmlauts(stem);
  });
}

}  // namespace zum

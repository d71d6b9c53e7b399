// The Spanish stemmer, for code page 850.
#include "core/stemming/stem_buffer.h"
#include "core/stemming/stemmers.h"

namespace zum {
namespace {

// The first entry that fits wins, so a long ending stands before a shorter one inside it, as
// ISTICA does before ICA.
struct Suffix {
  std::string_view text;
  std::size_t min_length;
};

// clang-format off
constexpr Suffix kWholeSuffixes[] = {
    {"ANZA", 7}, {"EDAD", 8}, {"IDAD", 8}, {"ERIA", 8}, {"ISMO", 8}, {"ANCIA", 9}, {"ENCIA", 9}, {"ANZA", 8},
    {"ATORIA", 9}, {"ACION", 9}, {"ICION", 9}, {"ADURA", 9}, {"EDURA", 9}, {"IDURA", 9}, {"AMIENTO", 11},
    {"IMIENTO", 11}, {"ANCIA", 9}, {"ENCIA", 9}, {"ADERA", 9}, {"ANTE", 8}, {"IENTE", 9}, {"ISTA", 8}, {"ARIO", 8},
    {"ADERO", 9}, {"EDERO", 9}, {"IDERO", 9}, {"ADOR", 8}, {"EDOR", 8}, {"IDOR", 8}, {"ADURIA", 10}, {"EDURIA", 10},
    {"IDURIA", 10}, {"ERIA", 8}, {"ATORIO", 10}, {"ITORIO", 10}, {"AMEN", 8}, {"ERIO", 8}, {"AMENTA", 10},
    {"IMENTA", 10}, {"ISTICA", 10}, {"ISTA", 8}, {"ABLE", 8}, {"IBLE", 8}, {"IDA", 7}, {"AZO", 6}, {"ERA", 7},
    {"ERO", 7}, {"EZA", 6}, {"ADA", 7}, {"ADO", 7}, {"IDO", 7}, {"ICO", 7}, {"ICA", 7}, {"AJE", 7}, {"EDO", 7},
    {"EDA", 7}, {"ENA", 7}, {"URA", 7}, {"EZ", 6}, {"OR", 6}, {"AR", 6}, {"AL", 6},
};

/// Those that stand before the A or O of gender.
constexpr Suffix kGenderedSuffixes[] = {
    {"IAN", 7}, {"AN", 6}, {"ARI", 7}, {"E\245", 6}, {"ER", 6}, {"ESC", 7}, {"IN", 6}, {"OS", 6}, {"ATIV", 8},
    {"ITIV", 8}, {"TORI", 8}, {"UN", 6}, {"AD", 6}, {"ID", 6}, {"IENT", 8}, {"IZ", 6}, {"UD", 6}, {"DIZ", 7},
};
// clang-format on

/// Upper case without accents. The tilde of the N stays.
char Fold(char c) {
  // Each accented character has its folded form at the same index. Other characters outside a to z
  // pass through unchanged.
  constexpr std::string_view kAccented = "\x82\xA0\xA1\xA2\xA3\xA4";
  constexpr std::string_view kFolded = "EAIOU\xA5";
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  const std::size_t i = kAccented.find(c);
  return i != std::string_view::npos ? kFolded[i] : c;
}

// Takes off one suffix at most. `min_length` is compared with the word as it stands, the suffix
// included.
bool RemoveFirstOf(std::span<const Suffix> suffixes, StemBuffer& word) {
  for (const Suffix& suffix : suffixes) {
    if (word.length() >= suffix.min_length && word.ends_with(suffix.text)) {
      word.remove_end(suffix.text.size());
      return true;
    }
  }
  return false;
}

/// The endings of number and gender stay off even when no suffix is found.
bool RemoveSuffix(StemBuffer& word) {
  // The S goes first, since the tables list the endings without it.
  if (word.last() == 'S') word.remove_end(1);
  if (RemoveFirstOf(kWholeSuffixes, word)) return true;
  // ALEMANAS has become ALEMANA, which no whole suffix fits. The A goes, then AN from the 6
  // letters of ALEMAN, and ALEM is left. CASAS stops at CASA, because 4 letters are too few to
  // lose the vowel.
  if (word.length() <= 4 || (word.last() != 'A' && word.last() != 'O')) return false;
  word.remove_end(1);
  return RemoveFirstOf(kGenderedSuffixes, word);
}

}  // namespace

int STEM_spanish(GlobalState* /*gsv*/, char* out, const char* word, std::size_t size) {
  constexpr Suffix kAdverbSuffix[] = {{"MENTE", 8}};
  if (size == 0) return 0;
  StemBuffer stem = StemBuffer::mapped(out, size, word, Fold);
  // MENTE is tried only when the first pass finds no suffix, and what stood before it then gets a
  // pass of its own: CLARAMENTE becomes CLARA and then CLAR. The second result does not matter, as
  // the word is edited in place.
  if (!RemoveSuffix(stem) && RemoveFirstOf(kAdverbSuffix, stem)) RemoveSuffix(stem);
  return static_cast<int>(stem.length());
}

}  // namespace zum

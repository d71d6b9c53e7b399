// The English and Swedish stemmers, which follow a chain of suffix rules through a table.
#include <array>
#include <cstdint>
#include <limits>

#include "core/base/characters.h"
#include "core/stemming/stem_buffer.h"
#include "core/stemming/stemmers.h"

namespace zum {
namespace {

/// A rule that applies sends the chain to row `next`; one that does not passes to the row below it.
struct StemRule {
  std::string_view suffix;
  std::string_view replacement;
  int min_length;
  std::size_t next;
  int shortens_by;  ///< What the chain takes off its count of the length, which need not be what the word loses.
};

// Larger than the row count of either table, so the loop in `FollowChain` ends on it.
constexpr std::size_t kStop = std::numeric_limits<std::size_t>::max();
// Its empty suffix ends the chain for a word that falls through to it.
constexpr StemRule kEndOfChain = {};

// A replacement longer than its suffix gives a negative `shortens_by`: OLV to OLUT is -1, and the
// count grows with the word.
constexpr StemRule Rule(std::string_view suffix, std::string_view replacement, int min_length, std::size_t next) {
  return {suffix, replacement, min_length, next, static_cast<int>(suffix.size() - replacement.size())};
}

// The row numbers are jump targets, so a row put in or taken out means renumbering `next`
// throughout. A word that matches nothing from row 0 on ends at row 17; the rows below are reached
// only by jumps. CONNECTIONS loses S at row 6, goes on at 14, loses ION at 16 and goes on at 27,
// where nothing more fits: CONNECT. DISSOLVED loses ED at row 8 and has OLV changed at row 30,
// which gives DISSOLUT, the same stem as DISSOLUTION. Rows such as SS and PPLE put back what they
// match, to stop the chain before S or E is cut.
constexpr std::array kEnglishRules = {
    /*  0 */ Rule("ABLY", "", 8, 28),
    /*  1 */ Rule("IBLY", "", 8, kStop),
    /*  2 */ Rule("ILY", "", 7, 5),
    /*  3 */ Rule("OUS", "", 7, kStop),
    /*  4 */ Rule("IES", "Y", 7, 18),
    /*  5 */ Rule("SS", "SS", 6, kStop),
    /*  6 */ Rule("S", "", 5, 14),
    /*  7 */ Rule("IED", "Y", 7, 18),
    /*  8 */ Rule("ED", "", 6, 24),
    /*  9 */ Rule("ING", "", 7, 24),
    /* 10 */ Rule("N'T", "", 6, 14),
    /* 11 */ Rule("'RE", "", 6, kStop),
    /* 12 */ Rule("'", "", 4, kStop),
    /* 13 */ Rule("PPLE", "PPLE", 5, kStop),
    /* 14 */ Rule("E", "", 5, 24),
    /* 15 */ Rule("AL", "", 6, 16),
    /* 16 */ Rule("ION", "", 7, 27),
    /* 17 */ kEndOfChain,
    /* 18 */ Rule("ARY", "", 7, kStop),
    /* 19 */ Rule("ABILITY", "", 10, 28),
    /* 20 */ Rule("IBILITY", "", 10, kStop),
    /* 21 */ Rule("ITY", "", 7, 26),
    /* 22 */ Rule("IFY", "", 7, kStop),
    /* 23 */ kEndOfChain,
    /* 24 */ Rule("ABL", "", 7, 28),
    /* 25 */ Rule("IBL", "", 7, kStop),
    /* 26 */ Rule("IV", "", 6, 27),
    /* 27 */ Rule("AT", "", 6, 28),
    /* 28 */ Rule("IS", "", 6, kStop),
    /* 29 */ Rule("IFIC", "", 8, kStop),
    /* 30 */ Rule("OLV", "OLUT", 7, kStop),
    /* 31 */ kEndOfChain,
};

/// The usual Swedish rule.
constexpr StemRule Cut(std::string_view suffix) { return Rule(suffix, "", 8, kStop); }
/// A row that never applies, and that stored stems forbid to wake.
constexpr StemRule Dormant(std::string_view suffix) { return Rule(suffix, "", std::numeric_limits<int>::max(), kStop); }

// Jump targets in the Swedish table. The assertion after the table fails to compile when a row
// moves away from its number.
constexpr std::size_t kRowOfAl = 4;
constexpr std::size_t kRowOfAtiv = 19;
constexpr std::size_t kRowOfS = 127;
constexpr std::size_t kRowOfA = 128;

// clang-format off
constexpr std::array kSwedishRules = {
    Cut("ABEL"), Cut("AD"), Cut("AGE"), Cut("AKTIG"), Cut("AL"), Cut("ANDE"), Cut("AND"), Cut("ANS"), Cut("ANT"),
    Cut("AN"), Cut("AREN"), Cut("ARE"), Cut("ARINNA"), Dormant("ARTAD"), Rule("NINGARNA", "", 12, kStop),
    Cut("NINGAR"), Cut("BAR"), Cut("AR"), Cut("AS"), Cut("ATIV"), Cut("ATOR"), Cut("ATRIS"), Cut("ATUR"),
    Cut("AT\231R"), Cut("AT"), Cut("BETONAD"), Cut("BO"), Cut("DOM"), Cut("ELIG"), Cut("ELL"), Cut("ELSER"),
    Cut("ELSE"), Cut("ENDE"), Cut("END"), StemRule{"ENHET", "", 10, kRowOfS, 5}, Cut("ENLIG"), Cut("ENS"),
    Cut("EN\220R"), Rule("NINGEN", "", 10, kStop), StemRule{"EN", "", 8, kRowOfAl, 6}, Cut("ERAD"), Cut("ERA"),
    Cut("ERNA"), Cut("ERI"), Cut("ERSKA"), Cut("ER"), Cut("ESSA"), Cut("ESS"), Cut("ES"), Cut("ETT"), Cut("ET"),
    Cut("DE"), Cut("E"), Cut("FIL"), Cut("FOB"), Cut("FON"), Cut("FULL"), Cut("F\231R"), Cut("GRAFI"), Cut("GRAF"),
    Cut("HET"), Cut("IBEL"), Cut("ID"), Cut("IER"), Cut("IG"), Cut("IKER"), Cut("IK"), Cut("IL"), Cut("NING"),
    Cut("ING"), Cut("INNA"), Cut("IN"), Cut("ISERAD"), Cut("ISK"), Cut("ISM"), Cut("ISSA"), Cut("IST"), Cut("IS"),
    Cut("ITET"), Cut("IT"), Dormant("I\220R"), Cut("I"), Cut("LEDES"), Cut("LEK"), Cut("LIGEN"), Cut("LIG"),
    Cut("LING"), Cut("LOGI"), Cut("LOG"), Cut("LUNDA"), Cut("L\231S"), Cut("MANG"), Cut("MAN"), Cut("MENT"),
    Cut("ENT"), Cut("M\221SSIG"), Cut("NAD"), Cut("NA"), Cut("N\221R"), Cut("OID"), Cut("OM"), Cut("ON"), Cut("OS"),
    Cut("OT"), Cut("RIKTIG"), Cut("SAM"), Cut("SEL"), Cut("SEN"), Cut("SION"), Cut("SKA"), Cut("SKOP"), Cut("TION"),
    Cut("TIV"), Rule("TOR", "T", 8, kStop), Cut("TRIS"), Cut("UNG"), Cut("UR"), Cut("VART"), Cut("VIS"),
    Cut("V\221GEN"), Cut("V\221NLIG"), Cut("V\221RD"), Cut("V\221RDINNA"), Cut("YR"), Cut("\221R"), Cut("\231R"),
    Cut("\231S"), StemRule{"S", "", 8, kRowOfA, 7}, StemRule{"A", "", 8, kRowOfAtiv, 7}, Cut("N"), Cut("DE"),
};
// clang-format on
static_assert(kSwedishRules[kRowOfAl].suffix == "AL" && kSwedishRules[kRowOfAtiv].suffix == "ATIV" &&
              kSwedishRules[kRowOfS].suffix == "S" && kSwedishRules[kRowOfA].suffix == "A");

// `length` is the chain's own count and starts as the real length, but a rule may take more off it
// than the word loses. Swedish EN cuts 2 characters and counts 6: a word of 12 has 10 left while
// the count is 6, too few for a rule that asks for 8. So only words of 14 or more can lose a
// second suffix after EN.
void FollowChain(std::span<const StemRule> rules, StemBuffer& word) {
  int length = static_cast<int>(word.length());
  std::size_t row = 0;
  // The chain ends at a count of 2 or less, past the last row, or at an empty suffix. The Swedish
  // rules for EN and A jump back up the table, and it is the falling count that keeps them from
  // looping for ever.
  while (length > 2 && row < rules.size() && !rules[row].suffix.empty()) {
    const StemRule& rule = rules[row];
    if (length >= rule.min_length && word.ends_with(rule.suffix)) {
      word.replace_end(rule.suffix.size(), rule.replacement);
      length -= rule.shortens_by;
      row = rule.next;
    } else {
      ++row;
    }
  }
}

/// Exchanges the three Swedish capitals of ISO 8859-1 with other bytes. Doing it twice restores the word.
void ExchangeSwedishLetters(StemBuffer& word) {
  // Both strings hold the same six bytes, so each pair swaps: 0xC4 becomes 0xDD and 0xDD becomes
  // 0xC4. A byte missing from one of the strings would break the round trip.
  constexpr std::string_view kFrom = "\xC4\xC5\xD6\xDD\xDC\xE7";
  constexpr std::string_view kTo = "\xDD\xDC\xE7\xC4\xC5\xD6";
  for (char& c : word.characters()) {
    if (const std::size_t i = kFrom.find(c); i != std::string_view::npos) c = kTo[i];
  }
}

}  // namespace

int StemUpperCased(GlobalState* gsv, char* out, const char* word, std::size_t size, void (*stem)(StemBuffer&)) {
  // With no room even for the NUL, nothing is written and `StemBuffer` is not made, as it needs a
  // size of at least 1.
  if (size == 0) return 0;
  // The copy must be in `out` before `stem` runs, and its returned length tells the buffer how
  // many characters to take over.
  StemBuffer buffer(out, size, static_cast<std::size_t>(STEM_none(gsv, out, word, size)));
  stem(buffer);
  return static_cast<int>(buffer.length());
}

int STEM_none(GlobalState* gsv, char* out, const char* word, std::size_t size) {
  return Uppercpy(gsv, out, word, size);
}

int STEM_english(GlobalState* gsv, char* out, const char* word, std::size_t size) {
  return StemUpperCased(gsv, out, word, size, [](StemBuffer& stem) { FollowChain(kEnglishRules, stem); });
}

int STEM_swedish(GlobalState* gsv, char* out, const char* word, std::size_t size) {
  return StemUpperCased(gsv, out, word, size, [](StemBuffer& stem) { FollowChain(kSwedishRules, stem); });
}

int STEM_sv8859(GlobalState* gsv, char* out, const char* word, std::size_t size) {
  // `mapped` subtracts 1 from the size, which would wrap round at 0.
  if (size == 0) return 0;
  StemBuffer stem = StemBuffer::mapped(out, size, word, [gsv](char c) { return ToUpper(gsv, c); });
  // The rules see the exchanged bytes, and the second exchange puts the letters back before the
  // stem is returned. Leaving out either call would change the stems that are stored.
  ExchangeSwedishLetters(stem);
  FollowChain(kSwedishRules, stem);
  ExchangeSwedishLetters(stem);
  return static_cast<int>(stem.length());
}

}  // namespace zum

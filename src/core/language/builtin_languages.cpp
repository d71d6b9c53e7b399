/*
 * Builds the character tables and records of the built-in languages as constants. An order string
 * lists the capitals in sorting order; MakeLetter turns each into a pair of bytes in the target
 * character set, and from these pairs MakeTables derives classes, case mappings and sort weights.
 * MakeLanguage then joins a set of tables with a stemmer and the shared string routines. Records
 * hold only pointers to the tables, so several languages can share one set.
 */
#include "core/language/builtin_languages.h"

#include <cstring>
#include <numeric>
#include <string_view>

#include "core/base/characters.h"
#include "core/stemming/soundex.h"
#include "core/stemming/stemmers.h"
#include "core/strings/collation.h"

namespace zum {
namespace {

// The tables are worked out by the compiler. Letters are written as Unicode, whose first 256 characters are ISO 8859-1.
enum class Charset { kAscii, kCodePage850, kIso8859 };

// The letters among the bytes 0x80 to 0xFF.
constexpr std::u16string_view kCodePage850Letters =
    u"ÇüéâäàåçêëèïîìÄÅ"
    u"ÉæÆôöòûùÿÖÜø.Ø.."
    u"áíóúñÑ.........."
    u".....ÁÂÀ........"
    u"......ãÃ........"
    u"ðÐÊËÈ.ÍÎÏ.....Ì."
    u"ÓßÔÒõÕ.þÞÚÛÙýÝ.."
    u"................";

// Each capital is followed by its small letter; ß and ÿ stand alone.
constexpr std::u16string_view kOrderA = u"AÁÂÀÃBCÇDEÉËÊÈFGHIÍÏÎÌJKLMNÑOÓÔÒÕPQRSßTUÚÜÛÙVWXYÝÿZÅÄÆÖØÐÞ";
constexpr std::u16string_view kOrderD = u"AÄÁÂÀÃBCÇDEÉËÊÈFGHIÍÏÎÌJKLMNÑOÖÓÔÒÕPQRSßTUÚÜÛÙVWXYÝÿZÅÆØÐÞ";
constexpr std::u16string_view kOrderN = u"AÁÂÀÃBCÇDEÉËÊÈFGHIÍÏÎÌJKLMNÑOÓÔÒÕPQRSßTUÚÜÛÙVWXYÝÿZÆØÅÄÖÐÞ";
constexpr std::u16string_view kAsciiLetters = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ";

constexpr int kUpperHalf = 0x80;

struct Letter {
  std::uint8_t capital;
  std::uint8_t small;  // The same byte for a letter that has no capital.
};

// In code page 850 a letter's byte is 0x80 plus its position in kCodePage850Letters: 'É' stands at
// 16 and gives 0x90. The dots there keep later letters in position, and each letter from 0x80 up
// that is passed here must occur in the string.
constexpr std::uint8_t Encode(Charset charset, char16_t letter) {
  if (letter < kUpperHalf || charset != Charset::kCodePage850) return ByteOf(letter);
  return ByteOf(kUpperHalf + static_cast<int>(kCodePage850Letters.find(letter)));
}

constexpr Letter MakeLetter(Charset charset, char16_t letter) {
  // The small letter is found in Unicode, 32 above the capital, before encoding, because code page
  // 850 has no fixed distance: 'É' is 0x90 but 'é' is 0x82. Without the exception, 'ß' (0xDF)
  // would be paired with 'ÿ' (0xFF).
  const bool alone = letter == u'ß' || letter == u'ÿ';
  return {Encode(charset, letter), Encode(charset, alone ? letter : letter + ('a' - 'A'))};
}

constexpr ByteTable Identity() {
  ByteTable table{};
  std::iota(table.begin(), table.end(), 0);
  return table;
}

// NUL, the blank and the signs up to '@' come first, then the letters, then all other bytes in the order of their
// codes.
constexpr ByteTable MakeSortTable(Charset charset, std::u16string_view order) {
  ByteTable weights{};
  int next = 1;
  const auto place = [&](int c) {
    // A weight of 0 means "not placed yet", so repeated calls are harmless. The 33 characters from
    // ' ' to '@' get 1 to 33, then 'A' gets 34 and 'a' 35. NUL is never placed and keeps 0, which
    // leaves the weights 1 to 255 for the other 255 bytes, with no two alike.
    if (weights[c] == 0) weights[c] = ByteOf(next++);
  };
  for (int c = ' '; c <= '@'; ++c) {
    place(c);
  }
  for (const char16_t c : order) {
    place(MakeLetter(charset, c).capital);
    place(MakeLetter(charset, c).small);
  }
  for (int c = 1; c <= 0xFF; ++c) {
    place(c);
  }
  return weights;
}

constexpr LanguageTables MakeTables(Charset charset, std::u16string_view order) {
  LanguageTables tables{.ctype = {},
                        .to_upper = Identity(),
                        .to_lower = Identity(),
                        .sort = charset == Charset::kAscii ? Identity() : MakeSortTable(charset, order)};
  for (const char c : std::string_view("\t\n\v\f\r ")) {
    tables.ctype[ByteOf(c)] = kClassSpace;
  }
  for (int c = '0'; c <= '9'; ++c) {
    tables.ctype[c] = kClassDigit;
  }
  for (const char16_t c : order) {
    const auto [capital, small] = MakeLetter(charset, c);
    tables.ctype[capital] = kClassUpper;
    // This must follow the line for capitals: 'ß' and 'ÿ' have the same byte in both roles and
    // have to end up as small letters.
    tables.ctype[small] = kClassLower;
    tables.to_upper[small] = capital;
    tables.to_lower[capital] = small;
  }
  return tables;
}

// The tables are named constants at namespace scope because the records keep their addresses; a
// temporary passed to MakeLanguage would leave dangling pointers.
constexpr LanguageTables kAsciiTables = MakeTables(Charset::kAscii, kAsciiLetters);
constexpr LanguageTables kWesternTables = MakeTables(Charset::kCodePage850, kOrderA);
constexpr LanguageTables kGermanTables = MakeTables(Charset::kCodePage850, kOrderD);
constexpr LanguageTables kNorwegianTables = MakeTables(Charset::kCodePage850, kOrderN);
constexpr LanguageTables kIso8859Tables = MakeTables(Charset::kIso8859, kOrderA);

constexpr LngRecord MakeLanguage(const char* name, const LanguageTables& tables, WordRoutine stemmer) {
  LngRecord record{.name = name,
                   .Stemcpy = stemmer,
                   .Uppercpy = STR_upcase_copy,
                   .Soundex = SNDX_code,
                   .SoundexStr = SNDX_print,
                   .length = std::strlen,
                   .copy = std::strcpy,
                   .append = std::strcat,
                   .Strcmp = STR_sort_cmp,
                   .Strncmp = STR_sort_ncmp,
                   .Stricmp = STR_sort_icmp,
                   .Strnicmp = STR_sort_nicmp};
  UseTables(&record, tables);
  return record;
}

constexpr LngRecord kLanguages[] = {
    MakeLanguage("english", kWesternTables, STEM_english), MakeLanguage("7bit", kAsciiTables, STEM_english),
    MakeLanguage("deutsch", kGermanTables, STEM_german),   MakeLanguage("svenska", kWesternTables, STEM_swedish),
    MakeLanguage("sv8859", kIso8859Tables, STEM_sv8859),   MakeLanguage("norsk", kNorwegianTables, STEM_swedish),
    MakeLanguage("espanol", kWesternTables, STEM_spanish),
};

// It stays out of kLanguages, so a search by name through BuiltinLanguages never meets its null
// name.
constexpr LngRecord kFallback = MakeLanguage(nullptr, kAsciiTables, STEM_none);

}  // namespace

std::span<const LngRecord> BuiltinLanguages() { return kLanguages; }

const LngRecord& FallbackLanguage() { return kFallback; }

}  // namespace zum

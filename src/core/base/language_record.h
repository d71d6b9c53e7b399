// What a language decides: character classes, case, collation, stems and sounds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zum {

struct CharacterMapTables;
struct DriverHandle;
struct GlobalState;
struct StemTable;

/// One value for each byte.
using ByteTable = std::array<std::uint8_t, 256>;

// The values of a `CtypeTable`.
inline constexpr std::uint8_t kClassUpper = 1;
inline constexpr std::uint8_t kClassLower = 2;
inline constexpr std::uint8_t kClassDigit = 4;
inline constexpr std::uint8_t kClassSpace = 8;

/// Who chose the character map. A choice gives way only to one of at least its level.
enum class CharmapLevel : std::uint8_t { kUnset = 0, kOptionsRecord = 1, kPreference = 2, kStartupOption = 3 };

/// Writes a form of `word` into `out`, at most `size` - 1 characters and a NUL, and returns its length.
using WordRoutine = int (*)(GlobalState* gsv, char* out, const char* word, std::size_t size);
using CompareRoutine = int (*)(GlobalState* gsv, const char* a, const char* b);
/// Compares at most `count` characters; a NUL ends the comparison earlier.
using BoundedCompareRoutine = int (*)(GlobalState* gsv, const char* a, const char* b, std::size_t count);

/// Every table has 256 entries. "core/base/characters.h" has the short way to the current language's slots.
struct LngRecord {
  const char* name = nullptr;
  const std::uint8_t* CtypeTable = nullptr;
  const std::uint8_t* ToupperTable = nullptr;
  const std::uint8_t* TolowerTable = nullptr;
  const std::uint8_t* SortTable = nullptr;  ///< Collation weights: a permutation that keeps 0 first.
  WordRoutine Stemcpy = nullptr;
  WordRoutine Uppercpy = nullptr;
  std::uint32_t (*Soundex)(GlobalState* gsv, const char* word) = nullptr;
  const char* (*SoundexStr)(GlobalState* gsv, std::uint32_t key) = nullptr;  ///< Valid until the next call.
  std::size_t (*length)(const char* text) = nullptr;
  char* (*copy)(char* out, const char* text) = nullptr;
  char* (*append)(char* out, const char* text) = nullptr;
  CompareRoutine Strcmp = nullptr;
  BoundedCompareRoutine Strncmp = nullptr;
  CompareRoutine Stricmp = nullptr;
  BoundedCompareRoutine Strnicmp = nullptr;
  const char* charmap_name = nullptr;
  const std::uint8_t* charmap_import = nullptr;  ///< External byte to internal byte.
  const std::uint8_t* charmap_export = nullptr;
  const char* stemmer_specification = nullptr;
  DriverHandle* stemmer = nullptr;
  StemTable* stem_rules = nullptr;
  CharmapLevel charmap_level = CharmapLevel::kUnset;
  char decimal = '\0';  ///< '.' once the language files have been looked for and none has set it.
};

/// The tables that a language file may replace.
struct LanguageTables {
  ByteTable ctype;
  ByteTable to_upper;
  ByteTable to_lower;
  ByteTable sort;
};

/// The memory behind the current language's slots where they do not point at constants.
struct LanguageBlock {
  std::array<char, 32> name;  ///< Of a language that is not built in.
  LanguageTables tables;
  CharacterMapTables* charmaps;       ///< Those of the installation's character-map file.
  std::array<char, 32> soundex_text;  ///< The result of `SoundexStr`.
};

}  // namespace zum

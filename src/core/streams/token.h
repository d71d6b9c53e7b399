// What a stream delivers besides characters: the token codes, and the records that their values point to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zum {

/// The items above 255. A stream passes on codes that it does not know, with their value, so the enumerators are plain
/// numbers. Where no record is named, the value is a `DstrTokenText`.
enum DstrToken : int {
  kTokenHeldBack = 256,  ///< Inside the lexer stage only: its source met an item that is no character. No value.
  kTokenLine = 257,      ///< A line without its line end.
  kTokenBlock = 258,     ///< `DstrTextBlock`
  kTokenAbandon = 299,   ///< The document is to be given up. No value.
  kTokenParagraph = 301,
  kTokenSentenceEnd = 302,
  kTokenWord = 303,
  kTokenPunctuation = 304,
  kTokenNewline = 305,
  kTokenWhite = 306,
  kTokenTab = 307,
  kTokenWordRecord = 308,  ///< `DstrWordRecord`
  kTokenMarkup = 309,
  kTokenTextRecord = 310,   ///< A record that starts with its text; when that is null, a `DstrFieldValue`.
  kTokenPlacedBlock = 313,  ///< `DstrPlacedBlock`
  kTokenPosition = 320,     ///< Where the next component of a compound document goes: `CompPosition`.
  kTokenLayout = 321,       ///< How the next component of a compound document is laid out: `CompLayout`.
  kTokenField = 340,        ///< `DstrFieldValue`
  kTokenZone = 341,         ///< `DstrZoneMark`
};

/// Whether an item of a stream is a character, not a token, the end or a failure.
constexpr bool IsCharacterItem(int item) { return item >= 0 && item < kTokenHeldBack; }

// The value records are also the four words of a gateway's stream item, so each member starts a pointer-wide word.

/// A NUL-terminated text. It is the value itself, not a record that points to it.
using DstrTokenText = const char*;

struct DstrTextBlock {
  std::size_t length;  ///< 0: no text.
  const char* text;
};

// A null pointer is the empty text.
constexpr std::string_view TextOf(DstrTokenText text) { return text != nullptr ? text : std::string_view(); }
constexpr std::string_view TextOf(const DstrTextBlock& block) {
  return {block.text, block.text != nullptr ? block.length : 0};
}

/// A text block that knows where it lies in its document.
struct DstrPlacedBlock {
  std::size_t length;
  const char* text;
  std::size_t offset;
};

struct DstrWordRecord {
  const char* text;
  std::uintptr_t qualify;
  std::uintptr_t location;
  std::uint8_t same_position;  ///< Not 0: the word shares the position of the word before it.
  std::uint8_t has_values;     ///< Not 0: `qualify` and `location` are given.
};

struct DstrFieldValue {
  const char* name;
  std::intptr_t number;  ///< The value of a numeric field, where the source knows one.
  std::size_t length;    ///< 0: the text ends at its NUL.
  const char* text;
};

constexpr std::string_view TextOf(const DstrFieldValue& field) {
  return field.length != 0 ? TextOf(DstrTextBlock{field.length, field.text}) : TextOf(field.text);
}

struct DstrZoneMark {
  static constexpr std::int16_t kBegin = 0x00;
  static constexpr std::int16_t kEnd = 0x01;
  static constexpr std::int16_t kMarked = 0x02;  ///< A mark that is carried into the zone list.

  const char* name;
  std::int16_t flags;
};

/// Room for the value of any token that a filter or a gateway makes.
union DstrTokenValue {
  DstrFieldValue field;  // The widest comes first, so that `{}` clears all four words.
  DstrTokenText text;
  DstrTextBlock block;
  DstrPlacedBlock placed_block;
  DstrWordRecord word;
  DstrZoneMark zone;
};
static_assert(sizeof(DstrTokenValue) == 4 * sizeof(void*));

/// What a stream's `value` is for `token` when its words are `words`: their address for the tokens that have a record,
/// else the first word.
inline const void* TokenValueOf(int token, const DstrTokenValue& words) {
  const bool is_record = token == kTokenBlock || token == kTokenWordRecord || token == kTokenPlacedBlock ||
                         token == kTokenField || token == kTokenZone;
  return is_record ? static_cast<const void*>(&words) : words.text;
}

}  // namespace zum

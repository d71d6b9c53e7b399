// The profile's own compact prefix syntax, whose parser builds profile nodes directly, and the export of a parsed query
// tree into it:
//
//   query   = link
//   link    = ["!"] [number] term
//   term    = "(" opname links ")" | opname "(" links ")" | "[" word relation quoted "]" | quoted mods | word ":" link
//   opname  = word {"/" (word | number)}          mods = {"/" (word | number)}
//   links   = link {"," link}                     quoted = "..." word, '...' stem, @...@ soundex, %...% wildcard
#pragma once

#include <bitset>
#include <cstdint>
#include <string>

#include "core/base/status.h"
#include "topic/model/topic.h"

struct Profile;

namespace zum {

struct Heap;
struct NtabLink;

enum PrfToken : int {
  kPrfEnd = -1,
  kPrfError = 258,
  kPrfBlank = 259,
  kPrfWord = 260,
  kPrfBraceText = 261,
  kPrfDoubleQuoted = 262,
  kPrfSingleQuoted = 263,
  kPrfAtText = 264,
  kPrfPercentText = 265,
  kPrfNumber = 266,
  kPrfRelation = 267,
  kPrfBang = 268,
  kPrfComma = 269,
  kPrfSlash = 270,
  kPrfColon = 271,
  kPrfOpen = 272,
  kPrfClose = 273,
  kPrfOpenBracket = 274,
  kPrfCloseBracket = 275,
};

inline constexpr std::size_t kPrfContextBytes = 20;

struct PrfLexer {
  Heap* heap;  ///< Token texts.
  const char* text;
  std::size_t position;
  std::int16_t tokens[256];
  std::bitset<256> word_characters;
  char context[kPrfContextBytes];
};

/// What a token carries: a text on the lexer's heap, or a number.
struct PrfTokenValue {
  char* text = nullptr;
  std::int32_t number = 0;
};

[[nodiscard]] StatusCode PrfLexCreate(Profile* profile);
void PrfLexDestroy(Profile* profile);
/// The next token of the text, or `kPrfEnd`.
int PrfLexNext(Profile* profile, PrfTokenValue* value);
/// Reports `message` (null is "Error") with the read position and the context of the error.
void PrfLexError(Profile* profile, const char* message);

/// Results of `PrfPrsParse`.
inline constexpr int kPrfParsed = 0;
inline constexpr int kPrfSyntaxError = 1;
inline constexpr int kPrfStackOverflow = 2;

/// Parses `text` into nodes of the profile; the top link on success. On failure nothing of it stays.
int PrfPrsParse(Profile* profile, const char* text, NtabLink** out);

/// Writes a query tree in the profile syntax.
[[nodiscard]] StatusCode PrfPrsExport(Profile* profile, TopicId tree, std::string* out);

}  // namespace zum

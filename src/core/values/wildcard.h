// The wildcard language of query words, file names and configuration values:
//
//   ? or !    any one character           [a-z_]  one of a set; [^a-z_] one that is not in it
//   *         any run of characters       {ab,c}  the first of the texts that fits
//   \c        the character c itself
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/base/flags.h"

namespace zum {

struct GlobalState;

enum class LetterCase { kExact, kFold };

enum class PatternKind { kMalformed = -2, kPattern = 0, kPlainText = 1 };

/// Characters that `WILD_check` is to take for mistakes.
enum class Refuse : std::uint8_t { kDashOutsideSet = 1, kCommaOutsideBraces = 2 };
ZUM_FLAG_SET(Refusals, Refuse)

PatternKind WILD_check(std::string_view pattern, Refusals refusals = {});

/// Copies the literal characters that every match begins with, cut to `size` - 1. True when the pattern is just what
/// was copied and a final '*', so that every text with that prefix matches.
bool WILD_prefix(std::string_view pattern, char* out, std::size_t size);

/// Whether all of `text`, up to a NUL in it, matches all of `pattern`. A null pattern matches everything; a text
/// without data, as opposed to an empty one, matches nothing.
bool WILD_match(GlobalState* gsv, const char* pattern, std::string_view text, LetterCase letter_case);
bool WILD_match(GlobalState* gsv, std::string_view pattern, std::string_view text, LetterCase letter_case);

/// Whether the words of `pattern`, which may hold '*' and '?', stand in a row in `text`. Only the first 32 words and
/// 132 word characters of the pattern count.
bool STR_match_words(GlobalState* gsv, std::string_view pattern, std::string_view text, LetterCase letter_case);

}  // namespace zum

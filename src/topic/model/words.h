#pragma once

// The rules for the texts of words and names, and the quotes that stand for word operators.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/values/operator.h"

namespace zum {

struct GlobalState;

constexpr bool TopIsQuoteChar(int c) { return c == '\'' || c == '"' || c == '@'; }
constexpr bool TopIsBlank(int c) { return c == ' ' || c == '\t' || c == '\n'; }
constexpr bool TopIsSpecialChar(char c) { return std::string_view("*.,#~()|&{}").find(c) != std::string_view::npos; }

/// Word, Stem or Soundex for a text that begins with that operator's quote; else `Operator::kNone`.
TopicOp TopQuoteOp(std::string_view text);

/// The quote of Word, Stem or Soundex, whatever their modifiers; else NUL.
char TopQuoteChar(TopicOp op);

/// The text in the quotes of `op`. For an operator that has none, the text without any quotes around it.
std::string TopQuote(std::string_view text, TopicOp op);

/// An operator's argument in decimal; empty for 0.
std::string TopArgStr(std::int32_t number);

/// Reads "[12]" or "12".
std::int32_t TopArgParse(std::string_view text);

/// Whether the text can be a name: it is not empty, begins with no quote and holds no white space.
bool TopTextCheck(GlobalState* gsv, std::string_view text, TopicOp op, bool report);

/// Whether the text can be a word: it is not empty and holds no white space. With `allow_quote`, a leading quote must
/// be that of `op`, have two characters after it and be closed by no other quote. A bad text is reported.
bool TopWordCheck(GlobalState* gsv, std::string_view text, TopicOp op, bool allow_quote);

}  // namespace zum

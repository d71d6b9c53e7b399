// Cuts the text of a query into tokens.
#pragma once

#include <cstdint>
#include <optional>

#include "topic/query/parse_tree.h"

namespace zum {

enum class PqToken {
  PQ_END = 0,
  PQ_LEAF = 258,  ///< Quoted words, a topic in braces, or a word that was split at its punctuation.
  PQ_WORDOP,
  PQ_FIELD,
  PQ_FIELDOP,
  PQ_THROUGH,
  PQ_WORD,
  PQ_NUMBER,  ///< A weight before its operand, or an argument after it.
  PQ_LPAREN,
  PQ_RPAREN,
  PQ_MANY,
  PQ_NOT,
  PQ_CASE,
  PQ_ERROR,  ///< Has been reported.
  PQ_COMMA,
  PQ_COMPLEMENT,
  PQ_YESNO,
  PQ_OR,
  PQ_ACCRUE,
  PQ_ANY,
  PQ_SUM,
  PQ_PRODUCT,
  PQ_AND,
  PQ_ALL,
  PQ_IN = 282,
  PQ_NEAR,
  PQ_PARAGRAPH,
  PQ_SENTENCE,
  PQ_PHRASE,
  PQ_ORDER,
};
using enum PqToken;

struct PqTokenValue {
  TopicOp op{};
  PqNode* leaf = nullptr;
  std::int32_t argument = 0;  ///< The distance of Near.
  PqSpan span{};              ///< Of a word or number, without its brackets or backquotes; of all of an operator.
};

/// The byte after this one is an operator's number, which means the same whatever the operators are called.
inline constexpr char kOperatorEscape = 31;

inline constexpr TopicOp kNotEqual{Operator::kEqual, Modifier::kNot};

/// The next token of the text that `PqParseLoad` gave the parser. May throw `PqUnwind`.
PqToken PqLex(GlobalState* gsv, PqParse* parser, PqTokenValue* value);

/// None for an operator that cannot be written in a query.
std::optional<PqToken> PqOpToken(TopicOp op);

bool PqIsWordChar(const GlobalState* gsv, int c);

}  // namespace zum

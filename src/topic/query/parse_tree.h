// The parser object and the tree that it makes of a query. Bare words, adjacent words and lists with commas keep their
// pseudo operators in this tree; the topic builder replaces them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/base/status.h"
#include "core/runtime/heap_vector.h"
#include "core/values/operator.h"
#include "topic/query/parser_config.h"

namespace zum {

/// A piece of the parser's text.
struct PqSpan {
  constexpr std::size_t end() const { return std::size_t{start} + length; }

  std::uint16_t start = 0;
  std::uint16_t length = 0;
};

/// All that a `PqSpan` can address.
inline constexpr std::size_t kMaxQueryLength = UINT16_MAX;

enum class PqNodeKind : std::int32_t { kOperator = 0, kWord = 1, kField = 2 };

struct PqNode {
  PqNodeKind kind = PqNodeKind::kOperator;
  std::uint8_t weight = 0;  ///< In percent, or `kNoWeight`.
  bool negate = false;
  Modifiers marks;  ///< Case, Many and Order, where they were written before the node.
  TopicOp op;
  HeapVector<PqNode*> children;
  PqSpan span;                   ///< A leaf's word or field name, or the word that a phrase was split from.
  const char* value = nullptr;   ///< Of a field leaf.
  bool closed = false;           ///< Takes no further operands.
  std::int32_t argument = 0;     ///< The number in brackets after the node.
  std::int32_t op_argument = 0;  ///< The distance of Near.
  bool quoted = false;           ///< A word written in quotes.
};

/// It lives on its own heap, with its text and the nodes of all its runs.
struct PqParse {
  std::string_view view(PqSpan span) const { return {text + span.start, span.length}; }

  Heap* heap = nullptr;
  ParserConfig config;
  PqSpan pending_word;  ///< Read after a '<' that turned out to be a comparison.
  std::size_t position = 0;
  PqNode* result = nullptr;  ///< Of the last run, when that succeeded.
  char* text = nullptr;      ///< A copy, for the lexer rewrites what stands in backquotes.
};

[[nodiscard]] StatusCode PqParseNew(GlobalState* gsv, PqParse** out);
/// A null parser is ignored.
void PqParseFree(GlobalState* gsv, PqParse* parser);

/// Puts the lexer at the start of a copy of `text`. Without a `config` the last one stays in force.
[[nodiscard]] StatusCode PqParseLoad(GlobalState* gsv, PqParse* parser, const ParserConfig* config,
                                     std::string_view text);

/// How far the lexer has read: after a failed run, to just behind the mistake.
inline std::size_t PqParsePosition(const PqParse* parser) { return parser->position; }

/// The words of a leaf or phrase joined by `separator`, on the parser's heap; null after a report.
const char* PqPhraseText(GlobalState* gsv, PqParse* parser, const PqNode* node, std::string_view separator);
/// The text of `span`, cut to fit `buffer`. Without a buffer it goes on the parser's heap, or is null after a report.
const char* PqTokenText(GlobalState* gsv, PqParse* parser, PqSpan span, char* buffer = nullptr, std::size_t size = 0);

/// Owns a parser for the length of a scope.
class ScopedParser {
 public:
  explicit ScopedParser(GlobalState* gsv) : gsv_(gsv) {}
  ~ScopedParser() { PqParseFree(gsv_, parser_); }
  ScopedParser(const ScopedParser&) = delete;
  ScopedParser& operator=(const ScopedParser&) = delete;

  /// Once only.
  [[nodiscard]] StatusCode create() { return PqParseNew(gsv_, &parser_); }
  PqParse* get() const { return parser_; }
  PqParse* operator->() const { return parser_; }

 private:
  GlobalState* gsv_;
  PqParse* parser_ = nullptr;
};

}  // namespace zum

// The options that steer the query lexer, grammar and topic builder, and the preferences of a knowledge base.
#pragma once

#include <cstdint>

#include "core/base/status.h"
#include "core/values/operator.h"
#include "storage/config/schema.h"

namespace zum {

struct GlobalState;
struct WordLex;

/// A plain value: it borrows its texts and its stop list from whoever filled it in.
struct ParserConfig {
  TopicOp op_defleaf;           ///< Of a bare word.
  TopicOp op_defphrs;           ///< Of adjacent words.
  std::int32_t phrase_arg = 0;  ///< Its distance, when it is Near.
  TopicOp op_defcomb;           ///< Of a list with commas.
  std::int32_t comb_arg = 0;
  bool automatch = false;           ///< Bare and adjacent words are first looked up as topic names.
  bool autocreate = false;          ///< A reference to an unknown topic creates it, empty.
  bool autowild = false;            ///< A bare word with '*' or '?' is a Wildcard.
  bool autohyphen = false;          ///< A bare word with '-' is a Wildcard whose hyphens are optional.
  bool autoop = false;              ///< Operator names need no angle brackets.
  bool punct_leaf = false;          ///< A word with inner punctuation is the phrase of its pieces.
  bool accrue_weights = false;      ///< The children of Accrue weigh `PqAutoMatch` of their number.
  bool bare_boolean = false;        ///< And, Or and Not need no angle brackets.
  bool force_case = false;          ///< Word, Wildcard and field leaves get Case.
  bool force_many = false;          ///< The first proximity node on each path gets Many.
  bool force_order = false;         ///< Proximity nodes other than Any get Order.
  std::int32_t force_oparg = 0;     ///< The argument of word leaves, in place of their own.
  bool free_text = false;           ///< The text holds only words: no operators, quotes or parentheses.
  const char* deffield = nullptr;   ///< The field of comparisons that name none.
  const char* zone_list = nullptr;  ///< The query is searched in these zones, written as "(title, body)".
  WordLex* stop_list = nullptr;     ///< Bare words that are skipped.
};

enum class QueryStyle : std::int32_t { kNone = 0, kSimple = 1, kBplus = 2 };

/// The defaults of a style.
ParserConfig ParserConfigOf(QueryStyle style);

/// The preference whose block configures `TopParseBplus`.
inline constexpr const char* kBplusPreference = "_bplus_parser_cfg";

/// The preferences of a knowledge base.
CdbSchema KPrefSchema();

/// Registers them, then applies the library's own preferences again.
[[nodiscard]] StatusCode KPrefRegister(GlobalState* gsv);

/// The operator of that name; `Operator::kNone` after a report.
TopicOp KPrefOpName(GlobalState* gsv, const char* text);

enum class ConfigEntry { kHoldsBlock, kIsBlock };
/// The answer of `KPrefParserConfig` when it found no block and took the defaults of `default_style`.
inline constexpr StatusCode kStyleDefaults = 1;

/// Reads a checked configuration block, which is `entry` itself or the "qparser" within it. `entry` may be null. The
/// result lies on the root heap and owns its default field.
[[nodiscard]] StatusCode KPrefParserConfig(GlobalState* gsv, QueryStyle default_style, const CdbEntry* entry,
                                           ConfigEntry kind, ParserConfig** out);
/// A null record is ignored.
void KPrefParserConfigFree(GlobalState* gsv, const ParserConfig* config);

}  // namespace zum

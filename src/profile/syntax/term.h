// A query as a plain tree. Nothing enters a profile's network before the whole of it has been read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/status.h"
#include "core/values/operator.h"
#include "topic/model/topic.h"
#include "topic/model/weights.h"

namespace zum {

struct QueryTerm {
  bool negated() const { return negate != op.has(Modifier::kNot); }

  TopicOp op;
  std::int32_t parameter = 0;
  bool negate = false;
  std::uint8_t weight = kNoWeight;
  std::string name;  ///< Of the field or the zone.
  std::string text;  ///< The word, or the field's value.
  std::vector<QueryTerm> children;
};

/// The quote that marks a word of each operator in the profile syntax.
inline constexpr std::string_view kLeafQuotes = "\"'@%";
inline constexpr Operator kQuotedOperators[] = {Operator::kWord, Operator::kStem, Operator::kSoundex,
                                                Operator::kWildcard};

/// Reads the profile syntax, and reports the first error.
[[nodiscard]] StatusCode PrfPrsParse(GlobalState* gsv, std::string_view text, QueryTerm* out);

/// Appends the term in the profile syntax.
[[nodiscard]] StatusCode PrfPrsExport(GlobalState* gsv, const QueryTerm& term, std::string* out);

/// Reads a topic. With `expand`, assisted words and optional hyphens are replaced by what they stand for.
[[nodiscard]] StatusCode TermOfTopic(GlobalState* gsv, TopicId topic, bool expand, QueryTerm* out);

}  // namespace zum

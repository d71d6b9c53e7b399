// What queries mean, said as plainly as possible: every document is read word by word, and every combination is tried.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/base/global_state.h"
#include "core/values/operator.h"
#include "topic/model/weights.h"

namespace zum::test {

struct Span {
  std::uint32_t first = 0;
  std::uint32_t last = UINT32_MAX;
};

struct PlacedText {
  std::string text;
  Span place;
};

struct ModelDocument {
  bool word_numbers = false;
  std::vector<PlacedText> words;
  std::vector<PlacedText> zones;
  std::uint16_t length = 0;
  int price = 0;
  std::string label;
};

struct Query {
  TopicOp op;
  std::string text;  ///< A word, a field's value, or zone names with commas between them.
  std::int32_t distance = 0;
  std::vector<Query> operands;
  LinkWeight link;
};

/// From 0 to 100. The field operators that take numbers test the price, and the others the label. Proximity with Many
/// is scored exactly only for words, Any and Phrase.
int BruteForceScore(GlobalState* gsv, const Query& query, const ModelDocument& document);

}  // namespace zum::test

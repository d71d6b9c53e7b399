// What a word index holds, in a form that tests can compare and read.
#pragma once

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "support/partition_builder.h"

namespace zum::test {

struct IndexContents {
  using Lists = std::map<std::string, std::string>;

  std::vector<std::string> order;  ///< The words, by row.
  /// Such as "0:1.0.2 3:0.0.0", document:paragraph.sentence.word, or "0:5 3:1" for word counts. Aux values follow an
  /// occurrence, as in "[L:1f]".
  Lists words;
  Lists zones;  ///< Such as "0:1-4", both ends included, as plain numbers.
  /// By column: the words in its order, with a '|' before each new key.
  Lists clusters;
  std::vector<std::int32_t> lengths;
  std::uint16_t documents = 0;
};

/// Of the closed partition at `path`.
IndexContents ReadIndex(TestState& state, const std::string& path);

/// The values of the column `name` in the document table of the closed partition at `path`, joined by '|'.
std::string DocumentColumn(GlobalState* gsv, const std::string& path, const char* name);

void ExpectSameIndex(const IndexContents& actual, const IndexContents& expected);

/// Pages with sentences, paragraphs and zones, whose words have variants in case, stem and sound. Some are empty.
std::vector<TestDocument> RandomPages(std::mt19937* random, int count);

}  // namespace zum::test

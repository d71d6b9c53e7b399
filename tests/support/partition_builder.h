// Builds real partitions from texts, through the shipped styles:
//
//     PartitionBuilder builder(state, dir.path(), {.fields = "varwidth: TITLE dti"});
//     const std::string path = builder.build({"Plain text.", {"More text.", {{"TITLE", "Second"}}}});
//     PrtNew(gsv, &partition, {.path = path.c_str(), .need = PrtNeed::kEverything});
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/indexing/index_build.h"
#include "support/test_state.h"
#include "text/documents/word_positions.h"

namespace zum::test {

struct TestDocument {
  TestDocument(const char* body) : text(body) {}
  TestDocument(std::string body, std::map<std::string, std::string> values = {})
      : text(std::move(body)), fields(std::move(values)) {}

  std::string text;
  std::map<std::string, std::string> fields;  ///< By column, as `QDBF_set_text` takes them.
};

struct TestStyle {
  PositionFormat format = PositionFormat::kParagraphSentenceWord;
  std::string fields;  ///< Further lines for the documents' table, such as "fixwidth: PRICE 4 unsigned-integer".
  bool html = false;   ///< The texts go through the zone filter, so that elements such as <title> and <h1> are zones.
  bool files = true;   ///< False writes no file for a document, for a stream hook that gives its tokens.
};

/// Lays out `root`/style, `root`/parts and `root`/docs like a collection. A step that fails fails the test.
class PartitionBuilder {
 public:
  /// As the partitions name their style.
  static constexpr char kStyleBase[] = "../style/style";

  PartitionBuilder(TestState& state, std::string root, const TestStyle& style = {});

  /// The path, without an extension, of a closed partition. Partitions are numbered from 1, and so are the primary ids
  /// of their documents. A document's key is the path of its file. Of `job`, the limits and the callbacks count.
  std::string build(const std::vector<TestDocument>& documents, FwiJob job = {});

  // The two halves of `build`.
  std::string list_documents(const std::vector<TestDocument>& documents);
  [[nodiscard]] StatusCode index(const std::string& path, FwiJob job = {});

  /// Draws the next partition number.
  std::string new_path();

 private:
  TestState& state_;
  std::string root_;
  bool files_;
  int partitions_ = 0;
  std::uint32_t next_id_ = 1;
  std::map<std::string, std::uint32_t> first_ids_;
};

}  // namespace zum::test

/*
 * Builds one partition from test documents, defines fields over it and turns each search into a
 * list of scores, one per document in partition order. A test fills the partition first, since
 * every search reads it; a query tree is then wrapped in a field, and that field's name goes into
 * the request that is run.
 */
#pragma once

#include <string>
#include <vector>

#include "core/base/bytes.h"
#include "engine/doclist/kinds.h"
#include "engine/doclist/tfields.h"
#include "engine/evaluation/evaluation.h"
#include "engine/partition/partition_set.h"
#include "support/partition_builder.h"
#include "support/query_fixture.h"
#include "support/temp_dir.h"

namespace zum::test {

/// An instance with one partition, which is searched without a retrieval.
class EvaluationFixture : public QueryFixture {
 protected:
  using Scores = std::vector<int>;

  EvaluationFixture() {
    static constexpr DlstDriver kNoResults = {.kind = DlstKindId::kResultKey, .name = "ResultKey"};
    EXPECT_EQ(PrtSetLoad(gsv, {}), kOk);
    EXPECT_EQ(DlstRegisterKinds(gsv, kNoResults), kOk);
  }
  // Runs before the directory member and the base class are destroyed, so both still exist while
  // the fields, the kinds and then the partitions are let go.
  ~EvaluationFixture() override {
    DlfdTerm(gsv);
    DlstCleanup(gsv);
    PrtSetFree(gsv);
  }

  void index(const std::vector<TestDocument>& documents, const TestStyle& style = {}) {
    const std::string path = PartitionBuilder(state, dir.path(), style).build(documents);
    ASSERT_EQ(PrtNew(gsv, &partition, {.path = path.c_str(), .need = PrtNeed::kEverything}), kOk) << state.text();
    // Drops what building and opening reported, so codes taken later come from the test's own
    // steps.
    state.clear_messages();
  }

  // Null after a failure, which is recorded without ending the test, because a fatal assertion
  // cannot stand in a function that returns a value.
  TField* define(const char* name, const DlfdNewArgs& args) {
    TField* made = nullptr;
    EXPECT_EQ(DlfdNew(gsv, name, args, &made), kOk) << state.text();
    return made;
  }

  /// 0 for a document that is no candidate, and 100 for one that is when there is no query. Empty after a failure.
  Scores search(const RetPartRequest& request, std::uint16_t start = 0, std::uint16_t count = 0) {
    RetPart* part = nullptr;
    Scores scores;
    if (RetPartNew(gsv, &part, &request, partition, start, count) == kOk && RetPartSearch(gsv, part) == kOk) {
      for (std::size_t document = 0; document < part->document_count; ++document) {
        // An empty bitmap makes every document a candidate. With bits 0 and 2 set among four
        // documents and no scores, the answer is 100, 0, 100, 0.
        const bool candidate = part->candidates.empty() || BitTest(part->candidates.data(), document);
        scores.push_back(!candidate ? 0 : part->scores.empty() ? kMaxScore : part->scores[document]);
      }
    }
    EXPECT_EQ(RetPartFree(gsv, part), kOk);
    return scores;
  }

  Scores search(TopicId query, const char* restriction = nullptr) {
    const TField* scores = define("", {.tree = query, .width = VectorKind::kScore});
    if (scores == nullptr) return {};
    Scores found = search({.restriction = {restriction}, .query = {.name = scores->name(), .owned = true}});
    // The request names the field, so it is released only once the search has finished.
    DlfdRelease(gsv, scores->name());
    return found;
  }

  TempDir dir;
  Partition* partition = nullptr;
};

}  // namespace zum::test

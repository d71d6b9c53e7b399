/*
 * Runs queries through the retrieval engine over partitions built for the test. A test adds
 * partitions, parses a query and calls `search`, which prepares a retrieval with its result list,
 * runs it and reads the documents back in order. `retrieval` and `list` belong to the latest
 * `prepare`, and `run`, `position` and `visible` work on them.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "engine/doclist/access.h"
#include "engine/partition/partition_set.h"
#include "engine/retrieval/run.h"
#include "engine/services/services.h"
#include "support/partition_builder.h"
#include "support/query_fixture.h"
#include "support/temp_dir.h"
#include "topic/sets/session.h"

namespace zum::test {

/// An instance with the engine's services, and real partitions whose `DocId`s run on from 1.
class RetrievalFixture : public ::testing::Test {
 protected:
  using DocIds = std::vector<DocId>;

  explicit RetrievalFixture(const TestOptions& options = {}) : state(options) {
    EXPECT_EQ(KsvOpen(gsv, nullptr), kOk) << state.text();
    EXPECT_EQ(ServicesStart(gsv), kOk) << state.text();
  }
  // The body runs before the members are destroyed, so `gsv` is still valid here.
  ~RetrievalFixture() override { ServicesStop(gsv); }

  /// In the style that `style` has at the first call.
  Partition* add(const std::vector<TestDocument>& documents) {
    // One builder serves all calls, which keeps partition numbers and ids running on. Making it
    // late lets a test set `style` first.
    if (!builder_) builder_.emplace(state, dir.path(), style);
    const std::string path = builder_->build(documents);
    Partition* partition = nullptr;
    EXPECT_EQ(PrtNew(gsv, &partition, {.path = path.c_str(), .need = PrtNeed::kEverything}), kOk) << state.text();
    // Drops what the build reported, so that later checks see only the messages of the query.
    state.clear_messages();
    return partition;
  }

  TopicId parse(const std::string& query) {
    TopicId topic = kNoTopic;
    EXPECT_EQ(TopParseQuery(gsv, nullptr, &topic, query.c_str(), nullptr, PlainConfig()), kOk) << state.text();
    return topic;
  }

  /// Replaces `retrieval` and `list`.
  void prepare(const PretNewArgs& args) {
    release();
    ASSERT_EQ(PretNew(gsv, &retrieval, &list, args), kOk) << state.text();
  }

  void release() {
    // Both pointers are cleared as they are handed over, so a second call frees nothing twice.
    PretRelease(gsv, std::exchange(retrieval, nullptr));
    DlstFree(gsv, std::exchange(list, nullptr));
  }

  DocIds run() {
    EXPECT_EQ(RetEngAcalc(gsv, retrieval), kOk) << state.text();
    EXPECT_EQ(DlstResultFlush(gsv, list), kOk) << state.text();
    return visible();
  }

  DocIds search(const PretNewArgs& args) {
    prepare(args);
    // A failed assertion leaves only `prepare`, not this method, and `release` has set `list` to
    // null by then.
    return list != nullptr ? run() : DocIds();
  }

  /// 0 beyond the end.
  DlstEntry position(std::int32_t n) {
    DlstEntry found = 0;
    return DlstResultNth(gsv, list, list->results->RootPos(), n, &found) == kOk ? found : 0;
  }

  DocIds visible() {
    DocIds documents;
    // Positions count from 0, and the entry 0 ends the loop. The count check below catches a walk
    // that stopped early.
    for (std::int32_t n = 0; const DlstEntry entry = position(n); ++n)
      documents.push_back(DlstToDocId(gsv, list, entry));
    EXPECT_EQ(DlstInfo(gsv, list, DlstInfoType::kEntryCount), std::ssize(documents));
    return documents;
  }

  // The order matters: `gsv` is taken from `state`, and `builder_`, which refers to `state`, is
  // destroyed before it.
  TempDir dir;
  TestState state;
  GlobalState* gsv = state.gsv();
  TestStyle style;
  Retrieval* retrieval = nullptr;
  Dlst* list = nullptr;

 private:
  std::optional<PartitionBuilder> builder_;
};

}  // namespace zum::test

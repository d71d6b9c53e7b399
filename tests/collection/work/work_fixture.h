#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "collection/record/collection.h"
#include "engine/retrieval/retrieval.h"
#include "engine/retrieval/run.h"
#include "support/collection_fixture.h"
#include "support/faults.h"
#include "support/search_fixture.h"
#include "support/session_fixture.h"
#include "support/test_state.h"

namespace zum::test {

using Texts = std::vector<std::string>;

/// The keys of all hits, sorted.
inline Texts Found(ZumSession session, ZumCollection collection, const char* query) {
  const TestSearch search(session, query, [&](ZumSearchNewArgs& args) {
    args.collection_count = 1;
    args.collections = &collection;
  });
  EXPECT_EQ(search.status(), ZUM_OK);
  Texts keys = search.keys();
  std::sort(keys.begin(), keys.end());
  return keys;
}

inline std::vector<int> SizesOf(const TestCollection& collection) {
  std::vector<int> sizes;
  for (const PartitionNode& node : collection.record()->partitions)
    sizes.push_back(node.document_count);
  return sizes;
}

/// The names of the files that have the extension, at any depth, sorted.
inline Texts FilesIn(const std::string& directory, const std::string& extension) {
  Texts names;
  for (const std::filesystem::path& file : std::filesystem::recursive_directory_iterator(directory)) {
    if (file.extension() == extension) names.push_back(file.stem());
  }
  std::sort(names.begin(), names.end());
  return names;
}

using DocIds = std::set<ZumDocId>;

/// The documents to which the system topic gives a score, by way of its topic indexes where a partition has one.
inline DocIds ScoredByTopic(GlobalState* gsv, const char* name) {
  TopicId topic = kNoTopic;
  EXPECT_EQ(TopLookup(gsv, TopSetOfKind(gsv, TopicSetRole::kSystem), TopicLookup::kIdOfName, name, &topic), kOk);
  Retrieval* retrieval = nullptr;
  EXPECT_EQ(PretNew(gsv, &retrieval, nullptr, {.query = topic}), kOk);
  DocIds scored;
  if (retrieval == nullptr) return scored;
  retrieval->callback_datum = &scored;
  retrieval->callback = [](GlobalState*, void* out, Retrieval*, RetrievalEvent, const RetPart* part) -> StatusCode {
    for (std::size_t i = 0; part != nullptr && i < part->scores.size(); ++i) {
      if (part->scores[i] > 0) static_cast<DocIds*>(out)->insert(part->partition->base + i);
    }
    return kOk;
  };
  EXPECT_EQ(RetEngAcalc(gsv, retrieval), kOk);
  PretRelease(gsv, retrieval);
  return scored;
}

/// Of the documents that the `words` find, the topic's indexes score those that `query` finds.
inline void ExpectTopicAgrees(const TestSession& session, const char* topic, const char* query,
                              std::span<const char* const> words) {
  DocIds live;
  for (const char* word : words) {
    const TestSearch search(session, word);
    for (const ZumDocId id : search.documents())
      live.insert(id);
  }
  DocIds scored;
  for (const ZumDocId id : ScoredByTopic(session.gsv(), topic)) {
    if (live.count(id) > 0) scored.insert(id);
  }
  const std::vector<ZumDocId> found = TestSearch(session, query).documents();
  EXPECT_EQ(scored, DocIds(found.begin(), found.end())) << topic;
}

/// A policy whose DEFAULT mode recovers soon: no batch is thought to take long, and work and maintenance are due
/// within seconds.
inline constexpr char kQuickPolicy[] = R"($control: 1
policy:
{
  mode: DEFAULT
  {
    instances_floor: 4000000
    instances_ceiling: 4000000
    est_work_length: 0
    work_interval: 1
    maintenance_interval: 60
    housekeeping_interval: 60
    housekeeping_age: 60
    disk_free_interval: 1
    min_disk_free: 0
    general_retry_count: 3
    compress_deleted_docs: yes
  }
}
)";

/// A style with the quick policy, and with the word-count posting format when asked for. Returns its path.
inline std::string QuickStyle(const TempDir& dir, const std::string& name, bool word_counts) {
  std::map<std::string, std::string> files = {{"plc", kQuickPolicy}};
  if (word_counts) {
    std::ifstream index(std::string(InstallationPath()) + "/wordcount/style/style.did");
    files["did"].assign(std::istreambuf_iterator<char>(index), {});
  }
  return MakeStyle(dir, name, files);
}

inline ZumStatus Optimize(ZumSession session, ZumCollection collection, std::uint16_t options) {
  auto args = ZUM_RECORD_INIT(ZumAdminOptimizeArgs);
  args.collection = collection;
  args.options = options;
  return ZumAdminOptimize(session, &args);
}

/// A collection that adds and deletes, and does nothing else by itself.
class WorkTest : public SessionTest {
 protected:
  Texts found(const char* query) const { return Found(session, collection, query); }
  PolicyMode& mode() const { return *collection.record()->mode; }
  /// Makes maintenance due first.
  void optimize(std::uint16_t options) {
    clock.advance_seconds(mode().maintenance_interval + 1);
    EXPECT_EQ(Optimize(session, collection, options), ZUM_OK);
  }

  MovedClock clock;
  TestCollection collection{session, dir};
};

}  // namespace zum::test

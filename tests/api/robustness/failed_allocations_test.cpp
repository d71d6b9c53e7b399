// Whatever allocation fails during a whole run of the library, the run ends in an error that it tells, or else in the
// right answer, and the collection that it made still opens.
#include <algorithm>
#include <filesystem>

#include "support/collection_fixture.h"
#include "support/faults.h"
#include "support/search_fixture.h"
#include "support/test_state.h"

namespace zum::test {
namespace {

/// How one run went: the first step that failed, or the keys that its search found, with their hits.
struct RunOutcome {
  std::string failed_step;
  int errors = 0;  ///< Messages of level error or fatal.
  std::vector<std::string> keys;
  int hits = 0;
};

std::int16_t CountErrors(void* run, const ZumMessageArgs* message) {
  if (message->level & (ZUM_LEVEL_FATAL | ZUM_LEVEL_ERROR)) ++static_cast<RunOutcome*>(run)->errors;
  return 0;
}

int HitsIn(ZumSession session, ZumSearch search, ZumDocId document) {
  auto args = ZUM_RECORD_INIT(ZumDocStreamNewArgs);
  args.kind = ZUM_STREAM_HITS;
  args.search = search;
  args.document = document;
  ZumDocStream stream = nullptr;
  if (ZumDocStreamNew(session, &stream, &args) != ZUM_OK) return -1;
  int hits = 0;
  const auto read = ZUM_RECORD_INIT(ZumDocStreamReadArgs);
  for (bool ended = false; !ended;) {
    ZumDocStreamReadResult* piece = nullptr;
    if (ZumDocStreamRead(stream, &read, &piece) < ZUM_OK || piece == nullptr) {
      hits = -1;
      break;
    }
    for (std::uint32_t i = 0; i < piece->item_count; ++i) {
      hits += piece->items[i].type == ZUM_ITEM_HIT ? 1 : 0;
      ended = ended || piece->items[i].type == ZUM_ITEM_END;
    }
    ZumDocStreamReadFree(piece);
  }
  ZumDocStreamFree(stream);
  return hits;
}

/// Starts, creates the collection, indexes the files, searches and reads the hits.
RunOutcome CreateIndexSearchAndHighlight(const std::string& collection, const std::vector<std::string>& files) {
  RunOutcome run;
  auto start = ZUM_RECORD_INIT(ZumSessionNewArgs);
  start.installation = InstallationPath();
  start.threaded = ZUM_NO;
  start.message_callback = CountErrors;
  start.message_data = &run;
  ZumSession session = nullptr;
  if (ZumSessionNew(&session, &start) < ZUM_OK || session == nullptr) return {.failed_step = "start"};

  auto open = ZUM_RECORD_INIT(ZumCollectionOpenArgs);
  open.path = collection.c_str();
  open.create = ZUM_YES;
  open.service_mode = kPlainService;
  ZumCollection handle = nullptr;
  auto query = ZUM_RECORD_INIT(ZumSearchNewArgs);
  query.query = "kitten";
  ZumSearch search = nullptr;

  const ZumStatus opened = ZumCollectionOpen(session, &handle, &open);
  if (opened < ZUM_OK || opened == ZUM_OPENED_UNAVAILABLE) {
    run.failed_step = "open";
  } else if (SubmitItems(handle, ZUM_SUBMIT_UPDATE, files) < ZUM_OK) {
    run.failed_step = "submit";
  } else if (ZumSearchNew(session, &search, &query), search == nullptr) {
    run.failed_step = "search";
  } else {
    ZumDocId document = 0;
    std::uint8_t score = 0;
    for (std::int32_t n = 0; ZumSearchNthToDocId(search, n, &document, &score) == ZUM_OK; ++n) {
      auto map = ZUM_RECORD_INIT(ZumDocMapArgs);
      map.document = document;
      ZumDocMapResult* key = nullptr;
      const int hits = HitsIn(session, search, document);
      if (ZumDocMap(session, &map, &key) != ZUM_OK || hits < 0) {
        run.failed_step = "read";
        break;
      }
      run.keys.emplace_back(key->key);
      run.hits += hits;
      ZumDocMapFree(key);
    }
    ZumSearchFree(search);
  }
  if (ZumSessionFree(session) != ZUM_OK && run.failed_step.empty()) run.failed_step = "end";
  std::sort(run.keys.begin(), run.keys.end());
  return run;
}

TEST(FailedAllocations, EndInAToldErrorOrTheRightAnswerAndLeaveACollectionThatOpens) {
  TempDir dir;
  const std::vector<std::string> files = {dir.write("both", "A kitten met a dog. The kitten ran."),
                                          dir.write("one", "Kittens sleep."), dir.write("none", "A dog sleeps.")};
  const std::string collection = dir / "c";
  const RunOutcome right = CreateIndexSearchAndHighlight(collection, files);
  ASSERT_EQ(right.failed_step, "");
  ASSERT_EQ(right.keys, (std::vector<std::string>{files[0], files[1]}));
  ASSERT_EQ(right.hits, 3);

  int allocations = 0;
  {
    std::filesystem::remove_all(collection);
    const ScopedFault counter(kAllocations, 0);
    CreateIndexSearchAndHighlight(collection, files);
    allocations = counter.count();
  }
  // Every allocation of a short run would take too long; a stride that is prime passes through every phase.
  const int stride = std::max(1, allocations / 400) | 1;
  for (int nth = 1; nth <= allocations; nth += stride) {
    SCOPED_TRACE("failing allocation " + std::to_string(nth) + " of " + std::to_string(allocations));
    std::filesystem::remove_all(collection);
    RunOutcome run;
    {
      const ScopedFault fault(kAllocations, nth);
      run = CreateIndexSearchAndHighlight(collection, files);
    }
    // A step that failed said so by its status; a run in which none did must be right, unless it told an error.
    if (run.failed_step.empty() && run.errors == 0) {
      EXPECT_EQ(run.keys, right.keys);
      EXPECT_EQ(run.hits, right.hits);
    }

    if (!std::filesystem::exists(collection)) continue;
    TestSession session;
    auto open = ZUM_RECORD_INIT(ZumCollectionOpenArgs);
    open.path = collection.c_str();
    open.create = ZUM_YES;  // As the application opened it, so that a creation that failed is finished.
    open.service_mode = kPlainService;
    EXPECT_GE(ZumCollectionOpen(session, nullptr, &open), ZUM_OK) << session.complaints();
    TestSearch search(session, "kitten", [](ZumSearchNewArgs&) {});
    EXPECT_NE(search.get(), nullptr) << session.complaints();
    if (::testing::Test::HasFailure()) break;
  }
}

}  // namespace
}  // namespace zum::test

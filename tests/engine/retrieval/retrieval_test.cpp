/*
 * Tests a retrieval from its making to its release: which documents it finds, in which order, and
 * how it stops, fails or is freed. Six short documents in two partitions are searched with the
 * newest partition first, either directly in the calling thread or as a task that advances while
 * the test yields. Restrictions, security fields and marks narrow the search, and listeners on the
 * result list record its events. The background tests stop, wake or free the search at different
 * turns, then check that no event, hit or memory is left over.
 */
#include <functional>

#include "core/runtime/memory.h"
#include "core/tasks/task.h"
#include "engine/doclist/security.h"
#include "messages/spanning_lists.h"
#include "storage/options/preferences.h"
#include "support/faults.h"
#include "support/retrieval_fixture.h"

namespace zum::test {
namespace {

using ::testing::AnyOf;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The older partition holds documents 1 to 3 and the newer one 4 to 6. A search for "red"
// therefore gives 6, 4, 3 and 1.
class RetrievalTest : public RetrievalFixture {
 protected:
  explicit RetrievalTest(const TestOptions& options = {}) : RetrievalFixture(options) {
    add({"red apple", "green apple", "red pear"});
    newest = add({"red plum", "green pear", "red apple"});
  }

  // Needs a prepared list. A result callback is a plain function pointer without captures, so the
  // datum carries the test, and the listener is kept in a member that outlives a release of the
  // search.
  void listen(std::function<StatusCode(ResultEvent)> listener) {
    listener_ = std::move(listener);
    list->results->flush_on_add = true;
    list->results->callback_datum = this;
    list->results->callback = [](GlobalState*, void* test, Dlst*, ResultEvent event) {
      return static_cast<RetrievalTest*>(test)->listener_(event);
    };
  }

  void mark(const char* name, std::initializer_list<DocId> documents) {
    TField* field = nullptr;
    ASSERT_EQ(DlfdNew(gsv, name, {}, &field), kOk);
    for (const DocId document : documents)
      ASSERT_EQ(TDIM_set(gsv, field->values, document, 1), kOk);
  }

  Partition* newest = nullptr;

 private:
  std::function<StatusCode(ResultEvent)> listener_;
};

TEST_F(RetrievalTest, SearchesTheNewestPartitionFirstAndStopsWhenTold) {
  prepare({.query = parse("red")});
  EXPECT_EQ(DlstInfo(gsv, list, DlstInfoType::kPercentDone), 100);
  std::vector<int> percents;
  listen([&](ResultEvent) {
    percents.push_back(DlstInfo(gsv, list, DlstInfoType::kPercentDone));
    // Failing from a notice ends the search early without making it a failure. Documents 3 and 1
    // are never reached, and the second notice reads 50 because one partition of two is done.
    return kFailed;
  });
  EXPECT_THAT(run(), ElementsAre(6, 4));
  EXPECT_THAT(percents, ElementsAre(1, 50));
  EXPECT_EQ(retrieval->status, kOk);
}

TEST_F(RetrievalTest, SkipsWhatIsMarkedAndLaterSearchesOnlyWhatIsLeft) {
  prepare({});
  // Marks everything as already processed, then opens single documents again. The last argument is
  // a count, so the later call with 2 and 2 opens documents 2 and 3.
  ASSERT_EQ(PretPrcMark(gsv, retrieval->processed, 0, 0x7FFFFFFF), kOk);
  ASSERT_EQ(PretPrcUnmark(gsv, retrieval->processed, 5, 1), kOk);
  EXPECT_THAT(run(), ElementsAre(5));
  EXPECT_EQ(DlstInfo(gsv, list, DlstInfoType::kPercentDone), 100);
  ASSERT_EQ(PretPrcUnmark(gsv, retrieval->processed, 2, 2), kOk);
  EXPECT_THAT(run(), ElementsAre(5, 3, 2));
}

TEST_F(RetrievalTest, SecurityHoldsWhateverElseRestrictsTheSearch) {
  const TopicId red = parse("red");
  EXPECT_THAT(search({.restriction = red}), ElementsAre(6, 4, 3, 1));
  mark(kInstanceSecurityField, {1, 2, 3, 4, 5});
  mark("$session", {2, 3, 4, 5, 6});
  mark("$chosen", {1, 3, 5, 6});

  // Instance security applies without being asked for and takes away document 6. The next search
  // turns it off and is held by "$session" alone.
  EXPECT_THAT(search({}), ElementsAre(5, 4, 3, 2, 1));
  EXPECT_THAT(search({.no_session_security = true, .security_field = "$session"}), ElementsAre(6, 5, 4, 3, 2));
  // Red gives 1, 3, 4 and 6; instance security removes 6 and "$session" removes 1, which leaves 4
  // and 3.
  EXPECT_THAT(search({.restriction = red, .security_field = "$session"}), ElementsAre(4, 3));
  EXPECT_THAT(search({.restriction_field = "$chosen", .security_field = "$session"}), ElementsAre(5, 3));
  // Documents marked in a further field are left out: red within instance security gives 1, 3 and
  // 4, and "$chosen" takes away 1 and 3.
  EXPECT_THAT(search({.query = red, .further_fields = {"$chosen"}}), ElementsAre(4));
  EXPECT_EQ(state.text(), "");
}

TEST_F(RetrievalTest, SearchesWithinEarlierResults) {
  for (const PretNewArgs& first : {PretNewArgs{.query = parse("apple")}, PretNewArgs{.restriction = parse("apple")}}) {
    ASSERT_THAT(search(first), ElementsAre(6, 2, 1));
    // A new search would free the retrieval that the fixture holds. Taking it out keeps it alive,
    // and with it the field that the second search reads by name.
    const Retrieval* earlier = std::exchange(retrieval, nullptr);
    list = nullptr;
    const char* field = (first.query != kNoTopic ? earlier->query_field : earlier->restriction_field).data();
    EXPECT_THAT(search({.restriction_cache_only = true, .restriction_field = field, .query = parse("red")}),
                ElementsAre(6, 1));
  }
}

TEST_F(RetrievalTest, HandsHitsToACallbackWithoutAList) {
  const std::array keys = {SortKey{.flags = SortFlag::kDescending}};
  const EvalContext scope = {.mode = EvalMode::kUnstored};
  ASSERT_EQ(PretNew(gsv, &retrieval, nullptr, {.query = parse("red"), .keys = keys}, &scope), kOk);
  DocIds seen;
  retrieval->callback_datum = &seen;
  retrieval->callback = [](GlobalState*, void* datum, Retrieval*, RetrievalEvent event, const RetPart* part) {
    auto* out = static_cast<DocIds*>(datum);
    // An event other than a partition adds a 0, which is no document id here. The one at the end
    // of the expected list shows that a single such event came, after all the hits.
    if (event != RetrievalEvent::kPartition) out->push_back(0);
    for (std::size_t i = 0; part != nullptr && i < part->hits.size(); ++i)
      out->push_back(part->partition->base + part->hits[i]);
    return kOk;
  };
  EXPECT_EQ(RetEngAcalc(gsv, retrieval), kOk);
  EXPECT_THAT(seen, ElementsAre(6, 4, 3, 1, 0));
}

TEST_F(RetrievalTest, TheSettingPutsTiesInAscendingOrder) {
  EXPECT_THAT(search({.query = parse("red")}), ElementsAre(6, 4, 3, 1));
  ASSERT_EQ(PREF_store(gsv, "_retrieval", 1), kOk) << state.text();
  EXPECT_THAT(search({.query = parse("red")}), ElementsAre(1, 3, 4, 6));
  EXPECT_EQ(retrieval->ties, TieOrder::kAscending);
}

TEST_F(RetrievalTest, TheIdOfAFreedRetrievalFindsNothing) {
  prepare({});
  const RetrievalId old = retrieval->id;
  prepare({});
  EXPECT_EQ(PretFind(gsv, old), nullptr);
  EXPECT_EQ(PretFind(gsv, retrieval->id), retrieval);
  EXPECT_EQ(PretFind(gsv, list), retrieval);
}

TEST_F(RetrievalTest, TheAllocationLimitEndsTheRun) {
  prepare({});
  // Set after prepare so that the limit strikes within the run, and lifted again before the
  // messages are read.
  MEM_set_max_allocs(gsv, 1);
  EXPECT_EQ(RetEngAcalc(gsv, retrieval), kFailed);
  MEM_set_max_allocs(gsv, INT32_MAX);
  EXPECT_THAT(state.take_codes(), ElementsAre(msg::kSearchBeyondAllocationLimit));
  EXPECT_EQ(retrieval->status, kFailed);
}

TEST_F(RetrievalTest, AFailedAllocationNeverGivesAShortResultOrALeak) {
  mark("$session", {1, 2, 3, 4});
  for (const char* field : {"", "_DOCID"}) {
    const std::array keys = {SortKey{field, SortFlag::kDescending}};
    const PretNewArgs args = {
        .restriction = parse("apple or plum"), .security_field = "$session", .query = parse("red"), .keys = keys};
    // "apple or plum" gives 1, 2, 4 and 6, red leaves 1, 4 and 6, and "$session" drops 6. Both
    // sort keys put 4 before 1, so one expectation serves the two rounds.
    ASSERT_THAT(search(args), ElementsAre(4, 1));
    release();
    // Whichever allocation fails, either one of the three steps reports it or the list is
    // complete. The release runs in both cases, so that a retrieval made halfway is freed too.
    FailEachAllocation(state, [&](const ScopedFault&) {
      if (PretNew(gsv, &retrieval, &list, args) == kOk && RetEngAcalc(gsv, retrieval) == kOk &&
          DlstResultFlush(gsv, list) == kOk) {
        EXPECT_THAT(visible(), ElementsAre(4, 1)) << state.text();
      }
      release();
      state.clear_messages();
    });
  }
}

class BackgroundTest : public RetrievalTest {
 protected:
  BackgroundTest() : RetrievalTest({.threads = true}) {}

  void start(const PretNewArgs& args) {
    prepare(args);
    events.clear();
    // The listener is in place before the task starts, so no event goes unseen.
    listen([&](ResultEvent event) {
      events.push_back(event);
      return kOk;
    });
    ASSERT_EQ(RetEngStart(gsv, nullptr, retrieval), kOk);
  }

  void take_turns(int turns = 100) {
    for (int i = 0; i < turns; ++i)
      ASSERT_EQ(TaskYield(gsv, TaskPriority::kNormal), kOk);
  }

  std::vector<ResultEvent> events;
};

TEST_F(BackgroundTest, AContinuousSearchFindsNewPartitionsUntilItIsStopped) {
  using enum ResultEvent;
  start({.query = parse("plum"), .continuous = true});
  take_turns();
  EXPECT_THAT(visible(), ElementsAre(4));
  add({"blue plum"});
  PretWake(gsv, retrieval);
  take_turns();
  EXPECT_THAT(visible(), ElementsAre(7, 4));
  PretStop(gsv, retrieval);
  take_turns();
  EXPECT_EQ(retrieval->task, nullptr);
  // The first two notices stand for the two partitions, although only the newer has a plum.
  // Document 7 brings the third after the wake, and stopping adds the last kIdle.
  EXPECT_THAT(events, ElementsAre(kHitsAdded, kHitsAdded, kIdle, kHitsAdded, kIdle, kIdle));
}

TEST_F(BackgroundTest, ASearchCanBeFreedAtEveryTurn) {
  const TopicId query = parse("red and apple");
  search({.query = query});
  release();
  // Counted after one complete search and release, so that whatever a first search leaves in use
  // is not taken for a leak.
  const std::size_t blocks = state.blocks_in_use();
  for (int turns = 0; turns < 30; ++turns) {
    start({.query = query, .continuous = true});
    take_turns(turns);
    release();
    events.clear();
    take_turns(3);
    EXPECT_THAT(events, IsEmpty());
    EXPECT_LE(state.blocks_in_use(), blocks + 8) << turns;  // The threads that wait to be joined.
  }
}

TEST_F(BackgroundTest, AStopWithinAPartitionLeavesItToBeSearchedAgain) {
  std::vector<TestDocument> many;
  for (int i = 0; i < 1500; ++i)
    many.push_back(i % 3 == 0 ? "red apple" : "apple red");
  add(many);
  const TopicId query = parse("red apple");
  const PretNewArgs args = {.query = query, .cap = 1000};
  const DocIds all = search(args);
  // Every third of the 1500 new documents has the words in the order of the query, which makes
  // 500; documents 6 and 1 from the older partitions add one each.
  ASSERT_EQ(all.size(), 502U);
  for (int turns = 0; turns < 16; ++turns) {
    start(args);
    take_turns(turns);
    if (retrieval->task != nullptr) {
      ASSERT_EQ(TASK_kill(gsv, retrieval->task, 0), kOk);
    }
    take_turns();
    ASSERT_EQ(retrieval->task, nullptr);
    // A partition counts as searched only with all of its hits.
    const DocIds found = visible();
    EXPECT_THAT(found.size(), AnyOf(0U, 500U, 501U, 502U)) << turns;
    // Running the same retrieval again has to search just the partitions left over: one searched
    // twice or skipped would make the list differ from the uninterrupted one.
    EXPECT_EQ(RetEngAcalc(gsv, retrieval), kOk) << state.text();
    ASSERT_EQ(DlstResultFlush(gsv, list), kOk);
    EXPECT_EQ(visible(), all) << turns;
    state.clear_messages();
  }
}

TEST_F(BackgroundTest, ASearchCanBeFreedFromItsOwnCallback) {
  start({.query = parse("red")});
  int calls = 0;
  // The release takes the list away while it is still notifying. Both partitions hold "red", so a
  // search that went on would call a second time.
  listen([&](ResultEvent) {
    ++calls;
    release();
    return kOk;
  });
  take_turns();
  EXPECT_EQ(calls, 1);
}

TEST_F(BackgroundTest, APartitionThatIsClosedUnderTheSearchLeavesNoHits) {
  start({.query = parse("red and apple")});
  take_turns(1);
  // The search is inside the newest partition and counts as its user. Closing the partition must
  // still succeed, and document 6, which also matches, must not turn up later.
  ASSERT_EQ(newest->users, 1);
  EXPECT_EQ(PrtFree(gsv, newest), kOk);
  take_turns();
  EXPECT_THAT(visible(), ElementsAre(1));
  EXPECT_EQ(retrieval->status, kOk);
}

}  // namespace
}  // namespace zum::test

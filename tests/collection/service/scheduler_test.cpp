/*
 * Calls TrnWorkChoose on a log built in memory and checks which batch it picks, what it holds back
 * and what becomes of batches whose workers are gone. A batch counts as running while it is in the
 * log and its lock is held. The helpers keep the two apart: `run` and `choose` take locks,
 * `let_go` frees them but leaves the log as it is, and `reset` clears both. Time stands still at
 * kNow, so tests move deadlines instead of the clock.
 */
#include "collection/service/scheduler.h"

#include <string>
#include <vector>

#include "collection/queue/collection_lock.h"
#include "messages/transactions.h"
#include "support/bare_collection.h"

namespace zum::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using enum SubmitType;

// A deadline equal to this has not passed yet; one of kNow - 1 has.
constexpr DATE kNow = 3000000000;
constexpr ServiceMode kDocuments = Service::kIndex | Service::kDelete;
constexpr ServiceMode kEverything = ServiceMode::from_bits(0x73E);

struct Scheduler : BareCollectionTest {
  /// The verb of the batch that is chosen, and a '+' when work is held back. The batch's worker holds its lock, as
  /// after `StartWork`.
  std::string choose(ServiceMode service) {
    record.service_mode = service;
    log.work_time = kNow;
    // The choice is a member so that a test can inspect it after the call. It is cleared first so
    // that nothing from the last choice shows through.
    choice = {};
    EXPECT_EQ(TrnWorkChoose(gsv, collection, &log, &choice), kOk);
    if (choice.batch) take_lock(&*choice.batch);
    // A lone "+" means that there is work but all of it must wait; an empty string means that
    // nothing was chosen or held back.
    return std::string(choice.batch ? WorkVerb(choice.batch->type) : "") + (choice.held_back ? "+" : "");
  }

  /// A batch that runs as long as the test.
  void run(WorkBatch batch) {
    batch.number = ++log.highest_batch;
    // The lock must be taken before the batch is moved into the log, as the moved-from batch is no
    // longer fit to be locked or copied.
    take_lock(&batch);
    log.batches.push_back(std::move(batch));
  }

  void take_lock(WorkBatch* batch) {
    EXPECT_EQ(BatchLockTake(gsv, collection, batch), kOk);
    // Copied only after BatchLockTake, which may change the batch it is given, because `let_go`
    // hands this copy to BatchLockRelease.
    workers.push_back(*batch);
  }

  /// The workers of the running batches die.
  void let_go() {
    for (WorkBatch& batch : workers)
      BatchLockRelease(gsv, collection, &batch);
    workers.clear();
  }

  /// An empty log, and no batch at work.
  void reset() {
    // Clearing the log starts the batch numbers over, so the old locks must be gone before a new
    // batch takes the same number.
    let_go();
    log = {};
  }

  // Releases the locks while the base fixture, with its gsv and collection, still exists.
  ~Scheduler() override { reset(); }

  TransactionLog log;
  WorkChoice choice;
  std::vector<WorkBatch> workers;
};

TEST_F(Scheduler, KindsOfWorkKeepTheirOrderAndWaitForTheirRivals) {
  struct Case {
    ServiceMode service;
    std::vector<SubmitType> pending;
    std::vector<WorkType> running;
    const char* chosen;
  };
  // In the third case the running clean keeps the backup waiting, so ABOUT goes ahead and the "+"
  // records the delay. In the fourth the backup is not among the permitted services, and work of
  // that kind does not count as held back.
  const Case cases[] = {
      {kEverything, {kAdd, kAbout, kBackup, kPurge}, {}, "PURGE"},
      {kEverything, {kAdd, kAbout, kBackup}, {}, "BACKUP"},
      {kEverything, {kAdd, kAbout, kBackup}, {WorkType::kClean}, "ABOUT+"},
      {kDocuments, {kAdd, kDelete, kDeleteById, kBackup}, {}, "DELBYID"},
      {kDocuments, {kAdd, kDeleteById}, {WorkType::kDelete}, "ADD+"},
      {kDocuments, {kUpdate, kBulkAdd}, {WorkType::kMerge}, "BULKADD"},
      {kDocuments, {kUpdate}, {WorkType::kSqueeze}, "+"},
      {kEverything, {}, {}, "CLEAN"},
      {kEverything, {}, {WorkType::kBackup}, "LOGCLEAN+"},
      {Service::kOptimize, {}, {WorkType::kBulkDelete}, "+"},
      {Service::kOptimize, {kDelete}, {}, ""},
      {Service::kNone, {kAdd, kDelete, kClean}, {}, ""},
  };
  for (const Case& each : cases) {
    reset();
    for (const SubmitType type : each.pending)
      log.requests.push_back({.type = type, .argument = "x"});
    for (const WorkType type : each.running)
      run({.type = type, .deadline = kNow});
    EXPECT_EQ(choose(each.service), each.chosen) << &each - cases;
  }
}

TEST_F(Scheduler, MaintenanceGetsItsTurnUnlessItIsNeverDue) {
  mode.max_new_docs = 2;
  for (int i = 0; i < 60; ++i)
    log.requests.push_back({.argument = std::to_string(i)});
  dir.write("parts/00000020.mrg", "");
  // With two documents to a batch, the eleventh takes "20" and "21". Partition numbers start after
  // the leftover marker 00000020.mrg, so the first batch gets 21 and the eleventh 31. CLEAN then
  // gets its turn although 38 additions still wait.
  for (int i = 0; i < 11; ++i)
    EXPECT_EQ(choose(kEverything), "ADD");
  EXPECT_THAT(choice.batch.value().items, ElementsAre("20", "21"));
  EXPECT_EQ(choice.batch.value().partition, 31U);
  EXPECT_EQ(choose(kEverything), "CLEAN");

  mode.housekeeping_interval = kNeverDue;
  EXPECT_EQ(choose(Service::kHousekeeping), "");
}

TEST_F(Scheduler, AnUpdateTakesEachKeyOnceAndNoneThatIsBeingAdded) {
  run({.deadline = kNow, .items = {"busy"}});
  for (const char* key : {"b", "busy", "B", "a", "b", "BUSY"})
    log.requests.push_back({.type = kUpdate, .argument = key});
  EXPECT_EQ(choose(kDocuments), "UPDATE");
  // Keys are compared with case: the second "b" is merged into the first, while "B" and "BUSY" are
  // keys of their own. Only the exact "busy", which the running batch is adding, stays in the log.
  EXPECT_THAT(choice.batch.value().items, ElementsAre("a", "b", "B", "BUSY"));
  EXPECT_THAT(Arguments(log), ElementsAre("busy"));
}

// Each try's worker dies long before its deadline.
TEST_F(Scheduler, AbandonedWorkResumesAtOnceWhereItWasUntilItIsGivenUp) {
  const WorkBatch batch = {.type = WorkType::kBulkAdd, .deadline = kNow - 1, .items = {"f"}, .bulk = {512, 9, true}};
  run(batch);
  EXPECT_EQ(choose(kDocuments), "") << "a batch whose worker lives is never taken over";

  // The original run is followed by general_retry_count + 1 further tries, each with the same bulk
  // range and a fresh deadline. The second `choose` in each round finds nothing because the first
  // has locked the batch again.
  for (int tried = 0; tried <= mode.general_retry_count; ++tried) {
    let_go();
    ASSERT_EQ(choose(kDocuments), "BULKADD");
    EXPECT_EQ(choice.batch.value().bulk, batch.bulk);
    EXPECT_GT(choice.batch.value().deadline, kNow);
    EXPECT_EQ(choose(kDocuments), "");
  }
  let_go();
  EXPECT_EQ(choose(kDocuments), "");
  EXPECT_THAT(log.batches, IsEmpty());
  EXPECT_THAT(state.codes(), ElementsAre(msg::kWorkGivenUp, msg::kTransactionLine, msg::kWorkGivenUpEnd));
}

// A thread of this process that works on the batch in an instance of its own holds its lock through a file of its own,
// which the lock of every other open of the file must meet.
TEST_F(Scheduler, ABatchThatAnotherInstanceOfThisProcessHoldsIsNotTakenOver) {
  const TestState other;
  WorkBatch batch = {.type = WorkType::kAdd, .number = ++log.highest_batch, .deadline = kNow - 1, .items = {"a"}};
  ASSERT_EQ(BatchLockTake(other.gsv(), collection, &batch), kOk);
  // The log gets a copy, as the batch itself is needed for the release below. It is not in
  // `workers`, so `let_go` would not free it.
  log.batches.push_back(batch);
  EXPECT_EQ(choose(kDocuments), "");
  EXPECT_THAT(log.batches, ::testing::SizeIs(1));
  EXPECT_THAT(state.codes(), IsEmpty()) << "a held lock is no fault";

  ASSERT_EQ(BatchLockRelease(other.gsv(), collection, &batch), kOk);
  EXPECT_EQ(choose(kDocuments), "ADD");
  EXPECT_THAT(choice.batch.value().item_retries, ElementsAre(1));
}

// Where the application locks, or nobody does, a free lock may belong to a worker that is still at it.
TEST_F(Scheduler, WithoutTheLibrarysFileLocksAbandonedWorkWaitsForItsDeadline) {
  // Locks just as the library does, yet counts as the application's own method: what matters is
  // which function is set, not how it behaves.
  const ZumLockMethod passing_on = [](void*, ZumLockArgs* args) { return ZumLockDefault(nullptr, args); };
  for (const ZumLockMethod method : {passing_on, ZumLockNoop}) {
    // Comes before the method changes, so the lock from the previous round is released by the
    // method that took it.
    reset();
    record.lock_method = method;
    run({.type = WorkType::kAdd, .deadline = kNow, .items = {"a"}});
    let_go();
    EXPECT_EQ(choose(kDocuments), "");
    EXPECT_THAT(log.batches, ::testing::SizeIs(1));
    log.batches[0].deadline = kNow - 1;
    EXPECT_EQ(choose(kDocuments), "ADD");
    EXPECT_THAT(choice.batch.value().item_retries, ElementsAre(1));
  }
}

TEST_F(Scheduler, TheSourcesOfAnAbandonedMergeLoseTheirMarkers) {
  ASSERT_EQ(record.partitions.push_back({.number = 1}), kOk);
  dir.write("parts/00000001.mrg", "");
  // Nobody holds a lock for this batch, so it is abandoned from the start. Its item has a
  // different directory from the collection's, which shows that the source is not matched by its
  // full path. The merge is not tried again.
  log.batches.push_back({.type = WorkType::kMerge, .items = {"elsewhere/parts/00000001"}});
  EXPECT_EQ(choose(kDocuments), "");
  EXPECT_FALSE(dir.has("parts/00000001.mrg"));
}

}  // namespace
}  // namespace zum::test

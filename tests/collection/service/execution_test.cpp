#include "collection/service/execution.h"

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "collection/queue/collection_lock.h"
#include "support/bare_collection.h"
#include "support/faults.h"

namespace zum::test {
namespace {

using ::testing::AnyOf;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

const Operations kChanges = {Operation::kOpen,  Operation::kRead,   Operation::kWrite,
                             Operation::kClose, Operation::kRename, Operation::kRemove};

/// Has three deletions and an addition waiting in work files; the deletions are the first batch.
struct Busy : BareCollection {
  Busy() {
    record.service_mode = Service::kDelete;
    submit(SubmitType::kDelete, {"a", "b"});
    submit(SubmitType::kAdd, {"c"});
    submit(SubmitType::kDelete, {"d"});
    mode.general_retry_count = 0;
  }

  bool start_and_commit() {
    WorkChoice choice;
    return StartWork(gsv, collection, &choice) == WorkResult::kDone && choice.batch &&
           CommitWork(gsv, collection, &*choice.batch) == WorkResult::kDone;
  }

  /// All that the next holder of the lock finds still to be done.
  std::vector<std::string> outstanding() {
    record.service_mode = Service::kNone;
    WorkChoice none;
    EXPECT_EQ(StartWork(gsv, collection, &none), WorkResult::kDone) << state.text();
    const TransactionLog log = read_log();
    std::vector<std::string> items = Arguments(log);
    for (const WorkBatch& batch : log.batches)
      items.insert(items.end(), batch.items.begin(), batch.items.end());
    return items;
  }
};

TEST(Execution, NoFailureLosesOrRepeatsARequest) {
  Busy busy;
  TempDir before;
  const auto copy = [](const TempDir& from, const TempDir& to) {
    std::filesystem::remove_all(to.path());
    std::filesystem::copy(from.path(), to.path(), std::filesystem::copy_options::recursive);
  };
  copy(busy.dir, before);

  // Once every operation fails, the files are left as a kill would leave them.
  for (const FaultAction action : {FaultAction::kFailOnce, FaultAction::kFailFromThen}) {
    bool committed = false;
    for (int nth = 1, struck = 1; struck != 0; ++nth) {
      SCOPED_TRACE(nth);
      copy(before, busy.dir);
      busy.record.service_mode = Service::kDelete;
      {
        const ScopedFault fault(kChanges, nth, action, ENOSPC);
        committed = busy.start_and_commit();
        struck = static_cast<int>(fault.struck());
      }
      EXPECT_EQ(busy.gsv->held_locks, nullptr);
      EXPECT_THAT(busy.outstanding(), AnyOf(UnorderedElementsAre("a", "b", "c", "d"), ElementsAre("c")));
      EXPECT_TRUE(std::filesystem::is_empty(busy.dir / "work"));
    }
    EXPECT_TRUE(committed);
    EXPECT_THAT(busy.outstanding(), ElementsAre("c"));
  }
}

using Commit = BareCollectionTest;

TEST_F(Commit, ABulkFileIsContinuedAndGoesOnlyAfterItsLastCommit) {
  record.service_mode = Service::kIndex;
  listen(ZUM_NOTICE_PROGRESS);
  submit(SubmitType::kBulkAdd, {dir.write("bulk", "records")}, {.delete_file = true});
  WorkChoice first;
  ASSERT_EQ(StartWork(gsv, collection, &first), WorkResult::kDone);
  first.batch.value().bulk.start = 4;
  ASSERT_EQ(CommitWork(gsv, collection, &first.batch.value()), WorkResult::kDone);
  ASSERT_EQ(notices.size(), 2U);
  EXPECT_EQ(notices[1].permille, 1000);

  WorkChoice second;
  ASSERT_EQ(StartWork(gsv, collection, &second), WorkResult::kDone);
  WorkBatch& batch = second.batch.value();
  EXPECT_EQ(batch.bulk, (BulkRange{4, 0, true}));
  batch.bulk.start = kBulkFinished;
  {
    const ScopedFault fault({Operation::kWrite}, 1);
    EXPECT_EQ(CommitWork(gsv, collection, &batch), WorkResult::kNeedsRepair);
  }
  EXPECT_TRUE(dir.has("bulk"));
  EXPECT_EQ(CommitWork(gsv, collection, &batch), WorkResult::kDone);
  EXPECT_FALSE(dir.has("bulk"));
  EXPECT_THAT(Arguments(read_log()), IsEmpty());
}

TEST_F(Commit, ABatchThatHasLeftTheLogInstallsNothing) {
  record.service_mode = Service::kIndex;
  submit(SubmitType::kAdd, {"a"});
  WorkChoice choice;
  ASSERT_EQ(StartWork(gsv, collection, &choice), WorkResult::kDone);
  EXPECT_TRUE(dir.has("trans/00000001.lck"));
  dir.write("trans/data.trn", "");
  EXPECT_EQ(CommitWork(gsv, collection, &choice.batch.value()), WorkResult::kDone);
  EXPECT_FALSE(dir.has("trans/00000001.lck"));
  EXPECT_TRUE(std::filesystem::is_empty(dir / "pdd"));
}

// Another process that waits for a batch tests its lock for a moment, without the collection lock, as often as it
// likes. Whenever it does so, the worker's lock file still goes with the worker's release.
TEST(BatchLocks, AWatcherThatTestsTheLockLeavesNoFileOfAReleasedBatch) {
  BareCollection worker;
  BareCollection watcher;
  ASSERT_TRUE(watcher.record.path.assign(worker.dir.path()));
  ASSERT_EQ(IdxBuildPaths(watcher.gsv, watcher.collection, {}), kOk);
  const std::string file = worker.dir.path() + "/trans/00000007.lck";

  std::atomic<bool> done = false;
  std::atomic<int> tests = 0;
  std::thread watching([&] {
    while (!done) {
      static_cast<void>(BatchLockLetGo(watcher.gsv, watcher.collection, 7));
      ++tests;
    }
  });
  // Each time that the watcher holds the lock just when the worker takes it, the worker waits a quarter of a second.
  const int rounds = FullLoops() ? 2000 : 60;
  int left = 0;
  for (int round = 0; round < rounds; ++round) {
    WorkBatch batch{.number = 7};
    ASSERT_EQ(BatchLockTake(worker.gsv, worker.collection, &batch), kOk) << worker.state.text();
    EXPECT_FALSE(BatchLockLetGo(worker.gsv, worker.collection, 7));
    EXPECT_EQ(BatchLockRelease(worker.gsv, worker.collection, &batch), kOk) << worker.state.text();
    left += std::filesystem::exists(file) ? 1 : 0;
    std::filesystem::remove(file);
  }
  done = true;
  watching.join();
  EXPECT_GT(tests, 0);
  EXPECT_EQ(left, 0);
  EXPECT_TRUE(BatchLockLetGo(watcher.gsv, watcher.collection, 7));
}

// Such a watcher may test the new lock file of a batch that has taken the number of one it waits for, just when the
// batch takes its lock. That costs the batch one more try, however few the policy allows.
TEST(BatchLocks, ABatchTakesItsLockPastAMomentaryTestOfIt) {
  BareCollection worker;
  worker.mode.lock_retry_count = 0;
  const std::string file = worker.dir.path() + "/trans/00000007.lck";
  const ScopedFault tested({Operation::kLock}, 1, FaultAction::kFailOnce, EWOULDBLOCK, file);
  WorkBatch batch{.number = 7};
  EXPECT_EQ(BatchLockTake(worker.gsv, worker.collection, &batch), kOk) << worker.state.text();
  EXPECT_TRUE(tested.struck());
  EXPECT_FALSE(BatchLockLetGo(worker.gsv, worker.collection, 7));
  EXPECT_EQ(BatchLockRelease(worker.gsv, worker.collection, &batch), kOk) << worker.state.text();
  EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace zum::test

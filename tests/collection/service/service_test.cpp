#include "collection/service/service.h"

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <limits>
#include <memory>

#include "collection/partitions/descriptor.h"
#include "collection/queue/collection_lock.h"
#include "collection/queue/commit.h"
#include "collection/queue/morgue.h"
#include "collection/record/partition_owner.h"
#include "collection/service/recovery.h"
#include "collection/service/service_mode.h"
#include "collection/status/collection_files.h"
#include "collection/work/executors.h"
#include "core/base/scope_guard.h"
#include "core/dates/clock.h"
#include "core/tasks/gate.h"
#include "engine/partition/document_table.h"
#include "engine/partition/partition_set.h"
#include "messages/collections.h"
#include "messages/transactions.h"
#include "storage/database/database.h"
#include "storage/database/field_index.h"
#include "storage/database/fields.h"
#include "support/bare_collection.h"
#include "support/collection_fixture.h"
#include "support/faults.h"
#include "support/partition_builder.h"
#include "support/topic_set_fixture.h"
#include "text/documents/document_table.h"

namespace zum::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

using Repair = BareCollectionTest;

/// Loads the partition set, which the caller frees, builds a partition of one document and one of two, and installs
/// the list that names both.
std::vector<std::string> ListTwoPartitions(BareCollection& bare) {
  bare.gsv->partition_owners = &kCollectionsAsOwners;
  bare.record.next_document_base = bare.record.first_document();
  EXPECT_EQ(PrtSetLoad(bare.gsv, {}), kOk);
  PartitionBuilder builder(bare.state, bare.dir.path());
  std::vector<std::string> paths = {builder.build({"One."}), builder.build({"Two.", "Three."})};
  EXPECT_EQ(PddAppend(bare.gsv, bare.collection, paths), kOk);
  EXPECT_EQ(PddWrite(bare.gsv, bare.collection), kOk) << bare.state.text();
  EXPECT_EQ(InstallDescriptor(bare.gsv, bare.collection), kOk);
  PddClose(bare.gsv, bare.collection);
  return paths;
}

// A collection without a style cannot make a partition, so every addition to it fails. Its worker lets the batch's lock
// go, which tells the next step that nobody works on it: it is tried again at once, until its tries run out.
TEST_F(Repair, AFailedBatchIsTriedAgainAtOnceUntilItsTriesRunOut) {
  record.service_mode = Service::kIndex | Service::kRepair;
  submit(SubmitType::kAdd, {"a"});
  EXPECT_EQ(MultCollectionStep(gsv, collection), ServiceResult::kWorked);
  EXPECT_EQ(dir.read("collectn.stp"), "REPAIR\n");
  int steps = 1;
  for (int idle = 0; idle < 2 && steps < 40; ++steps) {
    idle = MultCollectionStep(gsv, collection) == ServiceResult::kIdle ? idle + 1 : 0;
  }
  // A try, and a recovery after it that lets the work go on, for each of the tries; then two idle steps.
  EXPECT_EQ(steps, 2 * (mode.general_retry_count + 2) + 2) << state.text();
  EXPECT_EQ(record.status, CollectionStatus::kUp);
  EXPECT_TRUE(state.reported(msg::kWorkGivenUp));
  EXPECT_THAT(read_log().batches, IsEmpty());
  EXPECT_THAT(Arguments(read_log()), IsEmpty());
}

// A service that may not repair can do nothing more for a collection in need of repair, so a call that runs work at
// once comes back rather than stepping for ever.
TEST_F(Repair, ARunAtOnceCallComesBackWhenItsWorkFailsAndTheServiceMayNotRepair) {
  record.service_mode = Service::kIndex;
  const std::vector<std::string> items = {"a"};
  submit(SubmitType::kAdd, {"a"});
  EXPECT_EQ(MultRunNow(gsv, collection, items), ZUM_ERROR_COLLECTION_UNAVAILABLE);
  EXPECT_EQ(dir.read("collectn.stp"), "REPAIR\n");
  EXPECT_TRUE(state.reported(msg::kCollectionUnavailable));
  EXPECT_THAT(read_log().batches, SizeIs(1));
}

TEST_F(Repair, ADamagedLogGoesToTheMorgueOnlyWhenTheServiceMayRepair) {
  dir.write("trans/data.trn", "junk\n");
  submit(SubmitType::kAdd, {"a"});
  record.service_mode = Service::kDelete;
  MultCollectionStep(gsv, collection);
  MultCollectionStep(gsv, collection);
  EXPECT_TRUE(state.reported(msg::kTransactionLogCheckFailed));
  EXPECT_EQ(record.status, CollectionStatus::kRepair);

  record.service_mode = Service::kDelete | Service::kRepair;
  MultCollectionStep(gsv, collection);
  EXPECT_EQ(dir.read("morgue/data.trn"), "junk\n");
  EXPECT_TRUE(state.reported(msg::kRecoveryChanged));
  EXPECT_FALSE(dir.has("collectn.stp"));
}

TEST_F(Repair, ACollectionThatLosesItsLastDescriptorIsDownAndDoesNoWork) {
  record.service_mode = Service::kIndex | Service::kRepair;
  dir.write("pdd/00000000.pdd", "junk");
  submit(SubmitType::kAdd, {"a"});
  for (int step = 0; step < 3; ++step)
    EXPECT_EQ(MultCollectionStep(gsv, collection), ServiceResult::kIdle);
  EXPECT_TRUE(dir.has("morgue/00000000.pdd"));
  EXPECT_EQ(record.status, CollectionStatus::kDown);
  EXPECT_THAT(Arguments(read_log()), ElementsAre("a"));
}

TEST_F(Repair, ADamagedDescriptorAndPartitionGoToTheMorgueAndTheRestStays) {
  const std::vector<std::string> paths = ListTwoPartitions(*this);
  const ScopeGuard free_set([&] { PrtSetFree(gsv); });
  EXPECT_GE(IdxPartitionPacked(gsv, collection, 1), kOk);
  EXPECT_EQ(RvyRecover(gsv, collection, Recovery::kCheckOnly), kOk) << state.text();

  dir.write("pdd/00000001.pdd", "junk");
  std::filesystem::remove(dir / "parts/00000001.did");
  dir.write("parts/00000001.did", "junk");
  EXPECT_EQ(RvyRecover(gsv, collection, Recovery::kCheckOnly), kFailed);
  EXPECT_TRUE(state.reported(msg::kDescriptorCheckFailed));

  record.service_mode = Service::kRepair;
  EXPECT_EQ(RvyRecover(gsv, collection, Recovery::kRepair), kOk) << state.text();
  EXPECT_TRUE(dir.has("morgue/00000001.pdd") && dir.has("morgue/00000001.ddd") && dir.has("morgue/00000001.did"));
  EXPECT_EQ(PddRefresh(gsv, collection), kOk) << state.text();
  EXPECT_THAT(IdxPartitionPaths(gsv, collection), ElementsAre(paths[1]));
  PddClose(gsv, collection);
}

// A check that runs short of memory tells nothing of the files: neither the list nor a partition goes to the morgue.
TEST_F(Repair, ARefusedAllocationMovesNoSoundPartitionToTheMorgue) {
  const std::vector<std::string> paths = ListTwoPartitions(*this);
  const ScopeGuard free_set([&] { PrtSetFree(gsv); });
  record.service_mode = Service::kRepair;

  int allocations = 0;
  for (int nth = 0; nth == 0 || nth <= allocations; ++nth) {
    {
      const ScopedFault fault(kAllocations, nth);
      static_cast<void>(RvyRecover(gsv, collection, Recovery::kRepair));
      allocations = std::max(allocations, fault.count());
    }
    SCOPED_TRACE("failing allocation " + std::to_string(nth) + " of " + std::to_string(allocations));
    for (const char* file : {"parts/00000001.ddd", "parts/00000001.did", "parts/00000002.ddd", "parts/00000002.did"})
      ASSERT_TRUE(dir.has(file)) << file << " " << state.text();
    ASSERT_TRUE(!std::filesystem::exists(dir / "morgue") || std::filesystem::is_empty(dir / "morgue")) << state.text();
    PddClose(gsv, collection);
  }
  EXPECT_GT(allocations, 0);
  EXPECT_EQ(RvyRecover(gsv, collection, Recovery::kCheckOnly), kOk) << state.text();
  EXPECT_EQ(PddRefresh(gsv, collection), kOk) << state.text();
  EXPECT_EQ(IdxPartitionPaths(gsv, collection), paths);
  PddClose(gsv, collection);
}

TEST_F(Repair, AStepWhileTheDiskIsShortDoesNothingAndTheFirstWithRoomRepairs) {
  record.service_mode = Service::kIndex | Service::kRepair;
  dir.write("trans/data.trn", "junk\n");
  submit(SubmitType::kAdd, {"a"});
  QidxMarkDown(gsv, collection, CollectionStatus::kRepair);
  mode.min_disk_free = std::numeric_limits<std::uint32_t>::max();
  for (int step = 0; step < 2; ++step)
    EXPECT_EQ(MultCollectionStep(gsv, collection), ServiceResult::kIdle);
  EXPECT_EQ(dir.read("collectn.stp"), "REPAIR\n");
  EXPECT_EQ(dir.read("trans/data.trn"), "junk\n");

  mode.min_disk_free = 0;
  record.last_disk_check = 0;
  EXPECT_EQ(MultCollectionStep(gsv, collection), ServiceResult::kWorked) << state.text();
  EXPECT_EQ(dir.read("morgue/data.trn"), "junk\n");
  EXPECT_FALSE(dir.has("collectn.stp"));
  EXPECT_EQ(record.status, CollectionStatus::kUp);
}

/// Two partitions, of one document and of two, each listed by a generation of the partition list of its own.
class ListedPartitions : public BareCollectionTest {
 protected:
  void SetUp() override {
    gsv->partition_owners = &kCollectionsAsOwners;
    record.next_document_base = record.first_document();
    ASSERT_EQ(PrtSetLoad(gsv, {}), kOk);
    loaded = true;
    builder = std::make_unique<PartitionBuilder>(state, dir.path());
    paths = {builder->build({"One."}), builder->build({"Two.", "Three."})};
    for (const std::string& path : paths) {
      ASSERT_NO_FATAL_FAILURE(commit(path));
    }
    PddClose(gsv, collection);
  }
  void TearDown() override {
    if (loaded) PrtSetFree(gsv);
  }

  /// Lists the partition at `path` in a new generation of the list, as an add commits it.
  void commit(const std::string& path) {
    ASSERT_EQ(PddAppend(gsv, collection, {&path, 1}), kOk);
    ASSERT_EQ(PddWrite(gsv, collection), kOk) << state.text();
    ASSERT_EQ(InstallDescriptor(gsv, collection), kOk);
  }

  /// Housekeeping that takes every file for old enough to go.
  StatusCode housekeep_all() {
    mode.housekeeping_age = 0;
    record.work_time = DT_now(gsv) + 10;
    return Housekeeping(gsv, collection);
  }

  std::unique_ptr<PartitionBuilder> builder;
  std::vector<std::string> paths;
  bool loaded = false;
};

TEST_F(ListedPartitions, ThoseThatOnlyADamagedGenerationNamedComeBackAndNoneOfTheirNumbersIsDrawnAgain) {
  const std::string second = dir.read("parts/00000002.did");
  dir.write("pdd/00000001.pdd", "junk");
  dir.write("parts/00000003.mrg", "");
  dir.write("parts/00000005.ddd", "junk");

  record.service_mode = Service::kRepair;
  EXPECT_EQ(RvyRecover(gsv, collection, Recovery::kRepair), kOk) << state.text();
  EXPECT_TRUE(dir.has("morgue/00000001.pdd"));
  EXPECT_TRUE(state.reported(msg::kPartitionKeptAside));
  EXPECT_EQ(dir.read("parts/00000005.ddd"), "junk");
  EXPECT_EQ(dir.read("parts/00000002.did"), second);
  ASSERT_EQ(PddRefresh(gsv, collection), kOk) << state.text();
  EXPECT_THAT(IdxPartitionPaths(gsv, collection), ElementsAre(paths[0], paths[1]));
  EXPECT_EQ(PddDocumentTotal(collection), 3U);
  // 3 has a file, and 5 too; a squeeze of two partitions needs two numbers in a row.
  EXPECT_EQ(PddNewPartNumber(collection), 4U);
  record.descriptor.highest_partition = 2;
  EXPECT_EQ(PddNewPartNumbers(collection, 2), 7U);
  EXPECT_EQ(PddNewPartNumber(collection), 8U);
  PddClose(gsv, collection);
}

TEST_F(ListedPartitions, ARepairCutShortAfterItPutTheNewestGenerationAsideBringsThemBackTheNextTime) {
  dir.write("morgue/00000001.pdd", "junk");
  std::filesystem::remove(dir.path() + "/pdd/00000001.pdd");

  record.service_mode = Service::kRepair;
  EXPECT_EQ(RvyRecover(gsv, collection, Recovery::kRepair), kOk) << state.text();
  ASSERT_EQ(PddRefresh(gsv, collection), kOk) << state.text();
  EXPECT_THAT(IdxPartitionPaths(gsv, collection), ElementsAre(paths[0], paths[1]));
  EXPECT_EQ(PddDocumentTotal(collection), 3U);
  PddClose(gsv, collection);
}

struct FallBack {
  std::string name;
  int aside = 0;                  ///< How many of the newest generations are damaged.
  const char* written = nullptr;  ///< The generation that the repair writes.
  bool kept_till_commit = false;

  friend void PrintTo(const FallBack& fall_back, std::ostream* out) { *out << fall_back.name; }
};

class FallBacks : public ListedPartitions, public ::testing::WithParamInterface<FallBack> {
 protected:
  void write_generation() {
    ASSERT_EQ(PddRefresh(gsv, collection), kOk) << state.text();
    ASSERT_EQ(PddWrite(gsv, collection), kOk) << state.text();
    ASSERT_EQ(InstallDescriptor(gsv, collection), kOk);
    PddClose(gsv, collection);
  }
};

// A fall back that finds nothing to bring back still writes the list, after every generation put aside, so that none
// of them is taken for one that a repair cut short has left, and no later repair judges what no list names. What the
// older list names is no longer marked as replaced. Housekeeping lets the generations put aside go once the current one
// is newer: at once, or after the next commit where the list took the number of the first put aside.
TEST_P(FallBacks, AFallBackIsOverOnceItsRepairHasWrittenTheList) {
  write_generation();
  std::vector<std::string> aside;
  for (int generation = 2; generation > 2 - GetParam().aside; --generation) {
    aside.push_back("0000000" + std::to_string(generation) + ".pdd");
    dir.write("pdd/" + aside.back(), "junk");
  }
  // As though the lost generations had listed what a merge made of the first partition.
  dir.write("parts/00000001.mrg", "");

  record.service_mode = Service::kRepair;
  EXPECT_EQ(RvyRecover(gsv, collection, Recovery::kRepair), kOk) << state.text();
  for (const std::string& name : aside)
    EXPECT_TRUE(dir.has("morgue/" + name)) << name;
  EXPECT_TRUE(dir.has(std::string("pdd/") + GetParam().written));
  EXPECT_FALSE(dir.has("parts/00000001.mrg"));
  // A partition whose add was never committed is no fault of a list.
  dir.write("parts/00000009.ddd", "junk");
  EXPECT_EQ(RvyRecover(gsv, collection, Recovery::kRepair), kOk) << state.text();
  EXPECT_FALSE(state.reported(msg::kPartitionKeptAside)) << state.text();

  mode.housekeeping_age = 0;
  record.work_time = DT_now(gsv);
  EXPECT_GE(Housekeeping(gsv, collection), kOk) << state.text();
  EXPECT_EQ(dir.has("morgue/00000002.pdd"), GetParam().kept_till_commit);
  write_generation();
  EXPECT_GE(Housekeeping(gsv, collection), kOk) << state.text();
  for (const std::string& name : aside)
    EXPECT_FALSE(dir.has("morgue/" + name)) << name;
  EXPECT_EQ(dir.read("parts/00000009.ddd"), "junk");
  ASSERT_EQ(PddRefresh(gsv, collection), kOk) << state.text();
  EXPECT_THAT(IdxPartitionPaths(gsv, collection), ElementsAre(paths[0], paths[1]));
  EXPECT_EQ(PddDocumentTotal(collection), 3U);
  PddClose(gsv, collection);
}

INSTANTIATE_TEST_SUITE_P(
    Generations, FallBacks,
    ::testing::Values(FallBack{.name = "OneAside", .aside = 1, .written = "00000002.pdd", .kept_till_commit = true},
                      FallBack{.name = "TwoAside", .aside = 2, .written = "00000003.pdd"}),
    [](const ::testing::TestParamInfo<FallBack>& run) { return run.param.name; });

// The merge that marked the second partition as replaced was lost with the newest list, and what it made is gone too:
// nothing listed holds the partition's documents, so housekeeping leaves it where it is, also once the repair is over.
TEST_F(ListedPartitions, HousekeepingKeepsAReplacedPartitionWhoseDocumentsNoListedOneHolds) {
  const std::string second = dir.read("parts/00000002.ddd");
  dir.write("pdd/00000001.pdd", "junk");
  dir.write("parts/00000002.mrg", "");
  record.service_mode = Service::kRepair;
  ASSERT_EQ(RvyRecover(gsv, collection, Recovery::kRepair), kOk) << state.text();
  ASSERT_EQ(PddRefresh(gsv, collection), kOk) << state.text();
  ASSERT_THAT(IdxPartitionPaths(gsv, collection), ElementsAre(paths[0]));
  // An add that follows the repair.
  builder->new_path();
  const std::string added = builder->build({"Four."});
  ASSERT_NO_FATAL_FAILURE(commit(added));

  EXPECT_GE(housekeep_all(), kOk) << state.text();
  EXPECT_FALSE(dir.has("morgue/00000001.pdd"));
  EXPECT_TRUE(dir.has("parts/00000002.ddd") && dir.read("parts/00000002.ddd") == second);
  EXPECT_TRUE(dir.has("parts/00000002.did"));
  ASSERT_EQ(PddRefresh(gsv, collection), kOk) << state.text();
  EXPECT_THAT(IdxPartitionPaths(gsv, collection), ElementsAre(paths[0], added));
  PddClose(gsv, collection);
}

// Two partitions that a merge replaced, each of five documents numbered from 1, beside the listed ones, which hold 1 to
// 3 between them. Housekeeping removes the one whose live documents all lie within that span, and keeps the one that
// still holds 4 and 5, although its other documents lie within it.
TEST_F(ListedPartitions, HousekeepingKeepsAReplacedPartitionThatHoldsLiveDocumentsBeyondTheListedOnes) {
  const auto replaced = [&](std::initializer_list<RecNo> deleted_rows) {
    const std::string path = builder->build({"Four.", "Five.", "Six.", "Seven.", "Eight."});
    ScopedQdb ddd(gsv);
    EXPECT_EQ(ddd.open((path + ".ddd").c_str(), QdbOpenFlag::kUpdate), kOk);
    for (RecNo row = 0; row < 5; ++row)
      EXPECT_EQ(QDBN_set_int(gsv, ddd.get(), kDocIdField, row, 1 + row), kOk);
    EXPECT_EQ(DocIdRunsWrite(gsv, ddd.get(), kDocIdRunsField, 0, DocIdRuns{{1, 5}}), kOk);
    for (const RecNo row : deleted_rows)
      EXPECT_EQ(QDBN_set_int(gsv, ddd.get(), kSecurityField, row, static_cast<std::int32_t>(kDeletedBit)), kOk);
    EXPECT_EQ(QINDEX_rebuild_stale(gsv, ddd.get()), kOk);
    EXPECT_EQ(ddd.close(), kOk);
    dir.write("parts/" + std::filesystem::path(path).filename().string() + ".mrg", "");
    return path;
  };
  const auto live_runs = [&](std::uint32_t number) {
    DocIdRuns runs;
    std::uint16_t count = 0;
    EXPECT_EQ(RvyPartitionRuns(gsv, collection, number, &runs, &count, true), kOk) << state.text();
    std::vector<std::pair<std::uint32_t, std::uint32_t>> spans;
    for (const DocIdRun& run : runs)
      spans.emplace_back(run.first, run.first + run.count);
    return spans;
  };
  // Document 2 is deleted in the first, 4 and 5 in the second.
  const std::string beyond = replaced({1});
  const std::string within = replaced({3, 4});
  ASSERT_EQ(PddRefresh(gsv, collection), kOk) << state.text();
  ASSERT_THAT(live_runs(3), ElementsAre(std::pair{1U, 2U}, std::pair{3U, 6U}));
  ASSERT_THAT(live_runs(4), ElementsAre(std::pair{1U, 4U}));
  const std::string table = dir.read("parts/00000003.ddd");
  const std::string index = dir.read("parts/00000003.did");
  // A later add, so that both replaced partitions lie below the highest number listed.
  const std::string added = builder->build({"Nine."});
  ASSERT_NO_FATAL_FAILURE(commit(added));

  EXPECT_GE(housekeep_all(), kOk) << state.text();
  EXPECT_TRUE(dir.has("parts/00000003.ddd") && dir.read("parts/00000003.ddd") == table) << beyond;
  EXPECT_TRUE(dir.has("parts/00000003.did") && dir.read("parts/00000003.did") == index) << beyond;
  EXPECT_TRUE(dir.has("parts/00000003.mrg"));
  EXPECT_FALSE(dir.has("parts/00000004.ddd") || dir.has("parts/00000004.did") || dir.has("parts/00000004.mrg"))
      << within;
  ASSERT_THAT(live_runs(3), ElementsAre(std::pair{1U, 2U}, std::pair{3U, 6U}));
  ASSERT_EQ(PddRefresh(gsv, collection), kOk) << state.text();
  EXPECT_THAT(IdxPartitionPaths(gsv, collection), ElementsAre(paths[0], paths[1], added));
  PddClose(gsv, collection);
}

// A repair after a failed commit marks the collection for repair before it puts anything aside. Killed at any change of
// a file, it leaves the list that it has written, or the mark, which sends the next process to repair before it
// commits: no commit takes the number of a generation put aside and hides the partition that only that one named.
TEST_F(ListedPartitions, ARepairAfterAFailedCommitKilledOnTheWayLetsNoCommitHideWhatItPutAside) {
  namespace fs = std::filesystem;
  const Operations changes = {Operation::kOpen,   Operation::kWrite,  Operation::kFlush,        Operation::kClose,
                              Operation::kRename, Operation::kRemove, Operation::kMakeDirectory};
  dir.write("pdd/00000001.pdd", "junk");
  record.service_mode = Service::kRepair;
  mode.housekeeping_age = 0;
  const TempDir snapshot;
  fs::copy(dir.path(), snapshot / "c", fs::copy_options::recursive);
  const int step = FullLoops() ? 1 : 7;
  int kills = 0;
  for (int nth = 1;; nth += step) {
    PddClose(gsv, collection);
    record.status = CollectionStatus::kUp;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir.path()))
      fs::remove_all(entry.path());
    fs::copy(snapshot / "c", dir.path(), fs::copy_options::recursive);

    const pid_t child = fork();
    if (child == 0) {
      {
        const ScopedFault kill(changes, nth, FaultAction::kDie);
        static_cast<void>(RvyCommitFailed(gsv, collection));
      }
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    const bool killed = WEXITSTATUS(status) == kDiedAtFault;
    kills += killed ? 1 : 0;

    // The next process commits once the collection is sound, as a service step would.
    for (int tries = 0; tries < 3 && PddRefresh(gsv, collection) != kOk; ++tries) {
      EXPECT_EQ(RvyRecover(gsv, collection, Recovery::kRepair), kOk) << nth << state.text();
    }
    ASSERT_EQ(PddRefresh(gsv, collection), kOk) << nth << state.text();
    const std::string added = builder->build({"Four."});
    ASSERT_NO_FATAL_FAILURE(commit(added));
    EXPECT_EQ(RvyRecover(gsv, collection, Recovery::kRepair), kOk) << nth << state.text();
    for (int housekept = 0; housekept < 2; ++housekept) {
      ASSERT_EQ(PddRefresh(gsv, collection), kOk) << nth << state.text();
      EXPECT_THAT(IdxPartitionPaths(gsv, collection), ElementsAre(paths[0], paths[1], added)) << nth;
      EXPECT_EQ(PddDocumentTotal(collection), 4U) << nth;
      record.work_time = DT_now(gsv) + 10;
      EXPECT_GE(Housekeeping(gsv, collection), kOk) << state.text();
    }
    PddClose(gsv, collection);
    if (!killed || HasFailure()) break;
  }
  EXPECT_GT(kills, 3);
}

// A defragmentation draws a number for each of its partitions, and its commit puts each result under its number before
// it installs the list. Cut short there, its results are its own and not a fault, and the partitions that it was to
// replace still hold their documents.
TEST_F(ListedPartitions, AFallBackLeavesTheResultsOfALoggedRewriteAloneAndKeepsWhatItWasToReplace) {
  ASSERT_EQ(PddRefresh(gsv, collection), kOk) << state.text();
  WorkBatch batch{.type = WorkType::kDefragment, .number = 1, .partition = 4, .items = paths};
  TransactionLog log = read_log();
  log.batches.push_back(batch);
  ASSERT_EQ(TrnPrepare(gsv, collection, log), kOk);
  ASSERT_EQ(TrnCommit(gsv, collection), kOk);
  ASSERT_EQ(SqueezeDefrag(gsv, collection, &batch), kOk) << state.text();
  ASSERT_EQ(SqueezeDefragCommit(gsv, collection, &batch), kOk) << state.text();
  PddClose(gsv, collection);
  ASSERT_TRUE(dir.has("parts/00000003.ddd") && dir.has("parts/00000004.ddd") && dir.has("parts/00000002.mrg"));
  dir.write("pdd/00000001.pdd", "junk");

  record.service_mode = Service::kRepair;
  EXPECT_EQ(RvyRecover(gsv, collection, Recovery::kRepair), kOk) << state.text();
  EXPECT_FALSE(state.reported(msg::kPartitionKeptAside)) << state.text();
  ASSERT_EQ(PddRefresh(gsv, collection), kOk) << state.text();
  EXPECT_THAT(IdxPartitionPaths(gsv, collection), ElementsAre(paths[0], paths[1]));
  EXPECT_EQ(PddDocumentTotal(collection), 3U);
  EXPECT_THAT(read_log().batches, SizeIs(1));
  PddClose(gsv, collection);
}

using RepairOfTopicIndexes = TopicSetTest;

TEST_F(RepairOfTopicIndexes, APartitionWhoseOnlyFaultIsItsTopicIndexKeepsItsPlace) {
  dir.write("kb/README", "");
  filled(open("kb/00000001.std", kNewSystem), "$control: 1\nBirds <Or>\n* \"hen\"\n");
  close_all();
  const std::string kb = dir / "kb";
  const TestSession session(false, [&](ZumSessionNewArgs& args) { args.topic_set = kb.c_str(); });
  const TestCollection collection(session, dir);
  collection.add({"fox", "hen"});
  collection.add({"owl"});
  const std::string indexes = "c/topicidx/kb/00000001/";
  ASSERT_TRUE(dir.has(indexes + "00000001.sid") && dir.has(indexes + "00000002.sid")) << session.complaints();
  dir.write(indexes + "00000001.sid", "junk");

  const ApiEntry entry(session.gsv());
  EXPECT_EQ(RvyRecover(session.gsv(), collection.record(), Recovery::kRepair), kOk) << session.complaints();
  EXPECT_TRUE(session.reported("E3-0030"));
  EXPECT_FALSE(dir.has(indexes + "00000001.sid"));
  EXPECT_TRUE(dir.has(indexes + "00000002.sid"));
  ASSERT_EQ(PddRefresh(session.gsv(), collection.record()), kOk) << session.complaints();
  EXPECT_EQ(IdxPartitionPaths(session.gsv(), collection.record()).size(), 2U);
}

TEST(ServiceTask, DoesTheWorkOfThoseWhoWaitAndEndsWithItsMode) {
  BareCollection bare({.threads = true});
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(IdxSetService(bare.gsv, bare.collection, Service::kIndex), kOk);
    for (int i = 0; i < 2; ++i) {
      bare.submit(SubmitType::kBulkUpdate, {"does nothing"});
      EXPECT_EQ(MultRunNow(bare.gsv, bare.collection), kOk);
      EXPECT_TRUE(std::filesystem::is_empty(bare.dir / "work"));
      EXPECT_THAT(bare.read_log().batches, IsEmpty());
      EXPECT_THAT(bare.read_log().requests, IsEmpty());
    }
    ASSERT_EQ(IdxSetService(bare.gsv, bare.collection, {}), kOk);
    EXPECT_EQ(bare.record.use_count, 1);
  }
}

}  // namespace
}  // namespace zum::test

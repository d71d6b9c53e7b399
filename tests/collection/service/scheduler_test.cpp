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

constexpr DATE kNow = 3000000000;
constexpr ServiceMode kDocuments = Service::kIndex | Service::kDelete;
constexpr ServiceMode kEverything = ServiceMode::from_bits(0x73E);

struct Scheduler : BareCollectionTest {
  /// The verb of the batch that is chosen, and a '+' when work is held back.
  std::string choose(ServiceMode service) {
    record.service_mode = service;
    log.work_time = kNow;
    choice = {};
    EXPECT_EQ(TrnWorkChoose(gsv, collection, &log, &choice), kOk);
    return std::string(choice.batch ? WorkVerb(choice.batch->type) : "") + (choice.held_back ? "+" : "");
  }

  TransactionLog log;
  WorkChoice choice;
};

TEST_F(Scheduler, KindsOfWorkKeepTheirOrderAndWaitForTheirRivals) {
  struct Case {
    ServiceMode service;
    std::vector<SubmitType> pending;
    std::vector<WorkType> running;
    const char* chosen;
  };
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
    log = {};
    for (const SubmitType type : each.pending)
      log.requests.push_back({.type = type, .argument = "x"});
    for (const WorkType type : each.running)
      log.batches.push_back({.type = type, .deadline = kNow});
    EXPECT_EQ(choose(each.service), each.chosen) << &each - cases;
  }
}

TEST_F(Scheduler, MaintenanceGetsItsTurnUnlessItIsNeverDue) {
  mode.max_new_docs = 2;
  for (int i = 0; i < 60; ++i)
    log.requests.push_back({.argument = std::to_string(i)});
  dir.write("parts/00000020.mrg", "");
  for (int i = 0; i < 11; ++i)
    EXPECT_EQ(choose(kEverything), "ADD");
  EXPECT_THAT(choice.batch.value().items, ElementsAre("20", "21"));
  EXPECT_EQ(choice.batch.value().partition, 31U);
  EXPECT_EQ(choose(kEverything), "CLEAN");

  mode.housekeeping_interval = kNeverDue;
  EXPECT_EQ(choose(Service::kHousekeeping), "");
}

TEST_F(Scheduler, AnUpdateTakesEachKeyOnceAndNoneThatIsBeingAdded) {
  log.batches.push_back({.deadline = kNow, .items = {"busy"}});
  for (const char* key : {"b", "busy", "B", "a", "b", "BUSY"})
    log.requests.push_back({.type = kUpdate, .argument = key});
  EXPECT_EQ(choose(kDocuments), "UPDATE");
  EXPECT_THAT(choice.batch.value().items, ElementsAre("a", "b", "B", "BUSY"));
  EXPECT_THAT(Arguments(log), ElementsAre("busy"));
}

TEST_F(Scheduler, AbandonedWorkResumesWhereItWasUntilItIsGivenUp) {
  WorkBatch batch = {
      .type = WorkType::kBulkAdd, .number = 1, .deadline = kNow - 1, .items = {"f"}, .bulk = {512, 9, true}};
  log.batches = {batch};
  ASSERT_EQ(BatchLockTake(gsv, collection, &batch), kOk);
  EXPECT_EQ(choose(kDocuments), "");
  ASSERT_EQ(BatchLockRelease(gsv, collection, &batch), kOk);

  for (int tried = 0; tried <= mode.general_retry_count; ++tried) {
    ASSERT_EQ(choose(kDocuments), "BULKADD");
    EXPECT_EQ(choice.batch.value().bulk, batch.bulk);
    EXPECT_EQ(choose(kDocuments), "");
    log.batches[0].deadline = kNow - 1;
  }
  EXPECT_EQ(choose(kDocuments), "");
  EXPECT_THAT(log.batches, IsEmpty());
  EXPECT_THAT(state.codes(), ElementsAre(msg::kWorkGivenUp, msg::kTransactionLine, msg::kWorkGivenUpEnd));
}

TEST_F(Scheduler, TheSourcesOfAnAbandonedMergeLoseTheirMarkers) {
  ASSERT_EQ(record.partitions.push_back({.number = 1}), kOk);
  dir.write("parts/00000001.mrg", "");
  log.batches.push_back({.type = WorkType::kMerge, .items = {"elsewhere/parts/00000001"}});
  EXPECT_EQ(choose(kDocuments), "");
  EXPECT_FALSE(dir.has("parts/00000001.mrg"));
}

}  // namespace
}  // namespace zum::test

#include "collection/service/service.h"
#include "collection/service/service_mode.h"
#include "messages/collections.h"
#include "support/faults.h"
#include "support/bare_collection.h"

namespace zum::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using Repair = BareCollectionTest;

// A collection without a style cannot make a partition, so every addition to it fails.
TEST_F(Repair, AFailedFirstBatchIsTriedAgainAfterItsDeadline) {
  MovedClock clock;
  record.service_mode = Service::kIndex | Service::kRepair;
  submit(SubmitType::kAdd, {"a"});
  EXPECT_EQ(MultCollectionStep(gsv, collection), ServiceResult::kWorked);
  EXPECT_EQ(dir.read("collectn.stp"), "REPAIR\n");
  EXPECT_EQ(MultRunNow(gsv, collection), kOk);
  EXPECT_EQ(record.status, CollectionStatus::kUp) << state.text();
  EXPECT_EQ(MultCollectionStep(gsv, collection), ServiceResult::kIdle);

  clock.advance_seconds(mode.est_work_length + 2);
  EXPECT_EQ(MultCollectionStep(gsv, collection), ServiceResult::kWorked);
  EXPECT_THAT(read_log().batches.at(0).item_retries, ElementsAre(1));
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

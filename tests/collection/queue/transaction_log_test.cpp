/*
 * Reads and writes the transaction log, damages it and breaks off commits in a test directory.
 * TrnPrepare leaves the new log in trans/temp.trn, and a commit turns it into trans/data.trn and
 * pdd/temp.pdd into the next numbered generation. SysLock finishes or drops what an interrupted
 * commit left, so the later tests stop half-way, take the lock and look at the files.
 */
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>

#include "collection/partitions/descriptor.h"
#include "collection/queue/collection_lock.h"
#include "collection/queue/commit.h"
#include "support/bare_collection.h"
#include "support/faults.h"

namespace zum::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

struct Log : BareCollectionTest {
  // Stops after TrnPrepare, so data.trn is untouched and the result is read from temp.trn. `as`
  // selects the form in which times are written.
  std::string written(const TransactionLog& log, CollectionState as) {
    record.state = as;
    gsv->locals->collection = collection;
    EXPECT_EQ(TrnPrepare(gsv, collection, log), kOk);
    gsv->locals->collection = nullptr;
    return dir.read("trans/temp.trn");
  }
};

// The highest batch, 7, comes first, so taking the number of the last START read, 3, would fail
// the test. Partition 12 is named only by the merge. The last two fields of some SUBMIT lines name
// a work file and its time, which recovery compares before it deletes the file.
constexpr char kSample[] =
    "LAST LOGCHECK \"0\"\nLAST CLEAN \"-1300000000\"\nLAST OPTIMIZE \"0\"\nLAST MAINTENANCE \"0\"\n"
    "START 0 7 MRG 0000012 \"-1300000000\" \"-1299999700\" 250 \nMRG 0 \"c/parts/00000003\"\nEND\n"
    "START 1 2 BULKADD 0000009 \"-1300000000\" \"-1299999700\" \nBULKADD 2 \"big\" 4096 10 1\nEND\n"
    "START 0 3 CLEAN - \"-1300000000\" \"-1299999700\" \nEND\n"
    "SUBMIT 0 ADD \"a b\" t00000ff \"-1300000001\"\nSUBMIT 1 DEL \"k\"\n"
    "SUBMIT 0 BULKADD \"f\" 5 0  1 \nSUBMIT 0 BULKDELETE \"g\" 0 0 0 t0000100 \"-1300000001\"\n";

TEST_F(Log, IsWrittenBackByteForByteInEitherFormOfTime) {
  dir.write("trans/data.trn", kSample);
  // The partition must be listed before the log is read: the MRG item ending in 00000003 then
  // marks it as merging.
  ASSERT_EQ(record.partitions.push_back({.number = 3}), kOk);
  const TransactionLog log = read_log();
  EXPECT_EQ(log.highest_batch, 7U);
  EXPECT_EQ(record.descriptor.highest_partition, 12U);
  EXPECT_TRUE(record.partitions[0].merging);
  EXPECT_EQ(written(log, CollectionState::kDirectory), kSample);

  // The old form has no MAINTENANCE line, yet reading it back gives the full sample again, so a
  // missing line must read as "0".
  const std::string old = written(log, CollectionState::kOldVersion);
  EXPECT_THAT(old, Not(HasSubstr("MAINTENANCE")));
  EXPECT_THAT(old, HasSubstr(" 1998\""));
  dir.write("trans/data.trn", old);
  EXPECT_EQ(written(read_log(), CollectionState::kDirectory), kSample);
}

TEST_F(Log, DamageIsToldFromAFailedReadAndNeitherPassesForTheEnd) {
  TransactionLog log;
  for (const char* text : {"junk\n", "LAST CLEAN\n", "LAST NAP \"0\"\n", "LAST CLEAN \"soon\"\n", "START 0 1 ADD\n",
                           "START 0 1 MRG 1 0 0\n", "START 0 1 ADD 1 0 0\nADD 0\n", "START 0 1 ADD 1 0 0\nCLEAN 0 x\n",
                           "START 0 1 BULKADD 1 0 0\nBULKADD 0 f\n"}) {
    dir.write("trans/data.trn", text);
    EXPECT_EQ(TrnRead(gsv, collection, &log), kLogDamaged) << text;
  }
  // A batch whose lines are sound but which has no END is dropped without counting as damage, and
  // surplus fields on its START line do no harm.
  dir.write("trans/data.trn", "START 0 1 ADD 1 0 0 more fields\nADD 0 \"no end\"\n");
  EXPECT_THAT(read_log().batches, IsEmpty());

  const ScopedFault fault({Operation::kRead}, 1);
  EXPECT_EQ(TrnRead(gsv, collection, &log), kFailed);
}

TEST_F(Log, TheNextLockHolderFinishesACommitButNeverHalfWrittenFiles) {
  mode.general_retry_count = 0;
  dir.write("pdd/temp.pdd", "half");
  dir.write("trans/temp.trn", "half");
  ASSERT_EQ(SysLock(gsv, collection), kOk);
  EXPECT_FALSE(dir.has("pdd/temp.pdd") || dir.has("trans/temp.trn"));

  dir.write("pdd/00000004.pdd", "old");
  dir.write("pdd/temp.pdd", "new");
  // The complete log in temp.trn is what makes this commit worth finishing. The text "new" is no
  // more a real descriptor than "half" was above, yet it gets installed as generation 5.
  ASSERT_EQ(TrnPrepare(gsv, collection, {.requests = {{.argument = "waiting"}}}), kOk);
  {
    const ScopedFault fault({Operation::kRename}, 1);
    EXPECT_EQ(TrnCommitPartitions(gsv, collection), kFailed);
  }
  ASSERT_EQ(SysUnlock(gsv, collection), kOk);
  ASSERT_FALSE(dir.has("trans/data.trn"));

  ASSERT_EQ(SysLock(gsv, collection), kOk);
  EXPECT_EQ(dir.read("pdd/00000005.pdd"), "new");
  EXPECT_THAT(Arguments(read_log()), ElementsAre("waiting"));
}

TEST_F(Log, ACommitKeepsTheGenerationThatItCannotTouch) {
  dir.write("pdd/00000004.pdd", "old");
  ASSERT_EQ(PddCurrentName(gsv, collection), kOk);
  ASSERT_EQ(SysLock(gsv, collection), kOk);
  dir.write("pdd/temp.pdd", "new");
  ASSERT_EQ(TrnPrepare(gsv, collection, {.requests = {{.argument = "waiting"}}}), kOk);
  {
    // Every write fails from the first one on, so the commit may need no disk space once
    // TrnPrepare has succeeded.
    const ScopedFault full_disk({Operation::kWrite}, 1, FaultAction::kFailFromThen, ENOSPC);
    EXPECT_EQ(TrnCommitPartitions(gsv, collection), kOk) << state.text();
  }
  ASSERT_EQ(SysUnlock(gsv, collection), kOk);
  EXPECT_EQ(dir.read("pdd/00000004.pdd"), "old");
  EXPECT_EQ(dir.read("pdd/00000005.pdd"), "new");
  EXPECT_THAT(Arguments(read_log()), ElementsAre("waiting"));
}

TEST_F(Log, RecoveryDeletesOnlyTheWorkFilesThatTheLogHasRead) {
  submit(SubmitType::kAdd, {"read"});
  submit(SubmitType::kAdd, {"rewritten"});
  TransactionLog log;
  ASSERT_EQ(TrnScanWork(gsv, collection, &log), kOk);
  ASSERT_EQ(TrnPrepare(gsv, collection, log), kOk);
  std::filesystem::remove(dir / "trans/data.trn");
  const std::filesystem::path rewritten = dir / "work/t0000001.wrk";
  // A changed time means that the file may hold something the log has not read. Recovery therefore
  // keeps t0000001 and deletes t0000000, whose time still matches.
  std::filesystem::last_write_time(rewritten, std::filesystem::last_write_time(rewritten) + std::chrono::hours(1));

  ASSERT_EQ(SysLock(gsv, collection), kOk);
  ASSERT_EQ(SysUnlock(gsv, collection), kOk);
  EXPECT_FALSE(dir.has("work/t0000000.wrk"));
  EXPECT_TRUE(dir.has("work/t0000001.wrk"));
  EXPECT_THAT(Arguments(read_log()), ElementsAre("read", "rewritten"));
}

}  // namespace
}  // namespace zum::test

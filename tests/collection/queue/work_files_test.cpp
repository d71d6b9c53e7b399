/*
 * Submits items into numbered files under work/ and scans them back into a transaction log. A file
 * counts as complete once it has its closing EOS line; one without it is left alone, marked or
 * moved to the morgue, depending on its lock and on earlier scans. The tests therefore often scan
 * more than once and compare the requests, the reported codes and the files that remain.
 */
#include <string>
#include <vector>

#include "messages/collection_files.h"
#include "messages/collections.h"
#include "messages/transactions.h"
#include "storage/files/locks.h"
#include "support/bare_collection.h"
#include "support/faults.h"

namespace zum::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct WorkFiles : BareCollectionTest {
  // Starts from an empty log each time, so whatever carries over between two scans does so through
  // the files or the collection.
  TransactionLog scan() {
    TransactionLog log;
    EXPECT_EQ(TrnScanWork(gsv, collection, &log), kOk);
    return log;
  }
};

TEST_F(WorkFiles, HoldTheAcceptedItemsInTheirFixedForm) {
  // The item with a line break and the one of 256 characters are each reported and left out, while
  // the rest of the submission goes through. Backslashes are stored as they are, not doubled.
  submit(SubmitType::kAdd, {"a b", "two\nlines", std::string(256, 'x'), R"(c:\dir\\f)"});
  submit(SubmitType::kBulkAdd, {"bulk"}, {7, 100, true});
  EXPECT_EQ(dir.read("work/t0000000.wrk"),
            "SUBMIT 0  ADD \"a b\"\nSUBMIT 0  ADD \"c:\\dir\\\\f\"\nSUBMIT 0  EOS \"\"\n");
  EXPECT_EQ(dir.read("work/t0000001.wrk"), "SUBMIT 0 BULKADD \"bulk\" 7 100 1\nSUBMIT 0  EOS \"\"\n");
  EXPECT_THAT(state.take_codes(), ElementsAre(msg::kSubmittedItemHasControl, msg::kSubmittedItemTooLong));

  mode.min_disk_free = UINT32_MAX;
  EXPECT_EQ(TrnSubmit(gsv, collection, SubmitType::kAdd, {}), kFailed);
  EXPECT_THAT(state.take_codes(), ElementsAre(msg::kCollectionDiskLow));
}

TEST_F(WorkFiles, EveryKeyComesBackAsItWasSubmitted) {
  std::vector<std::string> keys = {"", std::string(255, '"'), R"(x" 0 0 1 "y)"};
  // The list grows while it is walked, hence the index instead of an iterator. Only keys shorter
  // than five characters are extended, and the limit is tested once per five additions, so the
  // loop ends with 2003 keys. The third seed imitates a closing quote followed by number fields.
  for (std::size_t i = 0; i < keys.size() && keys.size() < 2000; ++i) {
    for (const char c : {'a', '\\', '"', '\'', ' '}) {
      if (keys[i].size() < 5) keys.push_back(keys[i] + c);
    }
  }
  submit(SubmitType::kDelete, keys);
  const TransactionLog log = scan();
  EXPECT_EQ(Arguments(log), keys);

  ScopedChannel file(gsv);
  ASSERT_EQ(file.open(record.paths.transaction_log.c_str(), OpenMode::kCreate), kOk);
  ASSERT_EQ(TrnWrite(gsv, log, file.get()), kOk);
  EXPECT_EQ(Arguments(read_log()), keys);
}

TEST_F(WorkFiles, BadLinesAreSkippedAndFilesWithoutRequestsGoToo) {
  // The first three lines are reported, one code each. The empty line is passed over in silence,
  // and "late" is ignored because it follows EOS.
  dir.write("work/t0000000.wrk",
            "SUBMIT\nSUBMIT 0 ADD\nSUBMIT 0 FLY \"a\"\n\nSUBMIT 0 EOS \"\"\nSUBMIT 0 ADD \"late\"\n");
  dir.write("work/t0000001.wrk", "SUBMIT 0 BULKADD \"short\"\r\nSUBMIT 0 EOS \"\"\n");
  const TransactionLog log = scan();
  EXPECT_THAT(state.codes(), ElementsAre(msg::kTransactionLineBad, msg::kTransactionLineBad, msg::kTransactionLineBad));
  ASSERT_THAT(Arguments(log), ElementsAre("short"));
  EXPECT_EQ(log.requests[0].bulk, BulkRange{});
  ASSERT_EQ(TrnRemoveWorkFiles(gsv, log), kOk);
  EXPECT_TRUE(std::filesystem::is_empty(dir / "work"));
}

TEST_F(WorkFiles, TheOldestAreReadFirstAndABacklogIsReported) {
  MovedClock clock;
  mode.max_new_work = 2;
  for (const char* key : {"f", "e", "d", "c", "b", "a"}) {
    submit(SubmitType::kAdd, {key});
    // Each submission is a second older than the one before, so "a", submitted last, is read
    // first.
    clock.advance_seconds(-1);
  }
  EXPECT_THAT(Arguments(scan()), ElementsAre("a", "b"));
  EXPECT_THAT(state.codes(), ElementsAre(msg::kWorkBacklog));
}

TEST_F(WorkFiles, AnIncompleteOneGoesToTheMorgueOnlyWhenItsWriterHasGone) {
  const std::string path = dir.write("work/t0000000.wrk", "SUBMIT 0  ADD \"a\"\nSUBMIT 0  ADD \"b");
  dir.write("work/t0000001.wrk", "");
  ASSERT_EQ(IO_lock(gsv, path.c_str(), 0), kOk);
  EXPECT_THAT(scan().work_files, IsEmpty());
  // The second scan matters: an abandoned file is only marked by one scan and moved by the next,
  // so a single scan could not show that the lock protects it.
  EXPECT_THAT(scan().work_files, IsEmpty());
  EXPECT_FALSE(dir.has("work/t0000000.bad") || dir.has("work/t0000001.bad"));

  ASSERT_EQ(IO_unlock(gsv, path.c_str(), 0), kOk);
  EXPECT_THAT(Arguments(scan()), IsEmpty());
  // The mark is five bytes long, "test" and its terminating null. The scan that leaves it returns
  // no requests; the next one rescues the complete line "a" and drops the broken "b".
  EXPECT_EQ(dir.read("work/t0000000.bad"), std::string("test", 5));
  EXPECT_THAT(Arguments(scan()), ElementsAre("a"));
  EXPECT_THAT(state.codes(), ElementsAre(msg::kMovedToMorgue, msg::kWorkFileIncomplete, msg::kTransactionLine,
                                         msg::kWorkFileIncompleteEnd));
  EXPECT_TRUE(dir.has("morgue/t0000000.wrk"));

  // The empty file has drawn no report so far. With the clock a hundred seconds on, two more scans
  // clear it away too.
  MovedClock clock;
  clock.advance_seconds(100);
  scan();
  scan();
  EXPECT_TRUE(std::filesystem::is_empty(dir / "work"));
}

}  // namespace
}  // namespace zum::test

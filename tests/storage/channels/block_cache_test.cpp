/*
 * Checks what the block cache keeps in memory, what it sends to disk and when. The tests write and
 * read through cached handles, then compare with the file's bytes as the directory helper sees
 * them, or count the system reads. A ScopedFault with the number 0 fails nothing and serves as a
 * counter. The fixture's cache has 32 blocks, so a file of some tens of blocks is enough to push
 * others out.
 */
#include <filesystem>

#include "storage/channels/channel_fixture.h"
#include "storage/channels/channel_layer.h"
#include "storage/channels/scoped_block.h"

namespace zum::test {
namespace {

using CachedFiles = ChannelFixture;

TEST_F(CachedFiles, OnlyTheLastPlainCloseDropsChanges) {
  const ChannelHandle file = Open("f", OpenMode::kCreate, kCachedFile);
  ASSERT_TRUE(Write(file, 5000, "late"));
  // This second handle on the same file closes first, so the change made through the other one has
  // to survive.
  EXPECT_EQ(QCT_close(gsv, Open("f", OpenMode::kRead, kCachedFile)), kOk);
  // Byte 4999 lies in the gap before the write and reads as zero. The file ends at 5004, so 5 of
  // the 10 bytes come back; the explicit length keeps the leading zero in the literal.
  EXPECT_EQ(Read(file, 4999, 10), std::string("\0late", 5));
  // The last close has no flush flag, so the cached change is dropped and the file stays as empty
  // as the open made it.
  EXPECT_EQ(QCT_close(gsv, file), kOk);
  EXPECT_EQ(dir.read("f"), "");
}

TEST_F(CachedFiles, LongWritesAndExtensionsGoStraightToTheFile) {
  const ChannelHandle file = Open("f", OpenMode::kCreate, kCachedFile);
  ASSERT_TRUE(Write(file, 100, Pattern(20000)));
  // The write ends at 20100. With blocks of 1024 bytes, 19 full ones (19456 bytes) are on disk and
  // the last 644 bytes wait in the cache.
  EXPECT_EQ(dir.read("f").size(), 19 * kBlockBytes);
  // 20200 is still inside the twentieth block, which ends at 20480, so the file on disk does not
  // grow.
  EXPECT_EQ(QCT_extend(gsv, file, 100, {}), 20200);
  EXPECT_EQ(dir.read("f").size(), 19 * kBlockBytes);
  // This extension leaves the cached block behind, and the file takes its full new size at once.
  EXPECT_EQ(QCT_extend(gsv, file, 10000, {}), 30200);
  EXPECT_EQ(dir.read("f").size(), 30200);
  // Covers both the blocks written directly and the tail that was held in the cache.
  EXPECT_TRUE(Read(file, 100, 20000) == Pattern(20000));
  EXPECT_EQ(QCT_seek(gsv, file, 0, static_cast<SeekOrigin>(3)), -1);
}

TEST_F(CachedFiles, LongReadsMoveThePositionAndSeeChanges) {
  std::string bytes = Pattern(12000);
  dir.write("f", bytes);
  const ChannelHandle file = Open("f", OpenMode::kRead, kCachedFile);
  const ScopedFault reads({Operation::kRead}, 0);
  EXPECT_TRUE(Read(file, kCurrentPosition, 5000) == bytes.substr(0, 5000));
  EXPECT_TRUE(Read(file, kCurrentPosition, 5000) == bytes.substr(5000, 5000));
  // One system read for each long request, although each spans several blocks.
  EXPECT_EQ(reads.count(), 2);

  // The file was opened for reading, so the mode is raised before the change.
  ASSERT_EQ(QCT_set_mode(gsv, file, OpenMode::kUpdate), kOk);
  ASSERT_TRUE(Write(file, 3000, "new"));
  // The long read must show the three new bytes, which no flush has sent to disk.
  EXPECT_TRUE(ReadAll(file) == bytes.replace(3000, 3, "new"));
}

TEST_F(CachedFiles, AReadBringsInTheBlocksItSpansThatAreMissingInOneRead) {
  // Three full blocks and a short fourth one, so that the file's end falls inside a block.
  const std::string bytes = Pattern(3 * kBlockBytes + 100);
  dir.write("f", bytes);
  const ChannelHandle file = Open("f", OpenMode::kRead, kCachedFile);
  const ScopedFault reads({Operation::kRead}, 0);
  EXPECT_TRUE(Read(file, 2 * kBlockBytes + 10, 50) == bytes.substr(2 * kBlockBytes + 10, 50));
  EXPECT_EQ(reads.count(), 1);
  // The first two blocks come in together, the third is cached, and the last is read alone.
  EXPECT_TRUE(Read(file, 10, 4000) == bytes.substr(10, 4000));
  EXPECT_EQ(reads.count(), 3);
  EXPECT_TRUE(ReadAll(file) == bytes);
  // All four blocks are cached by now, so reading the whole file costs no further system read.
  EXPECT_EQ(reads.count(), 3);
}

// A file cut short behind the cache's back fails a read that reaches beyond its new end, and keeps no block of what is
// gone: the blocks it still holds read as before, the others fail again.
TEST_F(CachedFiles, AReadOfBlocksThatAreGoneFailsAndCachesNoneOfThem) {
  const std::string bytes = Pattern(4 * kBlockBytes);
  dir.write("f", bytes);
  const ChannelHandle file = Open("f", OpenMode::kRead, kCachedFile);
  // The cut comes after the open. It leaves block 0 whole and 100 bytes of block 1, ending the
  // file at 1124.
  std::filesystem::resize_file(dir / "f", kBlockBytes + 100);
  EXPECT_EQ(Read(file, 10, 3000), "failed");
  EXPECT_TRUE(Read(file, 10, 500) == bytes.substr(10, 500));
  // Bytes 1034 to 1083 still exist, but their block is no longer complete, and a block that comes
  // up short is refused as a whole.
  EXPECT_EQ(Read(file, kBlockBytes + 10, 50), "failed");
  EXPECT_EQ(Read(file, 3 * kBlockBytes, 50), "failed");
  state.clear_messages();
}

TEST_F(CachedFiles, AFileOfHighPriorityOutlastsAScan) {
  dir.write("hot", Pattern(100));
  dir.write("scanned", Pattern(100 * kBlockBytes));
  const ChannelHandle hot = Open("hot", OpenMode::kRead, kCachedFile, PriorityFlags(3));
  const ChannelHandle scanned = Open("scanned", OpenMode::kRead, kCachedFile, ChannelFlag::kSequential);
  const ScopedFault reads({Operation::kRead}, 0);
  ReadAll(hot);
  for (int block = 0; block < 100; ++block)
    Read(scanned, block * kBlockBytes, 1);
  ReadAll(hot);
  // One read for the hot file and 100 for the scan. The second pass over the hot file adds none,
  // though the scan alone would fill the 32 blocks three times.
  EXPECT_EQ(reads.count(), 101);
}

TEST_F(CachedFiles, ReleaseActionsWriteOrDiscardTheBlock) {
  const ChannelHandle file = Open("f", OpenMode::kCreate, kCachedFile);
  const auto change = [&](char first, BlockFlags action) {
    ScopedBlock block(gsv, file);
    ASSERT_EQ(block.pin(0), kOk);
    block.data()[0] = first;
    // One byte counts as content, which is why the file below is "y" and not a full block.
    block.mark_changed(1);
    EXPECT_EQ(block.release(action), kOk);
  };
  change('x', BlockFlag::kDiscard);
  // Discarding takes back the growth of the file as well as the byte.
  EXPECT_EQ(QCT_size(gsv, file), 0);
  change('y', BlockFlag::kWriteNow);
  EXPECT_EQ(dir.read("f"), "y");
}

TEST_F(CachedFiles, HeldChangesStayOffTheDiskUntilCommitted) {
  dir.write("f", "old");
  const ChannelHandle file = Open("f", OpenMode::kUpdate, kCachedFile);
  const ChannelHandle other = Open("other", OpenMode::kCreate, kCachedFile);
  // kUnchanged leaves the open mode as it is, so this call just adds the hold.
  ASSERT_EQ(QCT_set_mode(gsv, file, OpenMode::kUnchanged, ChannelFlag::kHoldChanges), kOk);
  const auto change = [&] {
    // The file grows to 25000 bytes, or 25 of the 32 blocks, all of which must stay in memory. The
    // 100 writes to the other file then have to make do with what is left, without forcing a held
    // block out.
    ASSERT_TRUE(Write(file, 0, Pattern(20000)));
    ASSERT_EQ(QCT_extend(gsv, file, 5000, {}), 25000);
    for (int i = 0; i < 100; ++i)
      ASSERT_TRUE(Write(other, kCurrentPosition, Pattern(1000)));
    EXPECT_EQ(dir.read("f"), "old");
  };

  change();
  // 40000 bytes need 40 blocks. Held blocks may not be written to make room, so the write fails.
  EXPECT_FALSE(Write(file, 0, Pattern(40000)));
  EXPECT_THAT(state.take_codes(), ElementsAre(msg::kCacheFull));
  EXPECT_EQ(QCT_control(gsv, file, QCT_CTL_REFRESH | QCT_CTL_DISCARD), kOk);
  EXPECT_EQ(ReadAll(file), "old");

  // The hold outlasts the discard. Extending by 5000 gives 25000 again because the discarded
  // growth is gone too.
  change();
  EXPECT_EQ(QCT_control(gsv, file, QCT_CTL_FLUSH | Control::kReleaseHold), kOk);
  EXPECT_TRUE(dir.read("f") == Pattern(20000) + std::string(5000, '\0'));
}

TEST_F(CachedFiles, AFailedWriteBackIsReportedAndLosesNothing) {
  const std::string bytes = Pattern(60000);
  for (const bool as_member : {false, true}) {
    FailEach({Operation::kOpen, Operation::kRead, Operation::kWrite}, [&](const ScopedFault& fault) {
      // Messages of the run before would spoil the check that ties messages to a fault.
      state.clear_messages();
      ChannelHandle outer = kNoChannel;
      if (QCT_open(gsv, kCachedFile, dir.write("f", "").c_str(), OpenMode::kUpdate, {}, {}, &outer) != kOk) return;
      const ChannelHandle file = as_member ? OpenMember(outer, "m") : outer;
      int failures = 0;
      // The writes run from the end of the file to its start. 60000 bytes are 59 blocks, more than
      // the cache holds, so blocks are written back while later writes go on.
      for (int offset = 57000; offset >= 0; offset -= 3000) {
        // A failed write is repeated with the same bytes. Each run has one fault at most, so a
        // second failure is an error.
        while (!Write(file, offset, bytes.substr(offset, 3000)))
          ASSERT_EQ(++failures, 1);
      }
      // The member comes first because its blocks go into the container, whose own flush then
      // takes them to disk. For a plain file both handles are the same.
      for (const ChannelHandle handle : {file, outer}) {
        while (QCT_control(gsv, handle, QCT_CTL_FLUSH | QCT_CTL_DROP) != kOk)
          ASSERT_EQ(++failures, 1);
      }
      EXPECT_EQ(failures == 1, fault.struck());
      EXPECT_EQ(state.messages().empty(), !fault.struck());

      // A fault that has not struck yet may hit this read, so one failure is allowed. The drop
      // above means that the bytes have to come from the file.
      std::string back = ReadAll(file);
      if (back == "failed") back = ReadAll(file);
      EXPECT_TRUE(back == bytes);
      if (as_member) QCT_close(gsv, file);
      QCT_close(gsv, outer);
    });
  }
}

TEST_F(CachedFiles, AFileThatCannotBeWrittenDoesNotBlockTheOthers) {
  dir.write("stuck", "old");
  dir.write("other", Pattern(200 * kBlockBytes));
  // The cache accepts the write though the file is open for reading. The trouble shows when the
  // block is to be written back.
  ASSERT_TRUE(Write(Open("stuck", OpenMode::kRead, kCachedFile), 0, "new"));
  const ChannelHandle other = Open("other", OpenMode::kRead, kCachedFile);
  int failures = 0;
  for (int block = 0; block < 200; ++block) {
    // Reading 200 blocks needs the stuck block's place sooner or later. A read may fail then, but
    // fewer than ten failures are allowed over the whole scan.
    while (Read(other, block * kBlockBytes, 1) == "failed")
      ASSERT_LT(++failures, 10);
  }
  EXPECT_THAT(state.take_codes(), Contains(msg::kBlockWriteShort));
}

TEST_F(CachedFiles, EndingTheLayerWritesWhatIsStillOpen) {
  // Neither handle is closed, so writing the changes falls to QCT_term.
  ASSERT_TRUE(Write(Open("f", OpenMode::kCreate, kCachedFile), 0, "file"));
  ASSERT_TRUE(Write(OpenMember(Open("box", OpenMode::kCreate, kCachedFile), "m"), 0, "member"));
  EXPECT_EQ(QCT_term(gsv), kOk);
  // The layer has to run again before the container can be opened for the last check.
  ASSERT_EQ(QCT_init(gsv, 0, 0), kOk);
  EXPECT_EQ(dir.read("f"), "file");
  EXPECT_EQ(ReadAll(OpenMember(Open("box", OpenMode::kRead, kCachedFile), "m", OpenMode::kRead)), "member");
}

}  // namespace
}  // namespace zum::test

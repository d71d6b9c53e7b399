/*
 * Tests the channel calls from plain files up to shared descriptors, pinned blocks, vector reads
 * and whole-file utilities. Most tests open through the fixture, act through the QCT calls and
 * then look at the file itself or at the messages left in the instance. ScopedFault makes a chosen
 * system call fail, or with the number 0 just counts the calls, which shows how often the system
 * was asked. The shared tests lean on the fixture's limit of five open files.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "messages/statistics.h"
#include "storage/channels/channel_fixture.h"
#include "storage/channels/channel_layer.h"
#include "storage/channels/channel_utilities.h"
#include "storage/channels/driver.h"
#include "storage/channels/open_file_cache.h"
#include "storage/channels/scoped_block.h"
#include "storage/paths/temp_names.h"

namespace zum::test {
namespace {

using DirectFiles = ChannelFixture;
using SharedFiles = ChannelFixture;
using CompoundDriver = ChannelFixture;
using ChannelUtilities = ChannelFixture;

// The empty braces stand for the end iterator. Leftover temporary files count too, which is what
// the callers want to see.
auto FilesIn(const TempDir& dir) { return std::distance(std::filesystem::directory_iterator(dir.path()), {}); }

TEST_F(DirectFiles, OpenFollowsTheMode) {
  const auto open = [&](const std::string& path, OpenMode mode) {
    ChannelHandle handle = kNoChannel;
    return QCT_open(gsv, ChannelClass::kDefault, path.c_str(), mode, {}, {}, &handle);
  };
  // The quiet flag keeps the failure but not its message, as the empty list below shows.
  EXPECT_EQ(open(dir / "f", OpenMode::kRead | OpenMode::kQuiet), kFailed);
  // The directory exists, but it is not a file, so the answer is no and nothing is reported.
  EXPECT_FALSE(IO_file_exists(gsv, dir.path().c_str()));
  EXPECT_THAT(state.messages(), IsEmpty());
  EXPECT_EQ(open(dir / "f", OpenMode::kRead), kFailed);
  EXPECT_THAT(state.take_text(), testing::HasSubstr(dir / "f (mode R)"));

  const std::string path = dir.write("f", "old");
  // Exclusive creation refuses a file that is already there.
  EXPECT_EQ(open(path, OpenMode::kCreate | OpenMode::kExclusive), kFailed);
  // Updating keeps the content, while creating cuts it to nothing.
  EXPECT_EQ(open(path, OpenMode::kUpdate), kOk);
  EXPECT_EQ(dir.read("f"), "old");
  EXPECT_EQ(open(path, OpenMode::kCreate), kOk);
  EXPECT_EQ(dir.read("f"), "");
}

TEST_F(DirectFiles, KeepAPosition) {
  const ChannelOption start = {ChannelOptionKey::kInitialOffset, 2};
  ChannelHandle file = kNoChannel;
  ASSERT_EQ(QCT_open_file(gsv, QCT_KIND_TEXT_IN, Caching::kCached, dir.write("f", "abcdef").c_str(), OpenMode::kRead,
                          {}, {&start, 1}, &file),
            kOk);
  EXPECT_EQ(Read(file, kCurrentPosition, 2), "cd");
  // The initial offset of 2 and the two bytes read put the position at 4, and three back gives 1.
  EXPECT_EQ(QCT_seek(gsv, file, -3, SeekOrigin::kCurrent), 1);
  EXPECT_EQ(Read(file, kCurrentPosition, 1), "b");
  EXPECT_EQ(QCT_size(gsv, file), 6);
  // The last read left the position at 2, yet nothing comes back: asking for the size moves the
  // position to the end.
  EXPECT_EQ(Read(file, kCurrentPosition, 1), "");
  // Reading beyond the end is an empty result and no error, unlike the negative offset below.
  EXPECT_EQ(Read(file, 100, 1), "");
  // Seven back from the end of six bytes would be -1, so the seek is refused.
  EXPECT_LT(QCT_seek(gsv, file, -7, SeekOrigin::kFileEnd), 0);
  EXPECT_EQ(Read(file, -5, 1), "failed");
}

TEST_F(DirectFiles, AnErrorIsNotTheEndOfTheFile) {
  dir.write("f", Pattern(9000));
  for (const ChannelClass channel_class : {ChannelClass::kDirect, ChannelClass::kShared, kCachedFile}) {
    const ChannelHandle file = Open("f", OpenMode::kRead, channel_class);
    // One length fits in a block and the other spans several. Both lie within the 9000 bytes, so
    // an empty or short answer could not be right.
    for (const int length : {10, 5000}) {
      // Fails the first system read. Nothing of the file is cached at that point, so the cached
      // handle has to make that read as well.
      const ScopedFault fault({Operation::kRead}, 1);
      EXPECT_EQ(Read(file, 0, length), "failed");
      EXPECT_THAT(state.take_codes(), Contains(msg::kChannelReadFailed));
    }
    QCT_close(gsv, file);
  }
}

TEST_F(DirectFiles, AClosedHandleIsRefused) {
  for (const ChannelClass channel_class : {ChannelClass::kDirect, ChannelClass::kShared, kCachedFile}) {
    const ChannelHandle file = Open("f", OpenMode::kUpdate, channel_class);
    QCT_close(gsv, file);
    // The handle's number outlives the close but must no longer reach a file.
    EXPECT_FALSE(Write(file, 0, "x"));
    EXPECT_THAT(state.take_text(), testing::StartsWith("Internal error"));
  }
}

TEST_F(DirectFiles, AWishToStopFailsEveryOperationButStillCloses) {
  const ChannelHandle file = Open("f", OpenMode::kCreate, ChannelClass::kDirect);
  // A result of 1 asks the running operation to stop.
  gsv->YieldFnc = [](void*, int) -> std::int16_t { return 1; };
  EXPECT_FALSE(Write(file, 0, "x"));
  const ScopedFault closes({Operation::kClose}, 0);
  // The close reports the stop as a failure, yet the descriptor is still given back, as the count
  // shows.
  EXPECT_EQ(QCT_close(gsv, file), kFailed);
  EXPECT_EQ(closes.count(), 1);
  // Removed again so that the end of the test runs without the wish to stop.
  gsv->YieldFnc = nullptr;
  EXPECT_EQ(dir.read("f"), "");
}

TEST_F(DirectFiles, AnExistenceTestServesTheNextOpenUnlessTheFileWasReplaced) {
  const std::string path = dir.write("f", "old");
  // Switches on keeping the descriptor that an existence test has opened.
  EXPECT_FALSE(IO_keep_open(gsv, true));
  const ScopedFault opens({Operation::kOpen}, 0);
  ASSERT_TRUE(IO_file_exists(gsv, path.c_str()));
  EXPECT_EQ(ReadAll(Open("f", OpenMode::kRead, kCachedFile)), "old");
  // The existence test and the open after it share a single system open.
  EXPECT_EQ(opens.count(), 1);

  ASSERT_TRUE(IO_file_exists(gsv, path.c_str()));
  // The kept descriptor now belongs to a file that has lost its name. The next open must notice
  // this and not hand out the old content.
  std::rename(dir.write("g", "new").c_str(), path.c_str());
  EXPECT_EQ(ReadAll(Open("f", OpenMode::kRead, ChannelClass::kDirect)), "new");
}

TEST_F(DirectFiles, TheSizeSeenByTheOpenAnswersOnceAndThenTheFileIsAskedAgain) {
  dir.write("f", "abc");
  const ChannelHandle file = Open("f", OpenMode::kRead, ChannelClass::kDirect);
  const ScopedFault inspections({Operation::kInspect}, 0);
  EXPECT_EQ(QCT_size(gsv, file), 3);
  // The open already learned the size, so the first question costs no system call.
  EXPECT_EQ(inspections.count(), 0);

  // The stream is a temporary and closes at the end of the statement, so the two bytes are in the
  // file before the next line.
  std::ofstream(dir / "f", std::ios::app) << "de";
  EXPECT_EQ(QCT_size(gsv, file), 5);
  EXPECT_EQ(Read(file, 3, 100), "de");
  // One inspection in all: the second size question made it, and the read needed none.
  EXPECT_EQ(inspections.count(), 1);
}

TEST_F(DirectFiles, APipeIsReadOnAfterAShortRead) {
  const std::string path = dir / "pipe";
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  // Opening a pipe waits for the other end, so the writer needs a thread of its own.
  std::thread writer([&] {
    std::ofstream out(path);
    out << "ab" << std::flush;
    // The pause lets the reader take "ab" first and find that it has to read on for the rest.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    out << "cd";
  });
  const ChannelHandle pipe = Open("pipe", OpenMode::kRead, ChannelClass::kDirect);
  EXPECT_EQ(Read(pipe, 0, 4), "abcd");
  writer.join();
}

// A network or user-space file system may give fewer bytes a call than asked for, as the suite's short-read runs make
// every file do. A read still brings all that the file holds, through every kind of handle. One that may stop short,
// as a stream's fill does, takes what one transfer of a plain file brings; taking turns with plain reads, which still
// read on, it neither loses nor repeats a byte.
TEST_F(DirectFiles, EveryReadBringsAllThatTheFileHolds) {
  const std::string bytes = Pattern(5000);
  const std::string path = dir.write("f", bytes);
  const char* limit_text = std::getenv("ZUM_SHORT_READ_BYTES");
  // 0 means that reads are not shortened in this run.
  const std::int32_t limit = limit_text != nullptr ? std::atoi(limit_text) : 0;
  if (limit != 0) {
    const int raw = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::string some(bytes.size(), '\0');
    EXPECT_EQ(pread(raw, some.data(), some.size(), 0), limit);  // The shortening is in place.
    close(raw);
  }
  for (const ChannelClass channel_class : {ChannelClass::kDirect, ChannelClass::kShared, kCachedFile}) {
    for (const OpenMode mode : {OpenMode::kRead, OpenMode::kUpdate}) {
      SCOPED_TRACE(testing::Message() << ToNumber(channel_class) << " " << ToNumber(mode));
      const ChannelHandle file = Open("f", mode, channel_class);
      EXPECT_EQ(Read(file, 0, 6000), bytes);
      EXPECT_EQ(Read(file, 1234, 3000), bytes.substr(1234, 3000));

      // Only a plain file opened for reading, and not through the block cache, lets one transfer answer.
      const bool may_stop_short = limit != 0 && mode == OpenMode::kRead && channel_class != kCachedFile;
      std::string taken;
      std::array<char, 6000> piece;
      // Takes turns between a read that may stop short and a plain one. Each gives its offset,
      // computed from what has been taken so far, so a lost or repeated byte would show in the
      // text.
      for (bool some = true;; some = !some) {
        const auto at = static_cast<std::int32_t>(taken.size());
        const auto rest = static_cast<std::int32_t>(bytes.size()) - at;
        const std::int32_t count = some ? QCT_read_some(gsv, file, at, piece.size(), piece.data())
                                        : QCT_read(gsv, file, at, 1500, piece.data());
        ASSERT_GE(count, 0);
        // With a limit of 700 on a plain file opened for reading, the counts are 700, 1500, 700,
        // 1500 and 600, then 0. Without a limit the first turn takes all 5000 bytes.
        EXPECT_EQ(count, some ? std::min(rest, may_stop_short ? limit : rest) : std::min(rest, 1500)) << at;
        if (count == 0) break;
        taken.append(piece.data(), count);
      }
      EXPECT_EQ(taken, bytes);
      EXPECT_EQ(QCT_close(gsv, file), kOk);
    }
  }
}

TEST_F(SharedFiles, AReadAtTheEndOfAFileOpenedForReadingIsAnsweredWithoutTheSystem) {
  dir.write("f", "abc");
  const ChannelHandle reading = Open("f", OpenMode::kRead, ChannelClass::kShared);
  const ChannelHandle writing = Open("g", OpenMode::kCreate, ChannelClass::kShared);
  ASSERT_TRUE(Write(writing, 0, "abc"));
  EXPECT_EQ(Read(reading, 0, 100), "abc");

  // From the first system read on, all of them fail, so an empty answer proves that the system was
  // not asked.
  const ScopedFault reads({Operation::kRead}, 1, FaultAction::kFailFromThen);
  EXPECT_EQ(Read(reading, 3, 100), "");
  // This file is open for writing and its end may move, so the handle has to ask the system and
  // meets the fault.
  EXPECT_EQ(Read(writing, 3, 100), "failed");
  EXPECT_EQ(reads.count(), 1);
}

TEST_F(SharedFiles, ASecondOpenJoinsTheFirst) {
  dir.write("f", "data");
  const ChannelHandle first = Open("f", OpenMode::kRead, ChannelClass::kShared);
  // Joining an open file does not cut it, although the mode is kCreate; its content is read back
  // below.
  const ChannelHandle second = Open("f", OpenMode::kCreate, kCachedFile);
  EXPECT_EQ(QCT_use_count(gsv, first), 2);
  EXPECT_EQ(ReadAll(second), "data");
  EXPECT_EQ(QDEV_handle_name(gsv, second), dir / "f");

  // The delete flag has no effect while another user remains.
  EXPECT_EQ(QCT_close(gsv, second, QCT_CTL_DELETE), kOk);
  // The first handle is still limited to reading, whatever mode the second open asked for.
  EXPECT_FALSE(Write(first, 0, "D"));
  ASSERT_EQ(QCT_set_mode(gsv, first, OpenMode::kUpdate), kOk);
  EXPECT_TRUE(Write(first, 0, "D"));
  EXPECT_EQ(dir.read("f"), "Data");
  // Now it is the last close, and the file goes.
  EXPECT_EQ(QCT_close(gsv, first, QCT_CTL_DELETE), kOk);
  EXPECT_FALSE(dir.has("f"));
}

TEST_F(SharedFiles, KeepTheirPositionsOverFewDescriptors) {
  const ScopedFault opens({Operation::kOpen}, 0);
  std::vector<ChannelHandle> files;
  // Twelve files share five descriptors, so most of them have none at any moment.
  for (int i = 0; i < 12; ++i)
    files.push_back(Open(std::to_string(i), OpenMode::kCreate, ChannelClass::kShared));
  // Going round all the files means that a descriptor has usually been given up by the time its
  // file is written again. The position has to outlive that, or the pieces would overwrite each
  // other.
  for (const char* piece : {"a", "b", "c"}) {
    for (const ChannelHandle file : files)
      ASSERT_TRUE(Write(file, kCurrentPosition, piece));
  }
  for (const ChannelHandle file : files)
    EXPECT_EQ(ReadAll(file), "abc");
  // Twelve opens would do if no descriptor were ever given up.
  EXPECT_GT(opens.count(), 36);

  QDEV_stats(gsv, true);
  EXPECT_THAT(state.text_of(msg::kOpenFileCounters), testing::HasSubstr("at most 5 files, 5 open"));
  EXPECT_THAT(state.text_of(msg::kFileKindCounts), testing::EndsWith("     5     5"));
}

TEST_F(SharedFiles, TheLastCloseSyncsEvenAnEvictedFileButNoTemporaryOne) {
  // Puts the temporary file into the watched directory, so that FilesIn counts it.
  ASSERT_EQ(IO_set_tmpdir(gsv, dir.path().c_str()), kOk);
  ChannelHandle temporary = kNoChannel;
  ASSERT_EQ(QCT_open_file(gsv, QCT_KIND_TEMP, Caching::kUncached, nullptr, OpenMode::kCreate, {}, {}, &temporary), kOk);
  const ChannelHandle file = Open("f", OpenMode::kCreate, ChannelClass::kShared);
  ASSERT_TRUE(Write(temporary, 0, "x") && Write(file, 0, "x"));
  // Takes the descriptor away, so the last close has to get one back before it can sync.
  ASSERT_EQ(QCT_release_os_handle(gsv, file), kOk);

  const ScopedFault fault({Operation::kFlush}, 1);
  // The armed fault would strike the first sync. This close succeeds even with the flush flag, so
  // a temporary file is not synced.
  EXPECT_EQ(QCT_close(gsv, temporary, QCT_CTL_FLUSH), kOk);
  EXPECT_EQ(QCT_close(gsv, file), kFailed);
  // Both files are still there: closing the temporary one did not remove it.
  EXPECT_EQ(FilesIn(dir), 2);
}

TEST_F(SharedFiles, LimitsAreChecked) {
  // The limit cannot be changed while the layer is running with the fixture's settings.
  EXPECT_EQ(QDEV_set_max_files(gsv, 20), kFileLimitIsFixed);
  EXPECT_EQ(QCT_init(gsv, 3, 0), kFailed);
  EXPECT_THAT(state.take_codes(), ElementsAre(msg::kTooFewFiles));
  // After the refused start the layer has to be started again. Zeros leave the limits open, so it
  // can be set below.
  ASSERT_EQ(QCT_init(gsv, 0, 0), kOk);
  EXPECT_EQ(QDEV_set_max_files(gsv, 50), kFailed);
  EXPECT_EQ(QDEV_set_max_files(gsv, 6), kOk);
  // At least one descriptor must stay free for files: of 6, reserving 5 works, but 6 or one more
  // after the 5 does not.
  EXPECT_EQ(QDEV_reserve(gsv, 6), kFailed);
  EXPECT_EQ(QDEV_reserve(gsv, 5), kOk);
  EXPECT_EQ(QDEV_reserve(gsv, 1), kFailed);
  // A negative number gives reserved descriptors back.
  EXPECT_EQ(QDEV_reserve(gsv, -5), kOk);
  // No file is open, so there is nothing to evict.
  EXPECT_EQ(QDEV_evict(gsv), kFailed);
}

TEST_F(SharedFiles, AReplacedFileStaysWithThoseWhoHaveItOpen) {
  const std::string path = dir.write("f", "old");
  const ChannelHandle old_file = Open("f", OpenMode::kRead, kCachedFile);
  ASSERT_EQ(QCT_release_os_handle(gsv, old_file), kOk);
  { const ScopedDetach abandoned(gsv, path.c_str()); }
  // The detach above ended without a replacement, so the path still means the same file and the
  // open joins it. The close that follows gives back this extra use.
  EXPECT_EQ(Open("f", OpenMode::kRead, kCachedFile), old_file);
  QCT_close(gsv, old_file);

  ASSERT_EQ(QCT_copy_file(gsv, path.c_str(), dir.write("g", "newer").c_str()), kOk);
  // Leaves one of five descriptors, so the old and the new file have to share it. The old one no
  // longer has a name to be opened by, yet must stay readable.
  ASSERT_EQ(QDEV_reserve(gsv, 4), kOk);
  EXPECT_EQ(ReadAll(Open("f", OpenMode::kRead, kCachedFile)), "newer");
  EXPECT_EQ(ReadAll(old_file), "old");
  // The delete flag must not touch the new file that now has the path.
  EXPECT_EQ(QCT_close(gsv, old_file, QCT_CTL_DELETE), kOk);
  EXPECT_EQ(dir.read("f"), "newer");
}

TEST_F(SharedFiles, RunningOutOfMemoryLeaksNothing) {
  const std::string path = dir.write("f", "data");
  // The layer is ended first so that starting it again also happens under failing allocations.
  QCT_term(gsv);
  FailEachAllocation(state, [&](const ScopedFault&) {
    ChannelHandle file = kNoChannel;
    if (QCT_init(gsv, 0, 32) == kOk &&
        QCT_open(gsv, kCachedFile, path.c_str(), OpenMode::kRead, {}, {}, &file) == kOk) {
      EXPECT_EQ(ReadAll(file), "data");
    }
    // Runs on all paths, after a failed start too, and with the file still open if the open
    // succeeded.
    QCT_term(gsv);
  });
}

TEST_F(CompoundDriver, PinsShareAPageThatIsWrittenWhole) {
  dir.write("f", Pattern(100));
  const ChannelHandle file = Open("f", OpenMode::kUpdate, ChannelClass::kDirect);
  ScopedBlock first(gsv, file);
  ScopedBlock second(gsv, file);
  ASSERT_EQ(first.pin(0), kOk);
  ASSERT_EQ(second.pin(0), kOk);
  // Two pins of one block share the memory, so a change through either is seen by both.
  EXPECT_EQ(first.data(), second.data());
  first.mark_changed();
  EXPECT_EQ(first.release(), kOk);
  // Giving up the first pin writes nothing yet, because the page is still pinned.
  EXPECT_EQ(dir.read("f").size(), 100);
  EXPECT_EQ(second.release(), kOk);
  // The last release writes the full 1024 bytes, though it was the other pin that marked the
  // change; 924 zeros follow the 100 bytes.
  EXPECT_EQ(dir.read("f"), Pattern(100) + std::string(924, '\0'));
}

TEST_F(CompoundDriver, TransfersAcrossBlockBoundaries) {
  const ChannelHandle file = Open("f", OpenMode::kCreate, ChannelClass::kDirect);
  const std::string bytes = Pattern(3000);
  // Bytes 1000 to 3999 touch four blocks, with a partial one at each end.
  EXPECT_EQ(kCompoundDriver.write(gsv, file, 1000, 3000, bytes.data()), 3000);
  std::string back(3000, '?');
  EXPECT_EQ(kCompoundDriver.read(gsv, file, 1000, 3000, back.data()), 3000);
  EXPECT_EQ(back, bytes);

  ReadRequest request = {.byte_count = 1};
  EXPECT_EQ(QCT_read_request(gsv, &request, file, 3990, 100, back.data()), kOk);
  // The count adds up: 10 bytes lie between 3990 and the end at 4000, on top of the 1 already
  // there.
  EXPECT_EQ(request.byte_count, 11);
  // An absolute size below the present one does not shorten the file.
  EXPECT_EQ(QCT_extend(gsv, file, 10, Extend::kAbsolute), 4000);
  // The sum would not fit 32 bits. The call reports the error and returns the size unchanged.
  EXPECT_EQ(QCT_extend(gsv, file, INT32_MAX, {}), 4000);
  EXPECT_THAT(state.take_codes(), ElementsAre(msg::kChannelExtendFailed));
}

TEST_F(CompoundDriver, GathersNeighboursIntoFewTransfers) {
  dir.write("f", Pattern(90000));
  const ChannelHandle file = Open("f", OpenMode::kRead, ChannelClass::kDirect);
  // The extra byte must keep its mark after the first read, and gives the longer last piece its
  // room.
  std::string bytes(90001, '?');
  // The middle piece has null as its third field and its place as the fourth; its bytes must
  // arrive there all the same.
  std::vector<IoVector> vector = {
      {0, 30000, &bytes[0]}, {30000, 30000, nullptr, &bytes[30000]}, {60000, 30000, &bytes[60000]}};
  const ScopedFault reads({Operation::kRead}, 0);
  EXPECT_EQ(QCT_readv(gsv, file, vector), kOk);
  EXPECT_EQ(reads.count(), 2);
  EXPECT_TRUE(bytes == Pattern(90000) + "?");
  // One byte beyond the end of the file makes the whole vector read a short one.
  ++vector.back().length;
  EXPECT_EQ(QCT_readv(gsv, file, vector), msg::kVectorReadShort);
}

TEST_F(ChannelUtilities, IntegersAreLittleEndian) {
  const ChannelHandle file = Open("f", OpenMode::kCreate, ChannelClass::kDirect);
  EXPECT_EQ(QCT_write_int32(gsv, file, 0, -2), kOk);
  EXPECT_EQ(QCT_write_int16s(gsv, file, 4, std::array<std::int16_t, 1>{0x0102}), 1);
  EXPECT_EQ(dir.read("f"), "\xFE\xFF\xFF\xFF\x02\x01");

  std::array<std::int16_t, 4> shorts{};
  // Six bytes hold three values, so the fourth keeps its 0.
  EXPECT_EQ(QCT_read_int16s(gsv, file, 0, shorts), 3);
  EXPECT_THAT(shorts, ElementsAre(-2, -1, 0x0102, 0));
  std::int32_t value = 0;
  EXPECT_EQ(QCT_read_int32(gsv, file, 2, &value), kOk);
  // The bytes from offset 2 are FF FF 02 01, lowest first. No alignment is needed.
  EXPECT_EQ(value, 0x0102FFFF);
  // Only three bytes are left from offset 3, which is too few for the value.
  EXPECT_EQ(QCT_read_int32(gsv, file, 3, &value), kFailed);
}

TEST_F(ChannelUtilities, TouchRenewsTheTimeOfAFileWithContent) {
  const std::string path = dir.write("f", "abc");
  const auto yesterday = std::filesystem::last_write_time(path) - std::chrono::hours(24);
  // Set back by a day, so the renewed time differs however coarse the file system's clock is.
  std::filesystem::last_write_time(path, yesterday);
  EXPECT_EQ(QCT_touch(gsv, ChannelClass::kDirect, path.c_str()), kOk);
  EXPECT_TRUE(std::filesystem::last_write_time(path) > yesterday);
  EXPECT_EQ(dir.read("f"), "abc");
  // An empty file cannot be touched this way and is reported as a failure.
  EXPECT_EQ(QCT_touch(gsv, ChannelClass::kDirect, dir.write("empty", "").c_str()), msg::kFileTouchFailed);
}

TEST_F(ChannelUtilities, AFailedCopyLeavesTheOldTargetAndNothingElse) {
  // An empty file, exactly 64 KiB, and a size that is no multiple of it.
  for (const std::size_t size : {0, 65536, 70000}) {
    const std::string source = dir.write("source", Pattern(size));
    const Operations kinds = {Operation::kOpen,  Operation::kRead,  Operation::kWrite,
                              Operation::kFlush, Operation::kClose, Operation::kRename};
    FailEach(kinds, [&](const ScopedFault& fault) {
      // The old target is written afresh for each run, since the run before may have replaced it.
      const StatusCode status = QCT_copy_file(gsv, dir.write("target", "old").c_str(), source.c_str());
      EXPECT_EQ(status, fault.struck() ? msg::kFileCopyFailed : kOk);
      EXPECT_TRUE(dir.read("target") == (fault.struck() ? "old" : Pattern(size)));
      // Just the source and the target remain, so a copy that fails midway has to clear away its
      // temporary file.
      EXPECT_EQ(FilesIn(dir), 2);
    });
  }
}

}  // namespace
}  // namespace zum::test

/*
 * Appends entries to a collection's log and cuts the log down when it has grown too large. Writers
 * open the log by its path and append under the log's lock. A cleaning copies the tail to a new
 * file, mostly without the lock, then takes the lock to copy what was added meanwhile and to
 * rename the new file over the log. This works only as long as writers append and open the path
 * afresh under the lock.
 */
#include "collection/status/collection_log.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "collection/record/collection.h"
#include "collection/status/collection_files.h"
#include "collection/status/lock_method.h"
#include "core/base/bytes.h"
#include "core/base/global_state.h"
#include "core/base/scope_guard.h"
#include "core/dates/clock.h"
#include "core/runtime/format.h"
#include "storage/channels/scoped_channel.h"
#include "storage/dates/date_format.h"
#include "storage/files/file_system.h"
#include "storage/paths/temp_names.h"

namespace zum {
namespace {

constexpr std::size_t kMaxDateLine = 48;
constexpr std::size_t kMaxEntry = 304;
/// How far a cleaning looks for the line break at which the shortened log is to begin.
constexpr std::int32_t kLineBreakWindow = 256;
constexpr std::int32_t kCopyBytes = 16384;

/// Runs `action` under the log's lock.
template <typename Action>
StatusCode WithLogLock(GlobalState* gsv, CollectionHandle* collection, Action action) {
  // The lock is created before it is taken, and a failure of either means that `action` does not
  // run. Once it is taken, the guard releases it on every way out.
  const char* lock = collection->paths.log_lock.c_str();
  if (LckDispatch(gsv, collection, lock, LockOperation::kCreate) != kOk ||
      LckDispatch(gsv, collection, lock, LockOperation::kLock) != kOk) {
    return kFailed;
  }
  const ScopeGuard unlock([&] { LckDispatch(gsv, collection, lock, LockOperation::kUnlock); });
  return action() == kOk ? kOk : kFailed;
}

std::string FormatEntry(GlobalState* gsv, DATE time, int code, const char* tag, const char* text) {
  std::array<char, kMaxDateLine> date{};
  DT_format(gsv, kLogDateFormat, time, date.data(), date.size());
  std::array<char, kMaxEntry> entry{};
  STR_snprintf(gsv, entry.data(), entry.size(), "%s\n%s(%d): %s", date.data(), tag, code, text);
  // The line break is added after the formatting, so an entry whose text was cut to fit the buffer
  // still ends its line.
  return std::string(entry.data()) + '\n';
}

StatusCode Append(GlobalState* gsv, const char* path, const std::string& entry) {
  // Asked before the open, after which a log that was just made would pass for an old one. A new
  // log begins with two line breaks.
  const bool is_new = !IO_path_exists(path);
  ScopedChannel log(gsv);
  ZUM_TRY(log.open(path, OpenMode::kUpdate));
  if (QCT_seek(gsv, log.get(), 0, SeekOrigin::kFileEnd) < 0) return kFailed;
  ZUM_TRY(WriteText(gsv, log.get(), is_new ? "\n\n" + entry : entry));
  // Closed explicitly so that a failure to close reaches the caller.
  return log.close();
}

/// Copies from `*offset` to the end of the log as it is now, and moves `*offset` there.
StatusCode CopyRest(GlobalState* gsv, const ScopedChannel& log, std::int32_t* offset, const ScopedChannel& target) {
  std::string piece(kCopyBytes, '\0');
  for (;;) {
    const std::int32_t length = QCT_read(gsv, log.get(), *offset, kCopyBytes, piece.data());
    // Zero is the end of the file and success; a negative length is a failed read. The offset
    // moves only past what was written, so a second call goes on exactly where the first one
    // stopped.
    if (length <= 0) return length == 0 ? kOk : kFailed;
    ZUM_TRY(WriteText(gsv, target.get(), std::string_view(piece).substr(0, length)));
    *offset += length;
  }
}

// Leaves the offset on the line break itself. From offset 1000 with a break 40 bytes on, it
// becomes 1040; with none in a full window, it becomes 1256 and the tail begins in the middle of a
// line.
StatusCode SkipToLineBreak(GlobalState* gsv, const ScopedChannel& log, std::int32_t* offset) {
  std::array<char, kLineBreakWindow> window{};
  const std::int32_t length = QCT_read(gsv, log.get(), *offset, kLineBreakWindow, window.data());
  if (length < 0) return kFailed;
  *offset += static_cast<std::int32_t>(std::find(window.begin(), window.begin() + length, '\n') - window.begin());
  return kOk;
}

/// Writers only append, so they go on during the copy and are held up just for what they have added meanwhile.
StatusCode KeepTail(GlobalState* gsv, CollectionHandle* collection, const ScopedChannel& log, std::int32_t offset) {
  const PathBuffer& path = collection->paths.log_file;
  PathBuffer tail_path;
  ZUM_TRY(IO_tmpname_beside(gsv, path, &tail_path));
  // Declared before `tail`, so on a failure the file is closed before it is removed. After the
  // rename the name is gone, and the result of the removal is ignored.
  const ScopeGuard remove_tail([&] { static_cast<void>(IO_unlink(gsv, tail_path.c_str())); });
  ScopedChannel tail(gsv);
  ZUM_TRY(tail.open(tail_path.c_str(), OpenMode::kCreate));
  ZUM_TRY(SkipToLineBreak(gsv, log, &offset));
  ZUM_TRY(CopyRest(gsv, log, &offset, tail));
  return WithLogLock(gsv, collection, [&]() -> StatusCode {
    ZUM_TRY(CopyRest(gsv, log, &offset, tail));
    // The tail must be complete on disk before it takes the log's name. The lock is held through
    // the rename, so no entry can be appended to the old file after the last copy.
    ZUM_TRY(tail.close());
    return IO_rename(gsv, tail_path.c_str(), path.c_str());
  });
}

}  // namespace

void LogWrite(GlobalState* gsv, int code, const char* tag, const char* text) {
  CollectionHandle* collection = gsv->locals->collection;
  // The flag is set first, because an error in here is reported and comes back to this routine.
  if (gsv->root == nullptr || collection == nullptr || std::exchange(collection->log_written, true)) return;
  const char* path = collection->paths.log_file.c_str();
  // When there is no log and its directory cannot be read and written, the entry is dropped
  // without trying the lock. This routine has no result, so a failure to write is not passed on
  // either.
  if (!IO_path_exists(path) && IO_access(collection->path.c_str(), FileAccess::kRead | FileAccess::kWrite) != kOk) {
    return;
  }
  const DATE time = collection->work_time != kNoDate ? collection->work_time : DT_now(gsv);
  WithLogLock(gsv, collection, [&] { return Append(gsv, path, FormatEntry(gsv, time, code, tag, text)); });
}

StatusCode LogClean(GlobalState* gsv, CollectionHandle* collection) {
  const char* path = collection->paths.log_file.c_str();
  if (!IO_path_exists(path)) return kOk;
  ScopedChannel log(gsv);
  std::int32_t size = 0;
  const auto measure = [&] {
    // The channel stays open after the lock is given up, because `KeepTail` reads from it. A
    // failed open is put into `size`, so that one test covers both failures.
    size = log.open(path, OpenMode::kRead) == kOk ? QCT_size(gsv, log.get()) : kFailed;
    return size < 0 ? kFailed : kOk;
  };
  ZUM_TRY(WithLogLock(gsv, collection, measure));
  // The 64-bit factor keeps a large limit in KB from overflowing when it is turned into bytes.
  if (size < collection->mode->max_log_size * std::int64_t{kBytesPerKb}) return kOk;

  // With a log of 120 KB, a maximum of 100 and a minimum of 40, the copy begins at 80 KB and keeps
  // about the last 40. A minimum larger than the log makes the offset negative, and the cleaning
  // fails with the log untouched.
  const std::int64_t offset = size - collection->mode->min_log_size * std::int64_t{kBytesPerKb};
  return offset >= 0 && KeepTail(gsv, collection, log, static_cast<std::int32_t>(offset)) == kOk ? kOk : kFailed;
}

}  // namespace zum

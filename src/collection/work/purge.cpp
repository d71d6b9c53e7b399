/*
 * Empties a collection in place, at once through `PrgRun` or later through a request file that
 * `PrgSubmit` writes and `PrgWork` reads. The collection is marked down first, then the delay
 * passes, and only then is the lock taken and anything removed. A failure before the removal marks
 * the collection up again, while one during it leaves it down, since its contents may be half
 * gone.
 */
#include "collection/work/purge.h"

#include <algorithm>
#include <string>
#include <utility>

#include "collection/assists/assist_record.h"
#include "collection/handles/turns.h"
#include "collection/queue/collection_lock.h"
#include "collection/queue/transaction_log.h"
#include "collection/setup/directories.h"
#include "collection/status/notices.h"
#include "collection/work/executors.h"
#include "collection/work/request_file.h"
#include "core/base/global_state.h"
#include "core/dates/clock.h"
#include "core/runtime/message.h"
#include "core/tasks/task.h"
#include "engine/partition/pruning.h"
#include "engine/spanning/spanning_list.h"
#include "messages/collection_work.h"
#include "messages/collections.h"
#include "platform/file_system.h"
#include "storage/channels/channel_utilities.h"
#include "storage/files/directory.h"
#include "storage/files/file_system.h"
#include "storage/files/revisions.h"

namespace zum {
namespace {

constexpr int kDelaySteps = 20;
// With 20 steps this is 5, so the progress told runs 5, 10 and so on up to 100.
constexpr int kPercentPerStep = 100 / kDelaySteps;

/// Fails when the task is told to stop.
StatusCode Sleep(GlobalState* gsv, std::uint32_t milliseconds) {
  if (gsv->multithread) return TASK_wait(gsv, TaskWaitKind::kSleep, nullptr, milliseconds) < kOk ? kFailed : kOk;
  // Sleeping at most a second at a time keeps the microseconds within a signed 32-bit number,
  // however long the delay. 2500 ms become 1000, 1000 and 500.
  while (milliseconds > 0) {
    const std::uint32_t slice = std::min(milliseconds, kMsPerSecond);
    IO_sleep_plain(static_cast<std::int32_t>(slice) * kMicrosecondsPerMs);
    milliseconds -= slice;
  }
  return kOk;
}

StatusCode AwaitOtherUsers(GlobalState* gsv, CollectionHandle* collection, std::uint32_t delay_ms) {
  // The division drops a remainder: 1010 ms give 20 steps of 50 ms, or 1000 in all.
  const std::uint32_t step_ms = delay_ms / kDelaySteps;
  for (int step = 1; step <= kDelaySteps; ++step) {
    SvcStatusNotify(collection->root, static_cast<std::int32_t>(step_ms));
    ZUM_TRY(Sleep(gsv, step_ms));
    AdmnNotifyProgress(gsv, collection, ProgressOperation::kPurge, ProgressPhase::kRunning, step * kPercentPerStep);
  }
  return kOk;
}

// Decides by path what becomes of one entry of the collection's directory. The order matters: what
// must stay is tested first, then plain files and links are unlinked, so that a recursive removal
// never follows a link out of the collection. The directories that reach the end are removed whole
// and made again empty.
StatusCode ClearEntry(GlobalState* gsv, const CollectionHandle* collection, const char* entry) {
  const CollectionPaths& paths = collection->paths;
  const auto is = [entry](const PathBuffer& path) { return path.view() == entry; };
  if (is(paths.style_directory) || is(paths.state_file) || is(paths.lock_file)) return kOk;
  if (platform::KindOfPath(entry, platform::Links::kDoNotFollow) != platform::PathKind::kDirectory) {
    return IO_unlink(gsv, entry);
  }
  // Only the word lists go. Other files here, such as those with the about fields, must outlive
  // the purge.
  if (is(collection->assists.directory)) {
    return static_cast<StatusCode>(
        IO_walkdir(gsv, entry, kWordListPattern, [&](const char* list) { return IO_unlink(gsv, list); }));
  }
  if (is(paths.trans_directory)) return IO_unlink(gsv, paths.transaction_log.c_str(), IfMissing::kFail);
  if (IO_rm_literal(gsv, entry, Remove::kRecursive) == kOk) return IO_mkdir(gsv, entry);
  // A leftover elsewhere is tolerated, but old descriptors or waiting work would still count after
  // the purge, so failing to remove those is an error.
  return is(paths.pdd_directory) || is(paths.work_directory) ? kFailed : kOk;
}

StatusCode Clear(GlobalState* gsv, CollectionHandle* collection) {
  AstWordListClose(gsv, collection);
  // The member is set to null before the list is released, so nothing can reach the list while its
  // file is being deleted.
  SpanWlRelease(gsv, std::exchange(collection->spanning_list, nullptr));
  // The descriptors go first: whatever happens then, none names a partition that is gone.
  CollectionPaths& paths = collection->paths;
  ZUM_TRY(ClearEntry(gsv, collection, paths.pdd_directory.c_str()));
  if (IO_walkdir(gsv, collection->path.c_str(), "*",
                 [&](const char* entry) { return ClearEntry(gsv, collection, entry); }) < 0) {
    return kFailed;
  }
  // Those that were links.
  ZUM_TRY(IdxMakeDirs(gsv, collection, {.create = true, .writable = true}));

  AssistRecord& assists = collection->assists;
  // The remembered paths may name files just deleted, so each is looked up again on disk.
  ZUM_TRY(ResolveGeneration(gsv, paths.pdd_directory, kPddExtension, &paths.current_descriptor));
  ZUM_TRY(ResolveGeneration(gsv, assists.directory, kWordListExtension, &assists.word_list_path));
  ZUM_TRY(ResolveGeneration(gsv, assists.directory, kAboutExtension, &assists.about_path));
  if (!UTL_rev_missing(assists.about_path)) {
    static_cast<void>(QCT_touch(gsv, ChannelClass::kDirect, assists.about_path.c_str()));
  }
  collection->next_document_base = collection->first_document();
  // `ClearEntry` has unlinked the transaction log, and this makes a new one.
  return TrnCreate(gsv, collection);
}

}  // namespace

StatusCode PrgRun(GlobalState* gsv, CollectionHandle* collection, std::uint32_t delay_ms) {
  if (QidxMarkDown(gsv, collection, CollectionStatus::kDown) != kOk) return kFailed;
  MSG_report(gsv, MessageLevel::kInfo, msg::kPurgeBegins, delay_ms / kMsPerSecond, collection->path);
  ScopedCollectionLock lock(gsv, collection);
  // The lock is tried only after the whole delay. Nothing has been removed yet if either fails,
  // which is why marking the collection up again is right here and not after `Clear`.
  if (AwaitOtherUsers(gsv, collection, delay_ms) != kOk || lock.take() != kOk) {
    QidxMarkUp(gsv, collection);
    return kFailed;
  }
  if (Clear(gsv, collection) != kOk) return ReportFailure(gsv, msg::kPurgeFailed, collection->path);
  return QidxMarkUp(gsv, collection) == kOk && lock.release() == kOk ? kOk : kFailed;
}

StatusCode PrgSubmit(GlobalState* gsv, CollectionHandle* collection, std::uint32_t delay_ms) {
  return SubmitRequestFile(gsv, collection, SubmitType::kPurge, "prg", std::to_string(delay_ms));
}

StatusCode PrgWork(GlobalState* gsv, CollectionHandle* collection, const char* request_file) {
  const LineFields fields = ReadRequestFile(gsv, request_file);
  if (!fields.empty() && PrgRun(gsv, collection, static_cast<std::uint32_t>(NumberField(fields, 0))) == kOk) return kOk;
  return ReportFailure(gsv, msg::kRequestFileFailed, request_file);
}

}  // namespace zum

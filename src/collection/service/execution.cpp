/*
 * Carries one batch of background work through its life. StartWork chooses a batch and logs it
 * under the collection lock, DoWork performs it without taking that lock itself, and CommitWork
 * takes the lock again to install the results and strike the batch from the transaction log. A
 * batch that fails for want of room goes to GiveBack instead, which turns it into requests again.
 * Between these steps the batch's own lock tells other workers that somebody is still on it. Want
 * of room is recognised by a failure counter in gsv->locals, which is read before a step and
 * compared after it.
 */
#include "collection/service/execution.h"

#include <algorithm>
#include <new>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "collection/assists/about_file.h"
#include "collection/partitions/descriptor.h"
#include "collection/queue/collection_lock.h"
#include "collection/queue/commit.h"
#include "collection/queue/work_files.h"
#include "collection/record/collection.h"
#include "collection/service/abandoned.h"
#include "collection/service/recovery.h"
#include "collection/status/collection_files.h"
#include "collection/status/collection_log.h"
#include "collection/status/notices.h"
#include "collection/work/executors.h"
#include "collection/work/new_partition.h"
#include "core/base/global_state.h"
#include "core/runtime/message.h"
#include "core/tasks/task.h"
#include "messages/transactions.h"
#include "storage/files/file_system.h"
#include "storage/files/finder.h"

namespace zum {
namespace {

constexpr int kAllPercent = 100;

// Types without an operation, such as kLogClean and kPurge, run without progress notices.
std::optional<ProgressOperation> ProgressOf(WorkType type) {
  switch (type) {
    case WorkType::kAdd:
    case WorkType::kBulkAdd:
    case WorkType::kUpdate:
      return ProgressOperation::kAdd;
    case WorkType::kDelete:
    case WorkType::kDeleteById:
      return ProgressOperation::kDelete;
    case WorkType::kMerge:
    case WorkType::kOptimize:
    case WorkType::kSqueeze:
    case WorkType::kDefragment:
      return ProgressOperation::kOptimize;
    case WorkType::kClean:
    case WorkType::kAbout:
      return ProgressOperation::kHousekeeping;
    case WorkType::kBackup:
      return ProgressOperation::kBackup;
    case WorkType::kWords:
      return ProgressOperation::kWordList;
    default:
      return std::nullopt;
  }
}

// A batch is announced twice, at 0 percent when chosen and at 100 once committed; nothing in
// between is reported here.
void Announce(GlobalState* gsv, CollectionHandle* collection, const WorkBatch& batch, ProgressPhase phase) {
  const bool chosen = phase == ProgressPhase::kChosen;
  if (MessageLevelIsOn(gsv, MessageLevel::kDebug)) {
    const char* step = chosen ? "StartWork" : "CommitWork";
    ReportFormatted(gsv, MessageLevel::kDebug, "%s: Start Trans", step);
    TrnReportBatch(gsv, batch, MessageLevel::kDebug);
    ReportFormatted(gsv, MessageLevel::kDebug, "%s: End Trans", step);
  }
  if (const auto operation = ProgressOf(batch.type)) {
    AdmnNotifyProgress(gsv, collection, *operation, phase, chosen ? 0 : kAllPercent);
  }
}

// Brings the partition list up to date and turns the status into a result. Being down or in repair
// are states of their own; any other failure means that the collection needs repair.
WorkResult Refresh(GlobalState* gsv, CollectionHandle* collection) {
  switch (PddRefresh(gsv, collection)) {
    case kOk:
      return WorkResult::kDone;
    case kCollectionDown:
      return WorkResult::kDown;
    case kCollectionInRepair:
      return WorkResult::kInRepair;
    default:
      return WorkResult::kNeedsRepair;
  }
}

WorkResult OutOfMemory(GlobalState* gsv) {
  ReportError(gsv, msg::kTransactionOutOfMemory);
  return WorkResult::kNoMemory;
}

/// Reads the log and moves the work files into it. That is a commit of its own, because only waiting requests name
/// their files: were they taken into a batch at once, a file that outlived a kill would be read a second time.
StatusCode TrnReadWork(GlobalState* gsv, CollectionHandle* collection, TransactionLog* log) {
  ZUM_TRY(TrnRead(gsv, collection, log));
  ZUM_TRY(TrnScanWork(gsv, collection, log));
  // With no work files taken in, the log is unchanged and the extra commit is spared.
  if (log->work_files.empty()) return kOk;
  ZUM_TRY(TrnPrepare(gsv, collection, *log));
  return TrnCommitLog(gsv, collection, *log);
}

// Must run under the collection lock, which Start holds. The batch is committed to the log before
// its own lock is taken; the collection lock covers that gap, in which another worker could
// otherwise find the batch logged but unlocked and requeue it as abandoned.
StatusCode Schedule(GlobalState* gsv, CollectionHandle* collection, WorkChoice* choice) {
  TransactionLog log;
  ZUM_TRY(TrnReadWork(gsv, collection, &log));
  ZUM_TRY(TrnFileSystemTime(gsv, collection, &log.work_time));
  // The time comes from the file system rather than the local clock, and the choice of work below
  // may depend on it, so it is set first.
  collection->work_time = log.work_time;
  ZUM_TRY(TrnWorkChoose(gsv, collection, &log, choice));
  ZUM_TRY(TrnPrepare(gsv, collection, log));
  ZUM_TRY(TrnCommit(gsv, collection));
  return choice->batch ? BatchLockTake(gsv, collection, &*choice->batch) : kOk;
}

/// Whether a write has failed for want of room since the count was `no_room`, or the disk is short of it now.
bool LackedRoom(GlobalState* gsv, const CollectionHandle* collection, std::uint32_t no_room) {
  // Any difference counts: with 3 failures noted before a step and 4 after it, the step lacked
  // room even if the disk has space again by now.
  return gsv->locals->no_room_failures != no_room || UtlDiskCheck(gsv, collection) != kOk;
}

WorkResult Start(GlobalState* gsv, CollectionHandle* collection, WorkChoice* choice) {
  ScopedCollectionLock lock(gsv, collection);
  // Failing to get the lock is not an error in itself: no batch is chosen, and the caller learns
  // only the collection's state.
  if (lock.take() != kOk) return Refresh(gsv, collection);
  const WorkResult state = Refresh(gsv, collection);
  // Without the partition list, a batch would be given the number of a partition that exists.
  if (state == WorkResult::kNeedsRepair) return state;
  // Noted before scheduling, so that only failures of this attempt are counted.
  const std::uint32_t no_room = gsv->locals->no_room_failures;
  if (Schedule(gsv, collection, choice) != kOk || lock.release() != kOk) {
    // A collection in repair must get to its recovery, which a damaged log is a reason for.
    if (state != WorkResult::kDone) return state;
    return LackedRoom(gsv, collection, no_room) ? WorkResult::kNoRoom : WorkResult::kNeedsRepair;
  }
  // A collection that is down or in repair can still be given a batch, and then the result is
  // kDone. Only when there is no batch does the caller see the state: kInRepair without a batch
  // stays kInRepair.
  if (!choice->batch) return state;
  Announce(gsv, collection, *choice->batch, ProgressPhase::kChosen);
  return WorkResult::kDone;
}

// Hands the batch to the executor of its type. Several executors get the batch itself rather than
// its items, so they can leave in it what Install reads afterwards, such as the bulk range still
// to be done.
StatusCode Perform(GlobalState* gsv, CollectionHandle* collection, WorkBatch* batch) {
  switch (batch->type) {
    case WorkType::kAdd:
      return AddDocuments(gsv, collection, batch->partition, batch->items);
    case WorkType::kBulkAdd:
      return BulkAdd(gsv, collection, batch);
    case WorkType::kUpdate:
      return UpdateDocuments(gsv, collection, batch);
    case WorkType::kDelete:
      return DeleteDocuments(gsv, collection, batch->items, DeleteForm::kBatch, NamedBy::kKey);
    case WorkType::kDeleteById:
      return DeleteDocuments(gsv, collection, batch->items, DeleteForm::kBatch, NamedBy::kNumber);
    case WorkType::kBulkDelete:
      return BulkDelete(gsv, collection, batch);
    case WorkType::kMerge:
      return MergePartitions(gsv, collection, *batch);
    case WorkType::kSqueeze:
    case WorkType::kDefragment:
      return SqueezeDefrag(gsv, collection, batch);
    case WorkType::kWords:
      return WordListBuild(gsv, collection);
    case WorkType::kClean:
      return Housekeeping(gsv, collection);
    case WorkType::kLogClean:
      return LogClean(gsv, collection);
    // This type and the two after it work on a single argument, the first item, so their batches
    // must not be empty.
    case WorkType::kAbout:
      return AbtInstall(gsv, collection, batch->items.front().c_str());
    case WorkType::kBackup:
      return BkpWork(gsv, collection, batch->items.front().c_str(), batch->number);
    case WorkType::kPurge:
      return PrgWork(gsv, collection, batch->items.front().c_str());
    case WorkType::kOptimize:
    case WorkType::kBulkUpdate:
      break;
  }
  return kOk;
}

// Tells whether the commit must install a new partition descriptor along with the log. A bulk add
// whose extra is 0, or an update without items, has no partition to list; deletions and
// housekeeping never take this path.
bool ChangesPartitions(const WorkBatch& batch) {
  switch (batch.type) {
    case WorkType::kAdd:
    case WorkType::kMerge:
    case WorkType::kSqueeze:
    case WorkType::kDefragment:
      return true;
    case WorkType::kBulkAdd:
      return batch.extra > 0;
    case WorkType::kUpdate:
      return !batch.items.empty();
    default:
      return false;
  }
}

StatusCode PrepareDescriptor(GlobalState* gsv, CollectionHandle* collection, WorkBatch* batch) {
  switch (batch->type) {
    case WorkType::kMerge:
      return MergeCommit(gsv, collection, *batch);
    case WorkType::kSqueeze:
    case WorkType::kDefragment:
      return SqueezeDefragCommit(gsv, collection, batch);
    // Install comes here only when ChangesPartitions holds, which leaves adds, bulk adds and
    // updates: each has built the one partition that is now listed.
    default:
      return PddAddPartition(gsv, collection, batch->partition);
  }
}

// Puts what the batch left undone at the head of the requests. This happens before the log is
// prepared, so that one commit both removes the batch and queues its rest, and a kill cannot lose
// either. Keys are pushed one at a time and so end up reversed: postponed A, B wait as B, A.
void QueueRemainder(const WorkBatch& batch, TransactionLog* log) {
  if (batch.type == WorkType::kBulkAdd && batch.bulk.start > 0 && batch.bulk.limit >= 0) {
    log->requests.push_front({.type = SubmitType::kBulkAdd, .argument = batch.items.front(), .bulk = batch.bulk});
  }
  for (const std::string& key : batch.postponed_keys)
    log->requests.push_front({.type = SubmitType::kUpdate, .argument = key});
}

/// Only after the commit, for until then the batch may have to be done again.
void DeleteFinishedBulkFile(GlobalState* gsv, const CollectionHandle* collection, const WorkBatch& batch) {
  if (!IsBulk(batch.type) || batch.bulk.start != kBulkFinished || !batch.bulk.delete_file) return;
  PathBuffer path;
  if (IO_findfile(gsv, collection->path.c_str(), batch.items.front().c_str(), IO_FIND_NEAR, &path) == kOk) {
    // The batch is already committed, so a file that cannot be deleted does not turn it into a
    // failure.
    static_cast<void>(IO_unlink(gsv, path.c_str()));
  }
}

// How far a commit got. After kNotMade the old state still stands and the work can be done again;
// after kInterrupted the partitions' commit has begun and failed, and recovery has to sort it out.
enum class Installation { kComplete, kNotMade, kInterrupted };

// Needs the collection lock and a fresh partition list. Everything that can fail early, from
// reading the log to preparing it, comes before the commit, so that such a failure still counts as
// kNotMade.
Installation Install(GlobalState* gsv, CollectionHandle* collection, WorkBatch* batch) {
  TransactionLog log;
  if (TrnRead(gsv, collection, &log) != kOk) return Installation::kNotMade;
  // The batch is gone from the log when another worker has requeued it, as RequeueAbandoned does.
  // Its results must not be installed then, or the work would count twice, and the collection
  // needs no repair.
  if (!TrnRemoveBatch(&log, batch->number)) return Installation::kComplete;

  const bool with_descriptor = ChangesPartitions(*batch);
  if (with_descriptor && PrepareDescriptor(gsv, collection, batch) != kOk) return Installation::kNotMade;
  QueueRemainder(*batch, &log);
  if (TrnPrepare(gsv, collection, log) != kOk) return Installation::kNotMade;
  // Only this commit, which covers the descriptor as well as the log, can end as kInterrupted; a
  // failed commit of the log alone is kNotMade.
  if (with_descriptor && TrnCommitPartitions(gsv, collection) != kOk) return Installation::kInterrupted;
  if (!with_descriptor && TrnCommit(gsv, collection) != kOk) return Installation::kNotMade;
  DeleteFinishedBulkFile(gsv, collection, *batch);
  return Installation::kComplete;
}

}  // namespace

WorkResult StartWork(GlobalState* gsv, CollectionHandle* collection, WorkChoice* out) {
  WorkResult result = WorkResult::kDone;
  try {
    result = Start(gsv, collection, out);
  } catch (const std::bad_alloc&) {
    result = OutOfMemory(gsv);
  }
  // A caller gets a batch only together with kDone. One that was already committed to the log
  // stays there, and with its lock free it can be requeued later.
  if (result != WorkResult::kDone && out->batch) {
    BatchLockRelease(gsv, collection, &*out->batch);
    out->batch.reset();
  }
  return result;
}

WorkResult DoWork(GlobalState* gsv, CollectionHandle* collection, WorkBatch* batch) try {
  const std::uint32_t no_room = gsv->locals->no_room_failures;
  const StatusCode status = Perform(gsv, collection, batch);
  // Tested before the causes below, because a killed task makes its executor fail without anything
  // being wrong with the disk or the collection.
  if (status < kOk && TaskKilled(gsv)) return WorkResult::kStopped;
  if (status < kOk) return LackedRoom(gsv, collection, no_room) ? WorkResult::kNoRoom : WorkResult::kNeedsRepair;
  // Counts cleans in a row that found nothing: other work, or a clean that removed leftovers, sets
  // it back to 0. Statuses above kOk are successes, which is how kLeftoversRemoved gets here.
  if (batch->type != WorkType::kClean || status == kLeftoversRemoved) collection->consecutive_cleans = 0;
  return WorkResult::kDone;
} catch (const std::bad_alloc&) {
  return OutOfMemory(gsv);
}

// Appends the numbers of the logged batches that hold at least one of the items, in log order and
// once for each batch, however many items match. What out already holds is kept.
StatusCode BatchesHolding(GlobalState* gsv, CollectionHandle* collection, std::span<const std::string> items,
                          std::vector<std::uint32_t>* out) try {
  ScopedCollectionLock lock(gsv, collection);
  ZUM_TRY(lock.take());
  TransactionLog log;
  ZUM_TRY(TrnRead(gsv, collection, &log));
  // The set holds views into the caller's strings, which outlive it, so no text is copied.
  const std::unordered_set<std::string_view> wanted(items.begin(), items.end());
  for (const WorkBatch& batch : log.batches) {
    const auto is_wanted = [&](const std::string& item) { return wanted.contains(item); };
    if (std::any_of(batch.items.begin(), batch.items.end(), is_wanted)) out->push_back(batch.number);
  }
  return lock.release();
} catch (const std::bad_alloc&) {
  static_cast<void>(OutOfMemory(gsv));
  return kFailed;
}

// Undoes a batch that lacked room: first its files go, which frees space for writing the log, then
// its items become requests again without a try being counted. asked replaces the batch's bulk
// range, which the work may have moved on.
void GiveBack(GlobalState* gsv, CollectionHandle* collection, WorkBatch* batch, const BulkRange& asked) {
  // No descriptor lists the partition: it is listed only by the commit, which has not been made.
  if (MakesNewPartition(*batch)) DiscardPartitionFiles(gsv, collection, batch->partition);
  if (batch->type == WorkType::kSqueeze || batch->type == WorkType::kDefragment) {
    DiscardRewrites(gsv, collection, batch);
  }
  try {
    ScopedCollectionLock lock(gsv, collection);
    // Where the log cannot be changed, the batch stays in it, and is taken up again once its lock is seen free.
    if (lock.take() == kOk) {
      // A failed commit may have closed the partition list, which tells whose merge markers are to go.
      static_cast<void>(Refresh(gsv, collection));
      TransactionLog log;
      // Each step needs the one before it, and only a fully prepared log is committed. If any
      // fails, the log on disk keeps the batch.
      if (TrnRead(gsv, collection, &log) == kOk && RequeueForRoom(gsv, collection, batch->number, asked, &log) == kOk &&
          TrnPrepare(gsv, collection, log) == kOk) {
        static_cast<void>(TrnCommit(gsv, collection));
      }
    }
    // In this order, as in a commit.
    BatchLockRelease(gsv, collection, batch);
    static_cast<void>(lock.release());
  } catch (const std::bad_alloc&) {
    static_cast<void>(OutOfMemory(gsv));
  }
  // Reached also after an exception that skipped the release above. On the usual path it is the
  // second release, so BatchLockRelease has to bear being repeated.
  BatchLockRelease(gsv, collection, batch);
}

// Frees disk space by removing partitions that dead workers left unfinished, without changing the
// log. True means that something was removed, so a retry may succeed; false also covers a lock
// that was not obtained.
bool ReclaimRoom(GlobalState* gsv, CollectionHandle* collection) try {
  ScopedCollectionLock lock(gsv, collection);
  if (lock.take() != kOk) return false;
  TransactionLog log;
  // The partition list tells which partitions have been committed.
  const bool reclaimed = Refresh(gsv, collection) == WorkResult::kDone && TrnRead(gsv, collection, &log) == kOk &&
                         DiscardAbandonedPartitions(gsv, collection, log);
  static_cast<void>(lock.release());
  return reclaimed;
} catch (const std::bad_alloc&) {
  static_cast<void>(OutOfMemory(gsv));
  return false;
}

WorkResult CommitWork(GlobalState* gsv, CollectionHandle* collection, WorkBatch* batch) try {
  ScopedCollectionLock lock(gsv, collection);
  // Without the lock nothing can be installed. The batch stays in the log, and once its own lock
  // is free another worker can requeue it, so this does not count as damage.
  if (lock.take() != kOk) {
    BatchLockRelease(gsv, collection, batch);
    return WorkResult::kDone;
  }
  const WorkResult state = Refresh(gsv, collection);
  // Noted after the refresh, so that only failures during the installation count as want of room.
  const std::uint32_t no_room = gsv->locals->no_room_failures;
  const Installation installed = state == WorkResult::kDone ? Install(gsv, collection, batch) : Installation::kNotMade;
  // Nothing is installed yet: the results can be given up, and the work done again once there is room.
  const bool lacked_room =
      state == WorkResult::kDone && installed == Installation::kNotMade && LackedRoom(gsv, collection, no_room);
  // In this order, for the next holder of the collection lock may give the batch's number to another.
  BatchLockRelease(gsv, collection, batch);
  const bool unlocked = lock.release() == kOk;
  // Returned only now, so that both locks are released whatever the state is.
  if (state != WorkResult::kDone) return state;

  // Recovery starts after both locks are released. The result is then kNeedsRepair, since
  // lacked_room is set only for kNotMade.
  if (installed == Installation::kInterrupted) RvyCommitFailed(gsv, collection);
  if (lacked_room) return WorkResult::kNoRoom;
  if (installed != Installation::kComplete || !unlocked) return WorkResult::kNeedsRepair;
  Announce(gsv, collection, *batch, ProgressPhase::kCommitted);
  return WorkResult::kDone;
} catch (const std::bad_alloc&) {
  return OutOfMemory(gsv);
}

}  // namespace zum

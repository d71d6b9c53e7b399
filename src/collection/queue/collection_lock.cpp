#include "collection/queue/collection_lock.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "collection/partitions/descriptor.h"
#include "collection/partitions/release.h"
#include "collection/queue/commit.h"
#include "collection/record/collection.h"
#include "collection/status/lock_method.h"
#include "collection/status/notices.h"
#include "collection/status/state_file.h"
#include "core/base/global_state.h"
#include "core/base/scope_guard.h"
#include "core/runtime/message.h"
#include "core/tasks/task.h"
#include "messages/collections.h"
#include "messages/transactions.h"
#include "storage/files/file_system.h"
#include "storage/files/locks.h"

namespace zum {
namespace {

constexpr std::int32_t kLogWaitMs = 250;

/// Where locking is off or the application's own, whoever has deleted the log may be about to put the new one in its
/// place. The library's own lock is held by nobody else, so that its last holder, who left the log missing, is gone.
StatusCode AwaitLog(GlobalState* gsv, CollectionHandle* collection) {
  const int patience = UsesFileLocks(collection) ? 0 : collection->mode->general_retry_count;
  for (int tried = 0; !IO_path_exists(collection->paths.transaction_log.c_str()); ++tried) {
    if (tried >= patience) return TrnRecover(gsv, collection);
    if (gsv->multithread) {
      ZUM_TRY(TASK_wait(gsv, TaskWaitKind::kSleep, nullptr, kLogWaitMs));
    } else {
      IO_sleep(gsv, kLogWaitMs * kMicrosecondsPerMs);
    }
  }
  return kOk;
}

std::string BatchLockPath(GlobalState* gsv, const CollectionHandle* collection, std::uint32_t number) {
  std::array<char, sizeof("/-2147483648.lck")> name{};
  STR_snprintf(gsv, name.data(), name.size(), "/%08ld.lck", number);
  return std::string(collection->paths.trans_directory.view()) + name.data();
}

StatusCode Dispatch(GlobalState* gsv, CollectionHandle* collection, const char* path, LockOperation operation) {
  return LckDispatch(gsv, collection, path, operation) == kOk ? kOk : kFailed;
}

StatusCode Mark(GlobalState* gsv, CollectionHandle* collection, CollectionStatus status) {
  collection->status = status;
  ZUM_TRY(StateFileWrite(gsv, collection));
  PddTouchGenerations(gsv, collection);
  QidxStatusNotify(gsv, collection);
  return kOk;
}

}  // namespace

StatusCode SysLock(GlobalState* gsv, CollectionHandle* collection) {
  const CollectionPaths& paths = collection->paths;
  const char* lock = paths.lock_file.c_str();
  if (Dispatch(gsv, collection, lock, LockOperation::kCreate) != kOk) {
    return ReportFailure(gsv, msg::kLockFileNotCreated, lock);
  }
  ZUM_TRY(Dispatch(gsv, collection, lock, LockOperation::kLock));
  ScopeGuard unlock([&] { Dispatch(gsv, collection, lock, LockOperation::kUnlock); });

  // What a killed process left half written must go now, or it could pass for part of a later commit.
  if (AwaitLog(gsv, collection) != kOk || TrnDiscardUncommitted(gsv, collection) != kOk) {
    return ReportFailure(gsv, msg::kCommitNotFinished, paths.current_descriptor, paths.transaction_log);
  }
  unlock.dismiss();
  return kOk;
}

StatusCode SysUnlock(GlobalState* gsv, CollectionHandle* collection) {
  TrnDiscardUncommitted(gsv, collection);
  return Dispatch(gsv, collection, collection->paths.lock_file.c_str(), LockOperation::kUnlock);
}

StatusCode ScopedCollectionLock::take() {
  ZUM_TRY(SysLock(gsv_, collection_));
  held_ = true;
  return kOk;
}

StatusCode ScopedCollectionLock::release() { return std::exchange(held_, false) ? SysUnlock(gsv_, collection_) : kOk; }

StatusCode BatchLockTake(GlobalState* gsv, CollectionHandle* collection, WorkBatch* batch) {
  const std::string path = BatchLockPath(gsv, collection, batch->number);
  ZUM_TRY(Dispatch(gsv, collection, path.c_str(), LockOperation::kCreate));
  if (UsesFileLocks(collection)) {
    // Nobody works on a batch that is being chosen, but whoever waits for an earlier batch of its number may be testing
    // the new file for a moment (`BatchLockLetGo`), which a second try outlasts.
    ZUM_TRY(IO_lock(gsv, path.c_str(), std::max<int>(collection->mode->lock_retry_count, 1)));
  } else {
    ZUM_TRY(Dispatch(gsv, collection, path.c_str(), LockOperation::kLock));
  }
  batch->holds_lock = true;
  return kOk;
}

StatusCode BatchLockRelease(GlobalState* gsv, CollectionHandle* collection, WorkBatch* batch) {
  if (!std::exchange(batch->holds_lock, false)) return kOk;
  const std::string path = BatchLockPath(gsv, collection, batch->number);
  if (UsesFileLocks(collection)) {
    // The file goes while its lock is still held. Once the lock is free, whoever tests it for a moment, as a wait for
    // the batch does, would keep the removal from happening, and leave a file that no batch of the log names.
    const StatusCode removed = IO_unlink(gsv, path.c_str());
    const StatusCode unlocked = Dispatch(gsv, collection, path.c_str(), LockOperation::kUnlock);
    return removed == kOk && unlocked == kOk ? kOk : kFailed;
  }
  ZUM_TRY(Dispatch(gsv, collection, path.c_str(), LockOperation::kUnlock));
  return Dispatch(gsv, collection, path.c_str(), LockOperation::kRemove);
}

StatusCode BatchLockProbe(GlobalState* gsv, CollectionHandle* collection, std::uint32_t number) {
  const std::string path = BatchLockPath(gsv, collection, number);
  // A lock that its worker holds is the answer looked for, and no fault to report.
  const ScopedSilence silence(gsv);
  if (Dispatch(gsv, collection, path.c_str(), LockOperation::kTest) == kOk) return kOk;
  Dispatch(gsv, collection, path.c_str(), LockOperation::kRemove);
  return kFailed;
}

bool BatchLockLetGo(GlobalState* gsv, CollectionHandle* collection, std::uint32_t number) {
  const std::string path = BatchLockPath(gsv, collection, number);
  if (!IO_path_exists(path.c_str())) return true;
  const ScopedSilence silence(gsv);
  // The lock is tested for a moment only, which no file of a worker outlives (`BatchLockRelease`). A file that went
  // while it was being tested cannot be locked, and tells by its absence.
  return IO_lock_test(gsv, path.c_str(), collection->mode->lock_retry_count) != kOk || !IO_path_exists(path.c_str());
}

StatusCode QidxMarkDown(GlobalState* gsv, CollectionHandle* collection, CollectionStatus status) {
  // The sessions keep it among their default collections, which find nothing in it until it is up again.
  RvyCollectionReset(gsv, collection, SessionDefaults::kKeep);
  return Mark(gsv, collection, status);
}

StatusCode QidxMarkUp(GlobalState* gsv, CollectionHandle* collection) {
  return Mark(gsv, collection, CollectionStatus::kUp);
}

}  // namespace zum

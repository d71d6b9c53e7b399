// The locks that order the work of several processes on one collection, and taking a collection out of use.
#pragma once

#include <cstdint>

#include "collection/queue/batch.h"
#include "core/base/status.h"

namespace zum {

struct CollectionHandle;
struct GlobalState;
enum class CollectionStatus : std::int16_t;

/// Takes the collection lock, and finishes or clears away whatever commit an earlier holder left half done.
[[nodiscard]] StatusCode SysLock(GlobalState* gsv, CollectionHandle* collection);
/// Clears away what was written for a commit that never began, and releases the lock.
StatusCode SysUnlock(GlobalState* gsv, CollectionHandle* collection);

/// Holds the collection lock from `take` to `release`, or to the end of the scope.
class ScopedCollectionLock {
 public:
  ScopedCollectionLock(GlobalState* gsv, CollectionHandle* collection) : gsv_(gsv), collection_(collection) {}
  ~ScopedCollectionLock() { release(); }
  ScopedCollectionLock(const ScopedCollectionLock&) = delete;
  ScopedCollectionLock& operator=(const ScopedCollectionLock&) = delete;

  [[nodiscard]] StatusCode take();
  StatusCode release();

 private:
  GlobalState* gsv_;
  CollectionHandle* collection_;
  bool held_ = false;
};

/// A batch's own lock tells others that somebody is still working on it.
[[nodiscard]] StatusCode BatchLockTake(GlobalState* gsv, CollectionHandle* collection, WorkBatch* batch);
/// Does nothing unless the batch holds its lock.
StatusCode BatchLockRelease(GlobalState* gsv, CollectionHandle* collection, WorkBatch* batch);
/// `kFailed` when nobody holds the lock, whose file is then removed.
[[nodiscard]] StatusCode BatchLockProbe(GlobalState* gsv, CollectionHandle* collection, std::uint32_t number);
/// Whether the worker of the batch has let its file lock go, by its commit or by its end, without the collection lock.
/// Only for the library's own file locks, which say so at once.
bool BatchLockLetGo(GlobalState* gsv, CollectionHandle* collection, std::uint32_t number);

/// Takes the collection from searches and marks it DOWN or REPAIR for all processes. When the mark cannot be written,
/// only this handle's status has changed.
StatusCode QidxMarkDown(GlobalState* gsv, CollectionHandle* collection, CollectionStatus status);
StatusCode QidxMarkUp(GlobalState* gsv, CollectionHandle* collection);

}  // namespace zum

// Every operation on a collection's lock files goes through its lock method, which the application may replace.
#pragma once

#include <cstdint>

#include "core/base/status.h"
#include "zum/locks.h"

namespace zum {

struct CollectionHandle;
struct GlobalState;

enum class LockOperation : std::int32_t {
  kCreate = ZUM_LOCK_CREATE,
  kRemove = ZUM_LOCK_REMOVE,
  kExists = ZUM_LOCK_EXISTS,
  kLock = ZUM_LOCK_TAKE,
  kUnlock = ZUM_LOCK_RELEASE,
  kTest = ZUM_LOCK_TEST,
};

/// Returns the method's status. Without locking everything succeeds, and no lock is ever found held.
StatusCode LckDispatch(GlobalState* gsv, CollectionHandle* collection, const char* path, LockOperation operation);

/// Whether the collection's locks are the library's own file locks.
bool UsesFileLocks(const CollectionHandle* collection);

}  // namespace zum

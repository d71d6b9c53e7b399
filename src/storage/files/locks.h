// Lock files. A lock is held by one instance against all others, in this process or another, until it is released or
// its process ends. These routines neither create nor remove the files.
#pragma once

#include "core/base/status.h"

namespace zum {

struct GlobalState;

/// Takes the lock. While another instance, or another task of this one, holds it, tries again every 250 ms, `retries`
/// times. Returns `kFailed`, reported unless a wait was refused.
[[nodiscard]] StatusCode IO_lock(GlobalState* gsv, const char* path, int retries);
/// Releases a lock of this instance, trying again every 100 ms, `retries` times. The lock is gone even after a failure.
[[nodiscard]] StatusCode IO_unlock(GlobalState* gsv, const char* path, int retries);
/// `kFailed` when the lock is free or there is no such file; `kOk` when anyone holds it, or it cannot be examined.
[[nodiscard]] StatusCode IO_lock_test(GlobalState* gsv, const char* path, int unlock_retries);

/// The clean-up routine that releases the locks which the instance still holds.
StatusCode IO_unlock_all(GlobalState* gsv);

}  // namespace zum

// Semaphores and mutexes. Without threads every routine does nothing and gives 0. With threads a null or uninitialised
// record gives `kFailed`. Nothing is reported.
#pragma once

#include "core/base/status.h"
#include "core/base/sync_records.h"

namespace zum {

struct GlobalState;

[[nodiscard]] StatusCode SEM_init(GlobalState* gsv, Semaphore* semaphore, int count);
/// Takes the record from the task heap. `*out` is null without threads.
[[nodiscard]] StatusCode SEM_new(GlobalState* gsv, int count, Semaphore** out);
StatusCode SEM_free(GlobalState* gsv, Semaphore* semaphore);
StatusCode SEM_wait(GlobalState* gsv, Semaphore* semaphore);
/// Takes a count only when there is one at once.
[[nodiscard]] StatusCode SEM_try(GlobalState* gsv, Semaphore* semaphore);
StatusCode SEM_post(GlobalState* gsv, Semaphore* semaphore);
/// The number of threads that are blocked on the semaphore; 0 for a bad record.
int SEM_waiters(GlobalState* gsv, const Semaphore* semaphore);

[[nodiscard]] StatusCode MUTEX_init(GlobalState* gsv, Mutex* mutex);
/// Takes the record from the task heap. `*out` is null without threads.
[[nodiscard]] StatusCode MUTEX_new(GlobalState* gsv, Mutex** out);
StatusCode MUTEX_free(GlobalState* gsv, Mutex* mutex);
/// The owner may lock again, and must unlock as often.
StatusCode MUTEX_lock(GlobalState* gsv, Mutex* mutex);
[[nodiscard]] StatusCode MUTEX_try(GlobalState* gsv, Mutex* mutex);
StatusCode MUTEX_unlock(GlobalState* gsv, Mutex* mutex);

/// Holds a mutex for a scope. A null or uninitialised one costs a test and no more.
class [[nodiscard]] ScopedLock {
 public:
  ScopedLock(GlobalState* gsv, Mutex* mutex)
      : gsv_(gsv), mutex_(mutex != nullptr && mutex->native != nullptr ? mutex : nullptr) {
    if (mutex_ != nullptr) MUTEX_lock(gsv_, mutex_);
  }
  ~ScopedLock() {
    if (mutex_ != nullptr) MUTEX_unlock(gsv_, mutex_);
  }
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;

 private:
  GlobalState* gsv_;
  Mutex* mutex_;
};

}  // namespace zum

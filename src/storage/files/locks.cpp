/*
 * Keeps a list, headed by `gsv->held_locks`, of the lock files this instance has locked, and takes
 * and releases the system's locks on them. `Lock` first waits until no task of this instance has
 * the path in the list, then competes for the file, and finally adds a node. `Release` is the one
 * way off the list and serves both `IO_unlock` and `IO_unlock_all`. Every pause goes through
 * `Wait`, which can be refused and so cut the retries short.
 */
#include "storage/files/locks.h"

#include <string_view>

#include "core/runtime/heap_ptr.h"
#include "core/runtime/message.h"
#include "core/runtime/yield.h"
#include "core/tasks/task.h"
#include "messages/locks.h"
#include "platform/file_lock.h"
#include "storage/files/file_system.h"

namespace zum {

// A node in the root heap, owned by the list. It holds the descriptor open for as long as the lock
// lasts.
struct HeldLock {
  HeldLock* next;
  platform::FileDescriptor file;
  PathBuffer path;
};

namespace {

constexpr std::int32_t kLockRetryMs = 250;
constexpr std::int32_t kUnlockRetryMs = 100;

bool Refused(GlobalState* gsv) { return UTL_yield(gsv, YieldPoint::kFileUtility) != 0; }

/// False when the wait is refused.
bool Wait(GlobalState* gsv, std::int32_t milliseconds) {
  if (gsv->multithread) return TASK_wait(gsv, TaskWaitKind::kSleep, nullptr, milliseconds) >= 0;
  // Both retry intervals are above zero, so a 0 from `IO_sleep` can only mean a refusal.
  return IO_sleep(gsv, milliseconds * kMicrosecondsPerMs) != 0;
}

/// The link of the list that points at the lock on `path`, or the null one at its end.
HeldLock** LinkTo(GlobalState* gsv, std::string_view path) {
  // Returning the link rather than the node lets `Release` unhook a node without knowing its
  // predecessor. Paths are compared as text, so a lock must be released under the spelling it was
  // taken with.
  HeldLock** link = &gsv->held_locks;
  while (*link != nullptr && (*link)->path.view() != path)
    link = &(*link)->next;
  return link;
}

bool IsHeld(GlobalState* gsv, std::string_view path) { return *LinkTo(gsv, path) != nullptr; }

StatusCode ReportNotTaken(GlobalState* gsv, const char* path) {
  return ReportFailure(gsv, msg::kLockNotTaken, 1, path);
}

StatusCode AwaitOtherTasks(GlobalState* gsv, const char* path, int retries) {
  while (IsHeld(gsv, path)) {
    // Without multithreading no other task could release the lock during a wait, so this fails at
    // once. With `retries` 2 the list is checked three times, over about 500 ms.
    if (!gsv->multithread || retries-- <= 0 || !Wait(gsv, kLockRetryMs)) return ReportNotTaken(gsv, path);
  }
  return kOk;
}

StatusCode LockFile(GlobalState* gsv, const char* path, int retries, platform::FileDescriptor* out) {
  for (;;) {
    const platform::LockOutcome outcome = platform::TryLockFile(path, out);
    if (outcome == platform::LockOutcome::kLocked) return kOk;
    // A failed attempt ends the loop immediately; only a lock held elsewhere is worth another try.
    if (outcome == platform::LockOutcome::kFailed || retries-- <= 0) return ReportNotTaken(gsv, path);
    if (!Wait(gsv, kLockRetryMs)) return kFailed;
  }
}

/// Takes the lock at `link` off the list and ends it. Returns whether the system confirmed the release.
bool Release(GlobalState* gsv, HeldLock** link, int retries) {
  // The node leaves the list before any wait, since other tasks may change the list meanwhile and
  // `link` could go stale. The `HeapPtr` frees it on return.
  const HeapPtr<HeldLock> lock(gsv, gsv->root_heap, *link);
  *link = lock->next;

  bool unlocked = platform::UnlockFile(lock->file);
  while (!unlocked && retries-- > 0 && Wait(gsv, kUnlockRetryMs))
    unlocked = platform::UnlockFile(lock->file);
  // The descriptor is closed even when unlocking failed, as nothing refers to it any more.
  platform::CloseFile(lock->file);
  return unlocked;
}

StatusCode Unlock(GlobalState* gsv, const char* path, int retries) {
  HeldLock** link = LinkTo(gsv, path);
  if (*link != nullptr && Release(gsv, link, retries)) return kOk;
  return ReportFailure(gsv, msg::kLockNotReleased, retries, path);
}

StatusCode Lock(GlobalState* gsv, const char* path, int retries) {
  // Node and path are prepared before the file is locked. Afterwards nothing can fail, so a lock
  // that was obtained is sure to reach the list.
  HeapPtr<HeldLock> lock = MakeHeapPtr<HeldLock>(gsv, gsv->root_heap);
  if (!lock || !lock->path.assign(path)) return ReportNotTaken(gsv, path);
  // Both steps get the full count: with `retries` 4, up to a second may pass here and another in
  // `LockFile`.
  ZUM_TRY(AwaitOtherTasks(gsv, path, retries));
  ZUM_TRY(LockFile(gsv, path, retries, &lock->file));
  lock->next = gsv->held_locks;
  gsv->held_locks = lock.release();
  return kOk;
}

}  // namespace

StatusCode IO_lock(GlobalState* gsv, const char* path, int retries) {
  return Refused(gsv) ? kFailed : Lock(gsv, path, retries);
}

StatusCode IO_unlock(GlobalState* gsv, const char* path, int retries) {
  return Refused(gsv) ? kFailed : Unlock(gsv, path, retries);
}

StatusCode IO_lock_test(GlobalState* gsv, const char* path, int unlock_retries) {
  // A lock that was not examined must not pass for free: the caller might remove its file.
  if (Refused(gsv) || IsHeld(gsv, path)) return kOk;
  if (!IO_path_exists(path)) return kFailed;
  // Probes by taking the lock without retrying. Failure means that someone holds it or that it
  // could not be tried, and both answer `kOk`.
  if (Lock(gsv, path, 0) != kOk) return kOk;
  Unlock(gsv, path, unlock_retries);
  return kFailed;
}

StatusCode IO_unlock_all(GlobalState* gsv) {
  // `Release` drops the head even if the system refuses, so the loop ends. With no retries it
  // never waits.
  while (gsv->held_locks != nullptr)
    Release(gsv, &gsv->held_locks, 0);
  return kOk;
}

}  // namespace zum

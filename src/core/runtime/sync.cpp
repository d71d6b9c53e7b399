#include "core/runtime/sync.h"

#include <utility>

#include "core/base/global_state.h"
#include "core/runtime/heap.h"
#include "platform/threads.h"

namespace zum {
namespace {

template <typename Record, typename Action>
StatusCode OnNative(const GlobalState* gsv, Record* record, Action action) {
  if (!gsv->multithread) return kOk;
  return record != nullptr && record->native != nullptr && action(record->native) ? kOk : kFailed;
}

template <typename Record, typename Init>
StatusCode NewRecord(GlobalState* gsv, Init init, Record** out) {
  *out = nullptr;
  if (!gsv->multithread) return kOk;
  auto* record = gsv->task_heap != nullptr ? HeapNew<Record>(gsv, gsv->task_heap, HeapColor::kTask) : nullptr;
  if (record == nullptr) return kFailed;
  if (init(record) != kOk) {
    HeapDelete(gsv, gsv->task_heap, record);
    return kFailed;
  }
  record->allocated = true;
  *out = record;
  return kOk;
}

// Goes by the record rather than by the instance, whose threads may have been switched off since it was made.
template <typename Record>
StatusCode FreeRecord(GlobalState* gsv, Record* record) {
  if (record == nullptr || record->native == nullptr) return gsv->multithread ? kFailed : kOk;
  platform::Delete(std::exchange(record->native, nullptr));
  if (record->allocated) HeapDelete(gsv, gsv->task_heap, record);
  return kOk;
}

}  // namespace

StatusCode SEM_init(GlobalState* gsv, Semaphore* semaphore, int count) {
  if (!gsv->multithread) return kOk;
  if (semaphore == nullptr) return kFailed;
  *semaphore = {.native = platform::NewSemaphore(count)};
  return semaphore->native != nullptr ? kOk : kFailed;
}

StatusCode SEM_new(GlobalState* gsv, int count, Semaphore** out) {
  const auto init = [&](Semaphore* semaphore) { return SEM_init(gsv, semaphore, count); };
  return NewRecord(gsv, init, out);
}

StatusCode SEM_free(GlobalState* gsv, Semaphore* semaphore) { return FreeRecord(gsv, semaphore); }

StatusCode SEM_wait(GlobalState* gsv, Semaphore* semaphore) {
  return OnNative(gsv, semaphore, [](platform::Semaphore* native) {
    platform::Wait(native);
    return true;
  });
}

StatusCode SEM_try(GlobalState* gsv, Semaphore* semaphore) {
  return OnNative(gsv, semaphore, [](platform::Semaphore* native) { return platform::WaitFor(native, 0); });
}

StatusCode SEM_post(GlobalState* gsv, Semaphore* semaphore) { return OnNative(gsv, semaphore, platform::Post); }

int SEM_waiters(GlobalState* gsv, const Semaphore* semaphore) {
  const bool usable = gsv->multithread && semaphore != nullptr && semaphore->native != nullptr;
  return usable ? platform::Waiters(semaphore->native) : 0;
}

StatusCode MUTEX_init(GlobalState* gsv, Mutex* mutex) {
  if (!gsv->multithread) return kOk;
  if (mutex == nullptr) return kFailed;
  *mutex = {.native = platform::NewMutex()};
  return mutex->native != nullptr ? kOk : kFailed;
}

StatusCode MUTEX_new(GlobalState* gsv, Mutex** out) {
  const auto init = [&](Mutex* mutex) { return MUTEX_init(gsv, mutex); };
  return NewRecord(gsv, init, out);
}

StatusCode MUTEX_free(GlobalState* gsv, Mutex* mutex) { return FreeRecord(gsv, mutex); }
StatusCode MUTEX_lock(GlobalState* gsv, Mutex* mutex) { return OnNative(gsv, mutex, platform::Lock); }
StatusCode MUTEX_try(GlobalState* gsv, Mutex* mutex) { return OnNative(gsv, mutex, platform::TryLock); }
StatusCode MUTEX_unlock(GlobalState* gsv, Mutex* mutex) { return OnNative(gsv, mutex, platform::Unlock); }

}  // namespace zum

/*
 * Checks the application's handles and delays their end. A deferred release waits in the root's
 * queue until no callback runs; an ended handle's block waits in the retired queue of its type for
 * reuse. Both link through `next_queued`, so a handle can be in only one.
 */
#include "collection/handles/handle.h"

#include <utility>

#include "collection/handles/root.h"
#include "core/runtime/heap.h"

namespace zum {
namespace {

// A stale handle is known for one until this many more of its type have been freed.
constexpr std::size_t kRetiredBeforeReuse = 1024;
constexpr std::intptr_t kLowestBuiltinValue = -4096;

}  // namespace

bool IsUsable(const Handle* handle, HandleType type) {
  const auto value = reinterpret_cast<std::intptr_t>(handle);
  // Must come before `handle->type` is read, since 0 down to -4096 are no addresses.
  if (value <= 0 && value >= kLowestBuiltinValue) return false;
  return value % alignof(Handle) == 0 && handle->type == type && !handle->going;
}

void* HandleBlockTake(GlobalState* gsv, HandleType type, std::size_t size) {
  HandleQueue& retired = gsv->root->retired[ToNumber(type)];
  // With 1024 blocks retired a new one is still allocated; with 1025 the oldest is reused.
  if (retired.size() > kRetiredBeforeReuse) return retired.pop();
  void* block = HEAP_alloc_huge(gsv, gsv->root_heap, size, HeapColor::kHandle);
  if (block == nullptr) FailWith(gsv, ZUM_ERROR_OUT_OF_MEMORY);
  return block;
}

void HandleBlockRetire(GlobalState* gsv, void* block, HandleType type) {
  gsv->root->retired[ToNumber(type)].push(new (block) Handle());
}

void CancelDeferredFree(Handle* handle) {
  if (handle->going) handle->root->deferred.remove(handle);
}

StatusCode SysDeferFree(Handle* handle) {
  // A repeated request moves the handle to the end; pushing it twice would break the links.
  CancelDeferredFree(handle);
  handle->going = true;
  handle->root->deferred.push(handle);
  return kOk;
}

// One at a time, since a release may free handles further down the queue, and may let another thread start a callback.
StatusCode SysDeferredFreeAll(RootObject* root) {
  StatusCode last_failure = kOk;
  while (root->deferred.size() > 0 && !InCallback(root->gsv)) {
    Handle* handle = root->deferred.pop();
    // It has left the queue, so `CancelDeferredFree` has nothing to look for during the release.
    handle->going = false;
    if (const StatusCode status = handle->release(root->gsv, handle); status != kOk) last_failure = status;
  }
  return last_failure;
}

void HandleQueue::push(Handle* handle) {
  handle->next_queued = nullptr;
  (last_ != nullptr ? last_->next_queued : first_) = handle;
  last_ = handle;
  ++size_;
}

Handle* HandleQueue::pop() {
  Handle* handle = first_;
  // On an empty queue `handle` is null, and `remove` changes nothing.
  remove(handle);
  return handle;
}

void HandleQueue::remove(Handle* handle) {
  Handle* previous = nullptr;
  Handle** link = &first_;
  for (; *link != nullptr && *link != handle; link = &previous->next_queued)
    previous = *link;
  if (*link == nullptr) return;
  *link = std::exchange(handle->next_queued, nullptr);
  // Becomes null when the only handle goes, so the next `push` sets `first_`.
  if (last_ == handle) last_ = previous;
  --size_;
}

}  // namespace zum

#include "core/runtime/memory.h"

#include <algorithm>
#include <cstring>

#include "core/base/global_state.h"
#include "core/runtime/builtin_messages.h"
#include "core/runtime/message.h"
#include "core/runtime/sync.h"
#include "messages/statistics.h"
#include "platform/memory.h"

namespace zum {
namespace {

void* AllocateCounted(GlobalState* gsv, std::size_t size) {
  MemoryRecord& memory = gsv->memory;
  const ScopedLock lock(gsv, &memory.mutex);
  void* block = memory.hooks.alloc(gsv, size);
  if (block != nullptr) {
    ++memory.live_allocs;
  } else {
    ++memory.failed_allocs;
  }
  return block;
}

void* Resize(GlobalState* gsv, void* block, std::size_t size, std::size_t old_size) {
  const MemoryHooks& hooks = gsv->memory.hooks;
  const ScopedLock lock(gsv, &gsv->memory.mutex);
  if (hooks.realloc != nullptr) return hooks.realloc(gsv, block, size);

  void* moved = hooks.alloc(gsv, size);
  if (moved == nullptr) return nullptr;
  std::memcpy(moved, block, std::min(size, old_size));
  hooks.free(gsv, block);
  return moved;
}

}  // namespace

void* MEM_os_alloc(GlobalState*, std::size_t size) { return platform::Allocate(size); }
void MEM_os_free(GlobalState*, void* block) { platform::Release(block); }
void* MEM_os_realloc(GlobalState*, void* block, std::size_t size) { return platform::Reallocate(block, size); }

MemoryHooks CompleteMemoryHooks(MemoryHooks hooks) {
  if (hooks.alloc == nullptr) hooks.alloc = MEM_os_alloc;
  if (hooks.free == nullptr) hooks.free = MEM_os_free;
  if (hooks.realloc == nullptr && hooks.alloc == MEM_os_alloc) hooks.realloc = MEM_os_realloc;
  return hooks;
}

StatusCode MEM_set_hooks(GlobalState* gsv, const MemoryHooks& hooks) {
  gsv->memory = {.hooks = CompleteMemoryHooks(hooks)};
  return MUTEX_init(gsv, &gsv->memory.mutex);
}

void* MEM_alloc(GlobalState* gsv, std::size_t size, MemoryFill fill) {
  if (size == 0) {
    MSG_internal(gsv, kInternalError, "0-length MEM_alloc()");
    return nullptr;
  }
  void* block = AllocateCounted(gsv, size);
  if (block != nullptr && fill == MemoryFill::kZero) std::memset(block, 0, size);
  return block;
}

void MEM_free(GlobalState* gsv, void* block) {
  if (block == nullptr) return;
  const ScopedLock lock(gsv, &gsv->memory.mutex);
  --gsv->memory.live_allocs;
  gsv->memory.hooks.free(gsv, block);
}

void* MEM_realloc(GlobalState* gsv, void* block, std::size_t size, std::size_t old_size, MemoryFill fill) {
  if (block == nullptr || size == 0) return MEM_alloc(gsv, size, fill);
  auto* resized = static_cast<std::byte*>(Resize(gsv, block, size, old_size));
  if (resized != nullptr && fill == MemoryFill::kZero && size > old_size) {
    std::memset(resized + old_size, 0, size - old_size);
  }
  if (resized == nullptr) MEM_note_failed_alloc(gsv);
  return resized;
}

void MEM_note_failed_alloc(GlobalState* gsv) {
  const ScopedLock lock(gsv, &gsv->memory.mutex);
  ++gsv->memory.failed_allocs;
}

std::uint32_t MEM_failed_allocs(GlobalState* gsv) {
  const ScopedLock lock(gsv, &gsv->memory.mutex);
  return gsv->memory.failed_allocs;
}

StatusCode AllocationWatch::fail() const { return ReportFailure(gsv_, msg::kOutOfMemory); }

StatusCode MEM_set_max_allocs(GlobalState* gsv, std::int32_t limit) {
  MemoryRecord& memory = gsv->memory;
  const ScopedLock lock(gsv, &memory.mutex);
  if (limit != 0) memory.max_allocs = limit;
  return memory.max_allocs != 0 && memory.live_allocs >= memory.max_allocs ? kFailed : kOk;
}

void MEM_report_allocs(GlobalState* gsv) {
  const MemoryRecord memory = [&] {
    const ScopedLock lock(gsv, &gsv->memory.mutex);
    return gsv->memory;
  }();
  MSG_report(gsv, MessageLevel::kDebug, msg::kLiveAllocations, memory.live_allocs, memory.max_allocs);
}

void MEM_gsv_free(GlobalState* gsv) {
  MUTEX_free(gsv, &gsv->memory.mutex);
  const auto free_hook = gsv->memory.hooks.free;
  std::memset(static_cast<void*>(gsv), 0, sizeof *gsv);
  free_hook(gsv, gsv);
}

}  // namespace zum

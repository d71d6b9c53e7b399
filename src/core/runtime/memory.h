// The memory layer beneath the heaps: counted blocks from replaceable hooks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/base/memory_record.h"
#include "core/base/status.h"

namespace zum {

enum class MemoryFill : bool { kNone, kZero };

void* MEM_os_alloc(GlobalState* gsv, std::size_t size);
void MEM_os_free(GlobalState* gsv, void* block);
void* MEM_os_realloc(GlobalState* gsv, void* block, std::size_t size);

/// `hooks` with the defaults above in place of the missing ones. The default reallocation only goes with the default
/// allocation, whose blocks it knows; without one, blocks are moved by copying.
MemoryHooks CompleteMemoryHooks(MemoryHooks hooks);

/// Starts the memory layer, with no block counted and no limit.
[[nodiscard]] StatusCode MEM_set_hooks(GlobalState* gsv, const MemoryHooks& hooks);

[[nodiscard]] void* MEM_alloc(GlobalState* gsv, std::size_t size, MemoryFill fill);
/// A null block is ignored.
void MEM_free(GlobalState* gsv, void* block);
/// `fill` concerns the growth. On failure the old block stays as it was.
[[nodiscard]] void* MEM_realloc(GlobalState* gsv, void* block, std::size_t size, std::size_t old_size, MemoryFill fill);

/// Allocations that were refused, by the memory layer or a heap. A failure during which this rose was a shortage of
/// memory, whatever it reported.
void MEM_note_failed_alloc(GlobalState* gsv);
std::uint32_t MEM_failed_allocs(GlobalState* gsv);

/// Tells a failure for want of memory from one for damage: a failure during which an allocation of the instance was
/// refused is of the first kind, which says nothing of the files that were being read.
class AllocationWatch {
 public:
  explicit AllocationWatch(GlobalState* gsv) : gsv_(gsv), failed_before_(MEM_failed_allocs(gsv)) {}
  bool ran_short() const { return MEM_failed_allocs(gsv_) != failed_before_; }
  /// Reports the shortage, which the application sees as such.
  StatusCode fail() const;

 private:
  GlobalState* gsv_;
  std::uint32_t failed_before_;
};

/// Sets the limit unless it is 0, and gives `kFailed` when the live blocks have reached the limit in force. Allocation
/// itself ignores the limit: it tells long work when to stop.
StatusCode MEM_set_max_allocs(GlobalState* gsv, std::int32_t limit);
inline bool AllocationLimitReached(GlobalState* gsv) { return MEM_set_max_allocs(gsv, 0) != kOk; }
void MEM_report_allocs(GlobalState* gsv);

/// Ends the memory layer and frees the state itself.
void MEM_gsv_free(GlobalState* gsv);

}  // namespace zum

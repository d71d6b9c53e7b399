#include "platform/memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

#include "platform/fault_seam.h"

namespace zum::platform {

void* Allocate(std::size_t size) { return FaultInjected(Operation::kAllocate) ? nullptr : std::malloc(size); }

void* Reallocate(void* block, std::size_t size) {
  return FaultInjected(Operation::kAllocate) ? nullptr : std::realloc(block, size);
}

void Release(void* block) { std::free(block); }

void PreferLargePages(void* block, std::size_t size) {
#ifdef MADV_HUGEPAGE
  constexpr std::uintptr_t kLargePage = std::uintptr_t{1} << 21;
  const auto start = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t first = (start + kLargePage - 1) & ~(kLargePage - 1);
  const std::uintptr_t end = (start + size) & ~(kLargePage - 1);
  // Only a hint: a system without large pages answers with an error, and the block stays as it was.
  if (end > first) static_cast<void>(madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE));
#else
  static_cast<void>(block);
  static_cast<void>(size);
#endif
}

}  // namespace zum::platform

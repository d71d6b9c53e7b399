#include "platform/memory.h"

#include <cstdlib>

#include "platform/fault_seam.h"

namespace zum::platform {

void* Allocate(std::size_t size) { return FaultInjected(Operation::kAllocate) ? nullptr : std::malloc(size); }

void* Reallocate(void* block, std::size_t size) {
  return FaultInjected(Operation::kAllocate) ? nullptr : std::realloc(block, size);
}

void Release(void* block) { std::free(block); }

}  // namespace zum::platform

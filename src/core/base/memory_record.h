#pragma once

#include <cstddef>
#include <cstdint>

#include "core/base/sync_records.h"

namespace zum {

struct GlobalState;

/// Where the memory layer gets its blocks, which must be aligned for any object.
struct MemoryHooks {
  void* (*alloc)(GlobalState* gsv, std::size_t size) = nullptr;
  void (*free)(GlobalState* gsv, void* block) = nullptr;
  void* (*realloc)(GlobalState* gsv, void* block, std::size_t size) = nullptr;
};

/// The state of core/runtime/memory.h.
struct MemoryRecord {
  MemoryHooks hooks;
  std::int32_t max_allocs = 0;  ///< The preference `_max_allocs`; 0 is no limit.
  std::int32_t live_allocs = 0;
  std::uint32_t failed_allocs = 0;  ///< Refused since the start: what tells a shortage of memory from damage.
  Mutex mutex;
};

}  // namespace zum

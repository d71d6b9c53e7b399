// The system's allocator, and the marks by which AddressSanitizer sees into the library's own heaps.
#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define ZUM_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZUM_ADDRESS_SANITIZER 1
#endif
#endif

#ifdef ZUM_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
/// Lets a function touch poisoned memory.
#define ZUM_SEES_POISON __attribute__((no_sanitize("address")))
#else
#define ZUM_SEES_POISON
#endif

namespace zum::platform {

/// Uninitialised memory, aligned for any object, or null.
[[nodiscard]] void* Allocate(std::size_t size);
/// On failure the old block stays as it was.
[[nodiscard]] void* Reallocate(void* block, std::size_t size);
void Release(void* block);
/// Asks the system to back the whole large pages inside the block with large pages when it first writes them, which
/// spares page faults and the misses of reads all over a large array. Where it cannot, nothing changes.
void PreferLargePages(void* block, std::size_t size);

#ifdef ZUM_ADDRESS_SANITIZER
inline void Poison(const void* start, std::size_t size) { __asan_poison_memory_region(start, size); }
inline void Unpoison(const void* start, std::size_t size) { __asan_unpoison_memory_region(start, size); }
#else
inline void Poison(const void*, std::size_t) {}
inline void Unpoison(const void*, std::size_t) {}
#endif

}  // namespace zum::platform

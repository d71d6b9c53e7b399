// What few callers need of the heaps: start-up, locking, the low-memory reserve, checks and statistics.
#pragma once

#include <cstddef>

#include "core/runtime/heap.h"

namespace zum {

[[nodiscard]] StatusCode HEAP_list_init(GlobalState* gsv);
StatusCode HEAP_list_term(GlobalState* gsv);
/// Makes the root heap, which holds the record of every other heap.
[[nodiscard]] StatusCode HEAP0_init(GlobalState* gsv);
/// Every other heap must be gone by now.
StatusCode HEAP0_term(GlobalState* gsv);

/// With locking on, any thread may use the heap.
[[nodiscard]] StatusCode HEAP_set_locking(GlobalState* gsv, Heap* heap, bool on);

using LowMemoryCallback = void (*)(GlobalState* gsv, void* user_data);

/// Sets a block aside (0 means 8192 bytes) that the heap gives up when it cannot get a page, and takes again when it
/// can. Giving it up calls `callback`, or reports a warning when there is none.
[[nodiscard]] StatusCode HEAP_set_reserve(GlobalState* gsv, Heap* heap, std::size_t size, LowMemoryCallback callback,
                                          void* user_data);
[[nodiscard]] Heap* HEAP_create_reserved(GlobalState* gsv, int first_page_kb, int growth_kb, const char* name,
                                         std::size_t reserve_size, LowMemoryCallback callback, void* user_data);
bool HEAP_has_reserve(GlobalState* gsv, Heap* heap);

/// Frees every block of a colour that the heap keeps.
StatusCode HEAP_free_color(GlobalState* gsv, Heap* heap, HeapColor color);

/// The data bytes of all pages, used or not, and of all huge blocks.
std::size_t HEAP_size(GlobalState* gsv, Heap* heap);

enum class HeapSummary : bool { kSilent, kReported };

/// Walks the whole heap. Damage is an internal error.
StatusCode HEAP_check(GlobalState* gsv, Heap* heap, HeapSummary summary = HeapSummary::kSilent);
StatusCode HEAP0_check(GlobalState* gsv, HeapSummary summary = HeapSummary::kSilent);

/// Reports the size and use of one heap, or of all when `heap` is null.
void HEAP_stats(GlobalState* gsv, Heap* heap);

/// The blocks that have been handed out and not freed, over all heaps.
std::size_t HeapBlocksInUse(GlobalState* gsv);

}  // namespace zum

// Named heaps. Every block is zero-filled and aligned for any object; a module's heap can be destroyed as a whole.
// Running out of memory gives null, and the caller reports it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string_view>
#include <type_traits>

#include "core/base/status.h"
#include "core/runtime/memory.h"

namespace zum {

struct GlobalState;
struct Heap;

/// A tag on a block that tells who took it. Colours 9 to 63 are kept only under `Debug::kKeepAllColors`.
enum class HeapColor : std::int16_t {
  kNone = -1,
  kReserve = 4,
  kHandle = 13,
  kTask = 18,
  kMessageText = 21,
  kMap = 30,
  kSparseArray = 31,
  kAvlTree = 33,
  kBtree = 34,
  kPagedArray = 35,
  kItemPool = 36,
  kScoreVector = 37,
  kTField = 40,
  kDocList = 41,
  kRetrieval = 43,
  kScoreResults = 47,
  kSortedResults = 48,
  kRowList = 51,
  kHighlight = 54,
  kEvaluation = 57,
  kSession = 62,
  kGraphNodes = 63,
  kGraphEdges = 64,
  kGraphText = 65,
  kGraph = 66,
};

/// The most that `HEAP_alloc` gives. Anything that grows with its input uses the huge routines.
inline constexpr std::size_t kMaxHeapBlock = 32752;

/// A size of 0 KB means 16 for the first page and 4 for the next one.
[[nodiscard]] Heap* HEAP_create(GlobalState* gsv, int first_page_kb, int growth_kb, const char* name);
/// Frees every block of the heap, without running any destructor, and then the heap itself.
StatusCode HEAP_destroy(GlobalState* gsv, Heap* heap);

[[nodiscard]] void* HEAP_alloc(GlobalState* gsv, Heap* heap, std::size_t size, HeapColor color = HeapColor::kNone);
/// On failure the old block stays as it was.
[[nodiscard]] void* HEAP_realloc(GlobalState* gsv, Heap* heap, void* block, std::size_t size,
                                 HeapColor color = HeapColor::kNone);
/// A null block is ignored.
StatusCode HEAP_free(GlobalState* gsv, Heap* heap, const void* block);
/// A NUL-terminated copy of `text`.
[[nodiscard]] char* HEAP_strdup(GlobalState* gsv, Heap* heap, std::string_view text,
                                HeapColor color = HeapColor::kNone);

// The same for blocks of any size. They also take the blocks of the routines above, but not the other way round.
/// A block of memory that is filled with `kNone` holds whatever was there: only for one whose every byte is written
/// before it is read.
[[nodiscard]] void* HEAP_alloc_huge(GlobalState* gsv, Heap* heap, std::size_t size, HeapColor color = HeapColor::kNone,
                                    MemoryFill fill = MemoryFill::kZero);
[[nodiscard]] void* HEAP_realloc_huge(GlobalState* gsv, Heap* heap, void* block, std::size_t size,
                                      HeapColor color = HeapColor::kNone);
StatusCode HEAP_free_huge(GlobalState* gsv, Heap* heap, const void* block);

/// A value-initialised `T` in a block of the heap.
template <typename T>
[[nodiscard]] T* HeapNew(GlobalState* gsv, Heap* heap, HeapColor color = HeapColor::kNone) {
  static_assert(sizeof(T) <= kMaxHeapBlock);
  void* block = HEAP_alloc(gsv, heap, sizeof(T), color);
  return block != nullptr ? new (block) T() : nullptr;
}

/// Ends an object made by `HeapNew`. A null object is ignored.
template <typename T>
void HeapDelete(GlobalState* gsv, Heap* heap, T* object) {
  if (object == nullptr) return;
  object->~T();
  HEAP_free(gsv, heap, object);
}

/// Any number of zeroed plain items, to be freed with `HEAP_free_huge`.
template <typename T>
[[nodiscard]] T* HeapNewArray(GlobalState* gsv, Heap* heap, std::size_t count, HeapColor color = HeapColor::kNone,
                              MemoryFill fill = MemoryFill::kZero) {
  static_assert(std::is_trivially_copyable_v<T>);
  if (count > SIZE_MAX / sizeof(T)) return nullptr;
  return static_cast<T*>(HEAP_alloc_huge(gsv, heap, (count > 0 ? count : 1) * sizeof(T), color, fill));
}

}  // namespace zum

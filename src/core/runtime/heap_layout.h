// How a heap lies in memory. Private to the heap's own files.
//
//   page:        [Page] [BlockHeader data] [BlockHeader data] ... [BlockHeader that ends the page]
//   huge block:  [HugeBlock, ending in a BlockHeader] data
//
// A header knows the size of its own block and of the one before, so a freed block merges with both neighbours at once;
// two free blocks never touch. Free blocks are listed by size class, with a bit for each class that has any, so finding
// one takes no search. In a page, everything but the bytes that callers asked for is poisoned.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "core/base/global_state.h"
#include "core/runtime/heap_admin.h"

namespace zum {
namespace heap_layout {

/// Blocks in pages are measured in these, header included.
inline constexpr std::size_t kUnit = 16;
static_assert(kUnit % alignof(std::max_align_t) == 0);

inline constexpr std::uint16_t kHeapMagic = 809;
inline constexpr std::uint16_t kPageMagic = 536;
inline constexpr std::uint16_t kHugeMagic = 13557;
inline constexpr std::size_t kLargestPage = 65536;

enum class BlockState : std::uint8_t { kFree = 0xF3, kUsed = 0xA5, kHuge = 0xC9, kPageEnd = 0xE7 };

struct alignas(kUnit) BlockHeader {
  const Heap* owner;
  std::uint16_t units;
  std::uint16_t previous_units;  ///< 0 in a page's first block.
  HeapColor color;
  BlockState state;
  std::uint8_t slack;  ///< Bytes at the end that were not asked for.
};
static_assert(sizeof(BlockHeader) == kUnit);

struct FreeBlock : BlockHeader {
  FreeBlock* next;
  FreeBlock* previous;
};
inline constexpr std::size_t kSmallestBlockUnits = sizeof(FreeBlock) / kUnit;

struct alignas(kUnit) Page {
  Page* next;
  Page* previous;
  std::uint32_t data_size;  ///< Of its blocks, without the header that ends it.
  std::uint16_t magic;
};
inline constexpr std::size_t kPageOverhead = sizeof(Page) + sizeof(BlockHeader);

struct HugeBlock {
  HugeBlock* next;
  HugeBlock* previous;
  std::size_t size;
  std::uint16_t magic;
  BlockHeader header;
};

inline BlockHeader* FirstBlock(Page* page) { return reinterpret_cast<BlockHeader*>(page + 1); }

inline constexpr std::size_t kExactClasses = 32;
inline constexpr std::size_t kSizeClasses = 64;

/// Small sizes have a class each; larger ones share four classes for each power of two.
constexpr std::size_t SizeClass(std::size_t units) {
  if (units < kExactClasses) return units;
  const std::size_t width = std::bit_width(units);
  return kExactClasses + 4 * (width - std::bit_width(kExactClasses)) + (units >> (width - 3) & 3);
}
static_assert(SizeClass(kLargestPage / kUnit) < kSizeClasses - 1);

enum class ReserveState : std::uint8_t { kNone, kHeld, kBeingGivenUp, kGivenUp };

struct Reserve {
  ReserveState state = ReserveState::kNone;
  std::size_t size = 0;
  void* block = nullptr;
  LowMemoryCallback callback = nullptr;
  void* user_data = nullptr;
};

}  // namespace heap_layout

struct Heap {
  std::uint64_t occupied_classes = 0;
  Mutex mutex;  ///< Initialised while locking is on.
  heap_layout::Reserve reserve;
  std::array<heap_layout::FreeBlock*, heap_layout::kSizeClasses> free_lists{};
  heap_layout::Page* pages = nullptr;
  heap_layout::HugeBlock* huge_blocks = nullptr;
  std::size_t next_page_size = 0;
  std::uint16_t magic = heap_layout::kHeapMagic;
  Heap* next = nullptr;  ///< In the list of all heaps, which starts at the root heap.
  Heap* previous = nullptr;
  std::size_t reported_size = 0;
  std::array<char, 24> name{};
};

struct HeapList {
  Mutex mutex;
  Heap root;
};

namespace heap_layout {

// The caller of these holds the heap's mutex.

/// Adds a page of `size` bytes, all of it one free block.
bool AddPage(GlobalState* gsv, Heap* heap, std::size_t size);
/// Gives back every page and huge block.
void ReleaseAll(GlobalState* gsv, Heap* heap);
void FreeColor(GlobalState* gsv, Heap* heap, HeapColor color);
/// Allocates the block that `heap->reserve` describes.
bool TakeReserve(GlobalState* gsv, Heap* heap);
/// Frees that block and leaves the reserve in `state`.
void DropReserve(GlobalState* gsv, Heap* heap, ReserveState state);

/// The colour that a block gets when `color` is asked for.
inline HeapColor KeptColor(const GlobalState* gsv, HeapColor color) {
  constexpr int kFirstOptional = 9;
  constexpr int kLastOptional = 63;
  const bool optional = ToNumber(color) >= kFirstOptional && ToNumber(color) <= kLastOptional;
  return optional && !gsv->debug.has(Debug::kKeepAllColors) ? HeapColor::kNone : color;
}

/// The part of an address that traces and statistics show.
inline std::uint32_t Shown(const void* address) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address));
}

/// Reports the misuse or damage that `routine` has found.
StatusCode RoutineFailed(GlobalState* gsv, const char* routine);

}  // namespace heap_layout
}  // namespace zum

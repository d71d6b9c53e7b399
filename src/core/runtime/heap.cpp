/*
 * Hands out blocks from pages divided into units, while the huge routines give requests of 8192
 * bytes or more memory of their own. The header right before the data holds owner, colour and
 * state, which the releasing and resizing routines test first. Free blocks sit in lists by size
 * class, with a bit in `occupied_classes` for each list in use. A request searches these lists,
 * then adds a page, then gives up the reserve and tries again. A release merges free neighbours,
 * returns an emptied page and tries to regain a lost reserve. Routines call each other under the
 * lock, so the mutex must let its holder in again.
 */
#include "core/runtime/heap.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/runtime/console.h"
#include "core/runtime/heap_layout.h"
#include "core/runtime/memory.h"
#include "core/runtime/message.h"
#include "core/runtime/sync.h"
#include "messages/low_memory.h"
#include "messages/memory.h"
#include "platform/fault_seam.h"
#include "platform/memory.h"

namespace zum {

using namespace heap_layout;

namespace {

constexpr std::size_t kSmallestHugeBlock = 8192;
constexpr std::size_t kLargestHugeBlock = PTRDIFF_MAX - sizeof(HugeBlock);
constexpr std::size_t kFullGrownPage = 32768;
constexpr int kFreedByte = 0x3F;

// Free blocks, pages and huge blocks are all kept in doubly linked lists.
template <typename Node>
ZUM_SEES_POISON inline void PushFront(Node*& first, Node* node) {
  node->previous = nullptr;
  node->next = first;
  if (first != nullptr) first->previous = node;
  first = node;
}

// The conditional picks the pointer to change: the previous node's link, or the head of the list
// when the node came first.
template <typename Node>
ZUM_SEES_POISON inline void Unlink(Node*& first, Node* node) {
  (node->previous != nullptr ? node->previous->next : first) = node->next;
  if (node->next != nullptr) node->next->previous = node->previous;
}

ZUM_SEES_POISON inline BlockHeader* After(BlockHeader* block) { return block + block->units; }

BlockHeader* HeaderOf(const void* data) { return static_cast<BlockHeader*>(const_cast<void*>(data)) - 1; }

// `header` has to end the HugeBlock, directly before the data, because IsBlock looks there for
// both kinds of block.
HugeBlock* HugeBlockOf(const void* data) { return static_cast<HugeBlock*>(const_cast<void*>(data)) - 1; }

// A misaligned pointer is turned down before any header is read. For others the bytes in front of
// `data` are read, so it must not be null.
ZUM_SEES_POISON inline bool IsBlock(const Heap* heap, const void* data, BlockState state) {
  if (reinterpret_cast<std::uintptr_t>(data) % kUnit != 0) return false;
  return HeaderOf(data)->owner == heap && HeaderOf(data)->state == state;
}

ZUM_SEES_POISON bool IsBlock(const Heap* heap, const void* data, BlockState state, HeapColor color) {
  return IsBlock(heap, data, state) && HeaderOf(data)->color == color;
}

// Gives the size of the request and not the rounded room, so copying and filling stay within the
// bytes that HandOut unpoisoned.
ZUM_SEES_POISON std::size_t SizeAskedFor(const BlockHeader* block) { return (block->units - 1) * kUnit - block->slack; }

// One unit for the header, then the data rounded up: kUnit + 1 bytes take 1 + 2 = 3 units and
// leave kUnit - 1 bytes of slack.
std::size_t UnitsFor(std::size_t size) { return 1 + (size + kUnit - 1) / kUnit; }

// The block must be on no list yet. The header after it learns the new length, by which
// MergeIntoFree later steps back. Lengths are stored in 16 bits, so no block may exceed 65535
// units.
ZUM_SEES_POISON inline void List(Heap* heap, BlockHeader* block, std::size_t units) {
  block->units = static_cast<std::uint16_t>(units);
  block->state = BlockState::kFree;
  After(block)->previous_units = block->units;
  const std::size_t size_class = SizeClass(units);
  PushFront(heap->free_lists[size_class], static_cast<FreeBlock*>(block));
  heap->occupied_classes |= std::uint64_t{1} << size_class;
}

// The list is found from `units`, so this must run before the length changes, or the wrong list
// and bit would be altered.
ZUM_SEES_POISON inline void Unlist(Heap* heap, BlockHeader* block) {
  const std::size_t size_class = SizeClass(block->units);
  Unlink(heap->free_lists[size_class], static_cast<FreeBlock*>(block));
  if (heap->free_lists[size_class] == nullptr) heap->occupied_classes &= ~(std::uint64_t{1} << size_class);
}

// The first block of its own class if that fits, else one of the next class that has any, where every block fits.
ZUM_SEES_POISON inline BlockHeader* FindFree(const Heap* heap, std::size_t units) {
  const std::size_t size_class = SizeClass(units);
  FreeBlock* first = heap->free_lists[size_class];
  if (first != nullptr && first->units >= units) return first;
  // The shift drops the request's own class and all smaller ones. With class 5 wanted and bits 5
  // and 9 set, shifting by 6 leaves bit 3 as the lowest, and 5 + 1 + 3 gives class 9.
  const std::uint64_t larger = heap->occupied_classes >> (size_class + 1);
  return larger != 0 ? heap->free_lists[size_class + 1 + std::countr_zero(larger)] : nullptr;
}

ZUM_SEES_POISON inline void* HandOut(Heap* heap, BlockHeader* block, std::size_t size, HeapColor color) {
  Unlist(heap, block);
  const std::size_t units = UnitsFor(size);
  // A rest too short to be a block stays with this one. `slack` is worked out from the final
  // length, so it covers that rest as well.
  if (const std::size_t rest = block->units - units; rest >= kSmallestBlockUnits) {
    block->units = static_cast<std::uint16_t>(units);
    After(block)->previous_units = block->units;
    List(heap, After(block), rest);
  }
  block->owner = heap;
  block->color = color;
  block->state = BlockState::kUsed;
  block->slack = static_cast<std::uint8_t>((block->units - 1) * kUnit - size);
  // Header and slack stay poisoned, which is why the functions that touch headers carry
  // ZUM_SEES_POISON.
  platform::Unpoison(block + 1, size);
  return std::memset(static_cast<void*>(block + 1), 0, size);
}

// Returns the free block that `block` has become a part of.
ZUM_SEES_POISON inline BlockHeader* MergeIntoFree(const GlobalState* gsv, Heap* heap, BlockHeader* block) {
  if (gsv->debug.has(Debug::kCheckHeaps)) std::memset(static_cast<void*>(block + 1), kFreedByte, SizeAskedFor(block));
  platform::Poison(block, block->units * kUnit);
  // Set on this header even if an earlier block is about to absorb it. Otherwise the old header
  // would go on saying kUsed and IsBlock would still accept the freed pointer.
  block->state = BlockState::kFree;

  std::size_t units = block->units;
  if (BlockHeader* next = After(block); next->state == BlockState::kFree) {
    Unlist(heap, next);
    units += next->units;
  }
  // The first block of a page has `previous_units` 0, so the step back lands on the block itself
  // and nothing is merged. One look each way is enough, since free blocks are never left side by
  // side.
  if (BlockHeader* previous = block - block->previous_units;
      previous != block && previous->state == BlockState::kFree) {
    Unlist(heap, previous);
    units += previous->units;
    block = previous;
  }
  List(heap, block, units);
  return block;
}

// Free blocks of the page are not taken off their lists here. The caller does that first, or
// clears all the lists afterwards as ReleaseAll does.
void ReleasePage(GlobalState* gsv, Heap* heap, Page* page) {
  Unlink(heap->pages, page);
  platform::Unpoison(page, page->data_size + kPageOverhead);
  MEM_free(gsv, page);
}

// A page is empty when its first block is free and reaches the end mark. The state needs its own
// test because FreeColor also passes first blocks that are still in use.
ZUM_SEES_POISON inline void ReleasePageIfEmpty(GlobalState* gsv, Heap* heap, BlockHeader* block) {
  if (block->previous_units != 0 || After(block)->state != BlockState::kPageEnd) return;
  if (block->state != BlockState::kFree) return;
  Unlist(heap, block);
  ReleasePage(gsv, heap, reinterpret_cast<Page*>(block) - 1);
}

inline void FreeBlockOfPage(GlobalState* gsv, Heap* heap, const void* data) {
  ReleasePageIfEmpty(gsv, heap, MergeIntoFree(gsv, heap, HeaderOf(data)));
}

void ReleaseHuge(GlobalState* gsv, Heap* heap, HugeBlock* huge) {
  Unlink(heap->huge_blocks, huge);
  huge->header.state = BlockState::kFree;
  MEM_free(gsv, huge);
}

BlockHeader* FindOrGrow(GlobalState* gsv, Heap* heap, std::size_t units) {
  if (BlockHeader* block = FindFree(heap, units)) return block;
  // A request larger than the planned page gets a page made to fit. AddPage puts it at the front
  // of `heap->pages`, where the last line picks up its single free block.
  if (!AddPage(gsv, heap, std::max(heap->next_page_size, units * kUnit + kPageOverhead))) return nullptr;
  // Starting from 4 KB, successive pages take 4, 8, 16 and then 32 KB each.
  heap->next_page_size = std::min(2 * heap->next_page_size, kFullGrownPage);
  return FirstBlock(heap->pages);
}

// While the warning is being given, a block that it frees must not bring the reserve back.
void HEAP_use_reserve(GlobalState* gsv, Heap* heap) {
  DropReserve(gsv, heap, ReserveState::kBeingGivenUp);
  if (heap->reserve.callback != nullptr) {
    heap->reserve.callback(gsv, heap->reserve.user_data);
  } else {
    MSG_report(gsv, MessageLevel::kWarning, msg::kMemoryLow);
  }
  // The callback may have set a new reserve through HEAP_set_reserve, and that state must not be
  // overwritten.
  if (heap->reserve.state == ReserveState::kBeingGivenUp) heap->reserve.state = ReserveState::kGivenUp;
}

void ExplainFailure(GlobalState* gsv, Heap* heap, Message<'d'> message, std::size_t size) {
  const bool debugging = gsv->debug.has(Debug::kCheckHeaps);
  if (debugging) MSG_report(gsv, MessageLevel::kStatus, message, size);
  HEAP_check(gsv, heap, debugging ? HeapSummary::kReported : HeapSummary::kSilent);
}

// The second try repeats the whole search, because the reserve's own block, blocks freed by the
// callback or a page that can now be had may each be enough.
[[gnu::noinline]] BlockHeader* MakeRoom(GlobalState* gsv, Heap* heap, std::size_t units) {
  BlockHeader* block = FindOrGrow(gsv, heap, units);
  if (block == nullptr && heap->reserve.state == ReserveState::kHeld) {
    HEAP_use_reserve(gsv, heap);
    block = FindOrGrow(gsv, heap, units);
  }
  if (block == nullptr) ExplainFailure(gsv, heap, msg::kHeapPageUnavailable, units * kUnit);
  return block;
}

inline bool IsSound(GlobalState* gsv, Heap* heap) {
  return !gsv->debug.has(Debug::kCheckHeaps) || HEAP_check(gsv, heap) == kOk;
}

[[gnu::cold]] void* RefuseSize(GlobalState* gsv, std::size_t size) {
  if (size == 0) {
    MSG_internal(gsv, kInternalError, "0-length HEAP_alloc()");
  } else {
    MSG_internal(gsv, kInternalError, "HEAP_alloc(%d > %d)", size, kMaxHeapBlock);
  }
  return nullptr;
}

[[gnu::cold]] void TraceAllocation(GlobalState* gsv, const Heap* heap, std::size_t size, const void* data) {
  IO_printf_stream(gsv, Display::kDebug, "*heap* %lx alloced %d to %lx\n", Shown(heap), size, Shown(data));
}

[[gnu::cold]] void TraceRelease(GlobalState* gsv, const Heap* heap, const void* data) {
  IO_printf_stream(gsv, Display::kDebug, "*heap* %lx freed %lx\n", Shown(heap), Shown(data));
}

inline StatusCode FinishRelease(GlobalState* gsv, Heap* heap, const void* data) {
  // A failed attempt leaves the state at kGivenUp, so the next release tries again. `data` is
  // already free here and serves only as an address for the trace.
  if (heap->reserve.state == ReserveState::kGivenUp) TakeReserve(gsv, heap);
  if (gsv->trace_heaps) TraceRelease(gsv, heap, data);
  return kOk;
}

// `to` was allocated by the caller, so a null there leaves `from` untouched. Growing from 24 to 40
// bytes copies 24 and leaves the other 16 zero, while shrinking from 40 to 24 copies just 24.
void* MoveBlock(GlobalState* gsv, Heap* heap, void* from, void* to, std::size_t size) {
  if (to == nullptr) return nullptr;
  std::memcpy(to, from, std::min(size, SizeAskedFor(HeaderOf(from))));
  HEAP_free(gsv, heap, from);
  return to;
}

void* ResizeHuge(GlobalState* gsv, Heap* heap, HugeBlock* huge, std::size_t size) {
  if (size == 0) return RefuseSize(gsv, size);
  if (size > kLargestHugeBlock) return nullptr;
  // The block may move, which would leave its neighbours pointing at the old place. It is
  // therefore off the list during the call and goes back whether or not that succeeds. It stays a
  // huge block even below 8192 bytes.
  Unlink(heap->huge_blocks, huge);
  auto* resized = static_cast<HugeBlock*>(
      MEM_realloc(gsv, huge, sizeof(HugeBlock) + size, sizeof(HugeBlock) + huge->size, MemoryFill::kZero));
  PushFront(heap->huge_blocks, resized != nullptr ? resized : huge);
  if (resized == nullptr) return nullptr;
  resized->size = size;
  return resized + 1;
}

}  // namespace

StatusCode heap_layout::RoutineFailed(GlobalState* gsv, const char* routine) {
  return MSG_internal(gsv, kInternalFatal, "%s Failed", routine);
}

ZUM_SEES_POISON bool heap_layout::AddPage(GlobalState* gsv, Heap* heap, std::size_t size) {
  void* memory = MEM_alloc(gsv, size, MemoryFill::kNone);
  if (memory == nullptr) return false;
  auto* page = new (memory) Page{.data_size = static_cast<std::uint32_t>(size - kPageOverhead), .magic = kPageMagic};
  PushFront(heap->pages, page);

  BlockHeader* block = FirstBlock(page);
  const std::size_t units = page->data_size / kUnit;
  *block = {};
  // The end mark must be written before List, which stores the last block's length in it.
  block[units] = {.state = BlockState::kPageEnd};
  List(heap, block, units);
  platform::Poison(block, size - sizeof(Page));
  return true;
}

void heap_layout::ReleaseAll(GlobalState* gsv, Heap* heap) {
  while (heap->huge_blocks != nullptr)
    ReleaseHuge(gsv, heap, heap->huge_blocks);
  while (heap->pages != nullptr)
    ReleasePage(gsv, heap, heap->pages);
  // The lists and the reserve still point into the pages just released, so they are reset
  // together. The heap's record and mutex are left to the caller.
  heap->free_lists = {};
  heap->occupied_classes = 0;
  heap->reserve = {};
}

ZUM_SEES_POISON void heap_layout::FreeColor(GlobalState* gsv, Heap* heap, HeapColor color) {
  // The reserve is a block of this colour too. Dropping it first clears `reserve.block`, which
  // would otherwise point at freed memory, and kGivenUp lets a later release take it again.
  if (color == HeapColor::kReserve && heap->reserve.state == ReserveState::kHeld) {
    DropReserve(gsv, heap, ReserveState::kGivenUp);
  }
  for (HugeBlock* next = heap->huge_blocks; next != nullptr;) {
    HugeBlock* huge = std::exchange(next, next->next);
    if (huge->header.color == color) ReleaseHuge(gsv, heap, huge);
  }
  for (Page* next = heap->pages; next != nullptr;) {
    Page* page = std::exchange(next, next->next);
    for (BlockHeader* block = FirstBlock(page); block->state != BlockState::kPageEnd; block = After(block)) {
      // Merging may return an earlier block, and the walk goes on after the merged one. The page
      // is tested for emptiness only once the walk is over, since its headers are read until then.
      if (block->state == BlockState::kUsed && block->color == color) block = MergeIntoFree(gsv, heap, block);
    }
    ReleasePageIfEmpty(gsv, heap, FirstBlock(page));
  }
}

// No reserve may be held on entry, or its block would be lost. Going through FindOrGrow instead of
// HEAP_alloc means that a failure here does not set off the low-memory handling.
bool heap_layout::TakeReserve(GlobalState* gsv, Heap* heap) {
  BlockHeader* block = FindOrGrow(gsv, heap, UnitsFor(heap->reserve.size));
  if (block == nullptr) return false;
  heap->reserve.block = HandOut(heap, block, heap->reserve.size, HeapColor::kReserve);
  heap->reserve.state = ReserveState::kHeld;
  return true;
}

void heap_layout::DropReserve(GlobalState* gsv, Heap* heap, ReserveState state) {
  if (const void* block = std::exchange(heap->reserve.block, nullptr)) FreeBlockOfPage(gsv, heap, block);
  heap->reserve.state = state;
}

void* HEAP_alloc(GlobalState* gsv, Heap* heap, std::size_t size, HeapColor color) {
  if (size == 0 || size > kMaxHeapBlock) return RefuseSize(gsv, size);
  // An injected failure counts as a failed allocation but leaves the heap as it is.
  if (platform::FaultInjected(platform::Operation::kHeapBlock)) {
    MEM_note_failed_alloc(gsv);
    return nullptr;
  }
  const ScopedLock lock(gsv, &heap->mutex);
  if (!IsSound(gsv, heap)) return nullptr;

  BlockHeader* block = FindFree(heap, UnitsFor(size));
  if (block == nullptr) block = MakeRoom(gsv, heap, UnitsFor(size));
  if (block == nullptr) {
    MEM_note_failed_alloc(gsv);
    return nullptr;
  }
  void* data = HandOut(heap, block, size, KeptColor(gsv, color));
  if (gsv->trace_heaps) TraceAllocation(gsv, heap, size, data);
  return data;
}

StatusCode HEAP_free(GlobalState* gsv, Heap* heap, const void* block) {
  if (block == nullptr) return kOk;
  const ScopedLock lock(gsv, &heap->mutex);
  if (!IsSound(gsv, heap)) return kFailed;
  // Huge blocks are refused here as well, since their state is kHuge.
  if (!IsBlock(heap, block, BlockState::kUsed)) return RoutineFailed(gsv, "HEAP_free");
  FreeBlockOfPage(gsv, heap, block);
  return FinishRelease(gsv, heap, block);
}

void* HEAP_realloc(GlobalState* gsv, Heap* heap, void* block, std::size_t size, HeapColor color) {
  if (block == nullptr) return HEAP_alloc(gsv, heap, size, color);
  const ScopedLock lock(gsv, &heap->mutex);
  // The colour has to match the one the block was taken with. A valid block moves even if it would
  // fit where it is, and size 0 is refused with the old block kept.
  if (IsBlock(heap, block, BlockState::kUsed, KeptColor(gsv, color))) {
    return MoveBlock(gsv, heap, block, HEAP_alloc(gsv, heap, size, color), size);
  }
  RoutineFailed(gsv, "HEAP_realloc");
  return nullptr;
}

char* HEAP_strdup(GlobalState* gsv, Heap* heap, std::string_view text, HeapColor color) {
  auto* copy = static_cast<char*>(HEAP_alloc(gsv, heap, text.size() + 1, color));
  // The terminator comes from the zero fill. Text over 32751 characters gets null, because one
  // more byte is needed.
  if (copy != nullptr) text.copy(copy, text.size());
  return copy;
}

void* HEAP_alloc_huge(GlobalState* gsv, Heap* heap, std::size_t size, HeapColor color, MemoryFill fill) {
  // Such a block lies in a page and is zeroed whatever `fill` says.
  if (size < kSmallestHugeBlock) return HEAP_alloc(gsv, heap, size, color);
  const ScopedLock lock(gsv, &heap->mutex);
  if (!IsSound(gsv, heap)) return nullptr;

  // The size is compared before the header is added, so the sum cannot overflow. Failure here does
  // not give up the reserve.
  void* memory = size <= kLargestHugeBlock ? MEM_alloc(gsv, sizeof(HugeBlock) + size, fill) : nullptr;
  if (memory == nullptr) {
    ExplainFailure(gsv, heap, msg::kHugeBlockUnavailable, size);
    return nullptr;
  }
  auto* huge = new (memory) HugeBlock{.size = size, .magic = kHugeMagic};
  huge->header = {.owner = heap, .color = KeptColor(gsv, color), .state = BlockState::kHuge};
  PushFront(heap->huge_blocks, huge);
  if (gsv->trace_heaps) TraceAllocation(gsv, heap, size, huge + 1);
  return huge + 1;
}

void* HEAP_realloc_huge(GlobalState* gsv, Heap* heap, void* block, std::size_t size, HeapColor color) {
  if (block == nullptr) return HEAP_alloc_huge(gsv, heap, size, color);
  const ScopedLock lock(gsv, &heap->mutex);
  if (!IsSound(gsv, heap)) return nullptr;

  const HeapColor kept = KeptColor(gsv, color);
  if (IsBlock(heap, block, BlockState::kHuge, kept)) return ResizeHuge(gsv, heap, HugeBlockOf(block), size);
  // A page block becomes a huge one when the new size reaches 8192 bytes, as HEAP_alloc_huge
  // decides where the copy goes.
  if (IsBlock(heap, block, BlockState::kUsed, kept)) {
    return MoveBlock(gsv, heap, block, HEAP_alloc_huge(gsv, heap, size, color), size);
  }
  RoutineFailed(gsv, "HEAP_realloc_huge");
  return nullptr;
}

StatusCode HEAP_free_huge(GlobalState* gsv, Heap* heap, const void* block) {
  if (block == nullptr) return kOk;
  const ScopedLock lock(gsv, &heap->mutex);
  if (!IsSound(gsv, heap)) return kFailed;

  if (IsBlock(heap, block, BlockState::kUsed)) {
    FreeBlockOfPage(gsv, heap, block);
  } else if (IsBlock(heap, block, BlockState::kHuge)) {
    ReleaseHuge(gsv, heap, HugeBlockOf(block));
  } else {
    return RoutineFailed(gsv, "HEAP_free_huge");
  }
  return FinishRelease(gsv, heap, block);
}

}  // namespace zum

// Walks over a heap: its consistency check and its statistics.

#include "core/runtime/heap_layout.h"
#include "core/runtime/message.h"
#include "core/runtime/message_text.h"
#include "core/runtime/sync.h"
#include "messages/general.h"
#include "messages/memory.h"
#include "messages/statistics.h"
#include "platform/memory.h"

namespace zum {

using namespace heap_layout;

namespace {

struct Extent {
  std::size_t bytes = 0;
  std::size_t pages = 0;
  std::size_t huge_blocks = 0;
};

// For blocks in pages the bytes include header and slack, but for huge blocks just the data size.
struct Usage {
  std::size_t used_bytes = 0;
  std::size_t used_blocks = 0;
  std::size_t free_bytes = 0;
  std::size_t free_blocks = 0;
};

// Adds up the sizes that pages and huge blocks record, without looking at single blocks or testing
// for damage.
Extent Measure(GlobalState* gsv, Heap* heap) {
  const ScopedLock lock(gsv, &heap->mutex);
  Extent extent;
  for (const Page* page = heap->pages; page != nullptr; page = page->next) {
    extent.bytes += page->data_size;
    ++extent.pages;
  }
  for (const HugeBlock* huge = heap->huge_blocks; huge != nullptr; huge = huge->next) {
    extent.bytes += huge->size;
    ++extent.huge_blocks;
  }
  return extent;
}

ZUM_SEES_POISON bool WalkPage(const Heap* heap, Page* page, Usage* usage) {
  if (page->magic != kPageMagic) return false;
  const BlockHeader* block = FirstBlock(page);
  // Worked out from the page's size and not by looking for the end mark, so a damaged mark is
  // noticed too.
  const BlockHeader* const end = block + page->data_size / kUnit;
  std::size_t previous_units = 0;
  bool previous_free = false;
  for (; block != end; block += block->units) {
    // Each header repeats the length of the block before it. After blocks of 3 and 5 units, the
    // second must say 3 and the end mark 5.
    if (block->previous_units != previous_units) return false;
    // Tested before the loop steps on, since a bad length would lead out of the page.
    if (block->units < kSmallestBlockUnits || block->units > end - block) return false;
    const bool free = block->state == BlockState::kFree;
    // Two free blocks in a row count as damage, because MergeIntoFree would have joined them.
    if (free ? previous_free : (block->state != BlockState::kUsed || block->owner != heap)) return false;

    (free ? usage->free_bytes : usage->used_bytes) += block->units * kUnit;
    ++(free ? usage->free_blocks : usage->used_blocks);
    previous_units = block->units;
    previous_free = free;
  }
  return end->state == BlockState::kPageEnd && end->previous_units == previous_units;
}

bool LiesInPages(const Heap* heap, const FreeBlock* block) {
  const auto address = reinterpret_cast<std::uintptr_t>(block);
  for (Page* page = heap->pages; page != nullptr; page = page->next) {
    // The subtraction is unsigned, so one comparison tests both ends. With data at 0x1000 and size
    // 0x400, address 0x1200 gives 0x200 and lies inside, while 0x0FF0 wraps round to a huge number
    // and fails.
    if (address - reinterpret_cast<std::uintptr_t>(FirstBlock(page)) < page->data_size) return address % kUnit == 0;
  }
  return false;
}

// Finding the page of every link takes long in a large heap, so it is done only for those who ask for such checks.
ZUM_SEES_POISON bool WalkFreeLists(const Heap* heap, std::size_t free_blocks, bool distrust_links) {
  std::size_t listed = 0;
  for (std::size_t size_class = 0; size_class < kSizeClasses; ++size_class) {
    const FreeBlock* previous = nullptr;
    for (const FreeBlock* block = heap->free_lists[size_class]; block != nullptr; block = block->next) {
      // Counting against the free blocks found in the pages ends a list that runs in a circle. The
      // place of a link is tested before anything is read through it.
      if (++listed > free_blocks || (distrust_links && !LiesInPages(heap, block))) return false;
      if (block->state != BlockState::kFree || block->previous != previous) return false;
      if (SizeClass(block->units) != size_class) return false;
      previous = block;
    }
    // FindFree trusts these bits alone for larger classes, so a bit must be set exactly when its
    // list has a block.
    if ((previous != nullptr) != ((heap->occupied_classes >> size_class & 1) != 0)) return false;
  }
  // Fewer listed than found means that a free block is on no list and could not be handed out.
  return listed == free_blocks;
}

// The pages come before the free lists, which are compared with the count made there. `usage` must
// therefore start at zero for each heap. After a failure it holds what was counted so far.
bool Walk(GlobalState* gsv, Heap* heap, Usage* usage) {
  if (heap == nullptr || heap->magic != kHeapMagic) return false;
  const ScopedLock lock(gsv, &heap->mutex);
  for (const HugeBlock* huge = heap->huge_blocks; huge != nullptr; huge = huge->next) {
    if (huge->magic != kHugeMagic || huge->header.owner != heap) return false;
    usage->used_bytes += huge->size;
    ++usage->used_blocks;
  }
  for (Page* page = heap->pages; page != nullptr; page = page->next) {
    if (!WalkPage(heap, page, usage)) return false;
  }
  return WalkFreeLists(heap, usage->free_blocks, gsv->debug.has(Debug::kCheckHeaps));
}

// Formats the message into a buffer first, then sends that text as the argument of kRemark.
template <char... Kinds, typename... Args>
void Remark(GlobalState* gsv, MessageLevel level, Message<Kinds...> message, const Args&... args) {
  std::array<char, kMessageSize> text{};
  MSG_format_code(gsv, text.data(), message, args...);
  MSG_report(gsv, level, msg::kRemark, text.data());
}

void ReportStatistics(GlobalState* gsv, Heap* heap) {
  const ScopedLock lock(gsv, &heap->mutex);
  const Extent extent = Measure(gsv, heap);
  const std::size_t last_size = heap->reported_size;
  // Kept for the next report, which shows it beside the new size. It is updated even when
  // kKeepAllColors leaves just the silent check.
  heap->reported_size = extent.bytes;
  if (gsv->debug.has(Debug::kKeepAllColors)) {
    HEAP_check(gsv, heap);
    return;
  }
  Remark(gsv, MessageLevel::kDebug, msg::kHeapStatistics, Shown(heap), heap->name.data(), last_size, extent.bytes,
         extent.pages, extent.huge_blocks);
  HEAP_check(gsv, heap, HeapSummary::kReported);
}

}  // namespace

std::size_t HEAP_size(GlobalState* gsv, Heap* heap) { return Measure(gsv, heap).bytes; }

StatusCode HEAP_check(GlobalState* gsv, Heap* heap, HeapSummary summary) {
  Usage usage;
  if (!Walk(gsv, heap, &usage)) return RoutineFailed(gsv, "HEAP_check");
  if (summary == HeapSummary::kReported) {
    Remark(gsv, MessageLevel::kStatus, msg::kHeapSummary, usage.used_bytes, usage.used_blocks, usage.free_bytes,
           usage.free_blocks);
  }
  return kOk;
}

StatusCode HEAP0_check(GlobalState* gsv, HeapSummary summary) { return HEAP_check(gsv, gsv->root_heap, summary); }

void HEAP_stats(GlobalState* gsv, Heap* heap) {
  // Keeps heaps from joining or leaving the list during the walk. Each heap's own mutex is taken
  // after this one.
  const ScopedLock lock(gsv, &gsv->heap_list->mutex);
  if (heap != nullptr) return ReportStatistics(gsv, heap);
  for (Heap* each = gsv->root_heap; each != nullptr; each = each->next)
    ReportStatistics(gsv, each);
}

std::size_t HeapBlocksInUse(GlobalState* gsv) {
  const ScopedLock lock(gsv, &gsv->heap_list->mutex);
  std::size_t blocks = 0;
  for (Heap* heap = gsv->root_heap; heap != nullptr; heap = heap->next) {
    Usage usage;
    if (!Walk(gsv, heap, &usage)) RoutineFailed(gsv, "HEAP_check");
    // The reserve is marked as used but was handed to no caller, so it is taken off. Records of
    // other heaps do count, as blocks of the root. Right after HEAP0_init the root has two used
    // blocks, its text and its reserve, which gives 1.
    blocks += usage.used_blocks - (HEAP_has_reserve(gsv, heap) ? 1 : 0);
  }
  return blocks;
}

}  // namespace zum

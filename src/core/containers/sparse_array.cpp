/*
 * A three-level tree of directory, page tables and pages holds the items, and a null entry at
 * either upper level means that nothing was made there yet. The level widths are fixed when the
 * array is created. Writing makes the missing table and page on its way down, while reading stops
 * at the first null and makes nothing.
 */
#include "core/containers/sparse_array.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "core/base/global_state.h"
#include "core/runtime/heap_ptr.h"
#include "core/runtime/memory.h"
#include "core/runtime/message.h"
#include "messages/memory.h"

namespace zum {

// From its high bits down, an index chooses a page table in the directory, a page in that table and an item in the
// page.
struct SparseArray {
  using Page = std::uint8_t*;

  Page** directory = nullptr;
  std::uint32_t count = 0;
  std::size_t item_size = 0;
  int directory_bits = 4;
  int table_bits = 5;
  int page_bits = 3;
};

namespace {

using Page = SparseArray::Page;

constexpr std::uint32_t kMaxIndex = 0xFFFFFF;
constexpr std::size_t kMinPageBytes = 256;

constexpr std::size_t Entries(int bits) { return std::size_t{1} << bits; }

bool Reaches(const SparseArray* array, std::uint32_t index) {
  return index < Entries(array->directory_bits + array->table_bits + array->page_bits);
}

// Widens pages to at least 256 bytes first, then all three levels in turn until `max_index` fits.
// Items of 4 bytes get 6 page bits, 15 bits in all; reaching 24 bits adds 3 to each level, giving
// 7, 8 and 9. The reach is a power of two, so indexes somewhat above `max_index` may be accepted
// too.
void ChooseSizes(SparseArray* array, std::uint32_t max_index) {
  while (Entries(array->page_bits) * array->item_size < kMinPageBytes) {
    ++array->page_bits;
  }
  while (!Reaches(array, max_index)) {
    for (int* bits : {&array->directory_bits, &array->table_bits, &array->page_bits}) {
      if (!Reaches(array, max_index)) ++*bits;
    }
  }
}

Page*& TableOf(const SparseArray* array, std::uint32_t index) {
  return array->directory[index >> (array->table_bits + array->page_bits)];
}

// The table must exist, and the index must be within reach. With widths 4, 5 and 6, index 5000 is
// in table 2, page 14, item 8: 2 * 2048 + 14 * 64 + 8.
Page& PageOf(const SparseArray* array, std::uint32_t index) {
  return TableOf(array, index)[(index >> array->page_bits) % Entries(array->table_bits)];
}

std::uint8_t* ItemOf(const SparseArray* array, std::uint32_t index) {
  return PageOf(array, index) + index % Entries(array->page_bits) * array->item_size;
}

bool MakePage(GlobalState* gsv, const SparseArray* array, std::uint32_t index) {
  Page*& table = TableOf(array, index);
  if (table == nullptr) {
    table = HeapNewArray<Page>(gsv, gsv->root_heap, Entries(array->table_bits), HeapColor::kSparseArray);
    if (table == nullptr) return false;
  }
  // If this allocation fails, the new table stays in the directory with a null page, which lookups
  // and freeing both allow for; a later write can try again.
  Page& page = PageOf(array, index);
  if (page == nullptr) {
    page = static_cast<Page>(MEM_alloc(gsv, Entries(array->page_bits) * array->item_size, MemoryFill::kZero));
  }
  return page != nullptr;
}

}  // namespace

StatusCode ARRSP_new(GlobalState* gsv, std::uint32_t max_index, std::size_t item_size, SparseArray** out) {
  *out = nullptr;
  auto array = MakeHeapPtr<SparseArray>(gsv, gsv->root_heap, HeapColor::kSparseArray);
  // An item size of 0 has to be refused before `ChooseSizes`, whose first loop would not end.
  if (!array || item_size == 0) return kFailed;
  array->item_size = item_size;
  ChooseSizes(array.get(), max_index == 0 ? kMaxIndex : std::min(max_index, kMaxIndex));
  array->directory = HeapNewArray<Page*>(gsv, gsv->root_heap, Entries(array->directory_bits), HeapColor::kSparseArray);
  if (array->directory == nullptr) return kFailed;
  *out = array.release();
  return kOk;
}

void ARRSP_free(GlobalState* gsv, SparseArray* array) {
  if (array == nullptr) return;
  // Works from the pages up, since each level is found through the one above it. Pages come from
  // `MEM_alloc` and tables from the root heap, so they are released differently.
  for (Page* table : std::span(array->directory, Entries(array->directory_bits))) {
    if (table == nullptr) continue;
    for (Page page : std::span(table, Entries(array->table_bits))) {
      MEM_free(gsv, page);
    }
    HEAP_free_huge(gsv, gsv->root_heap, table);
  }
  HEAP_free_huge(gsv, gsv->root_heap, array->directory);
  HeapDelete(gsv, gsv->root_heap, array);
}

const void* ARRSP_find(const SparseArray* array, std::uint32_t index) {
  // The order matters: an index out of reach would read past the directory, and `PageOf` follows
  // the table pointer.
  if (!Reaches(array, index) || TableOf(array, index) == nullptr || PageOf(array, index) == nullptr) return nullptr;
  return ItemOf(array, index);
}

void* ARRSP_find(SparseArray* array, std::uint32_t index) {
  return const_cast<void*>(ARRSP_find(static_cast<const SparseArray*>(array), index));
}

StatusCode ARRSP_get(const SparseArray* array, std::uint32_t index, void* out) {
  const void* item = ARRSP_find(array, index);
  if (item == nullptr) return kFailed;
  if (out != nullptr) std::memcpy(out, item, array->item_size);
  return kOk;
}

StatusCode ARRSP_set(GlobalState* gsv, SparseArray* array, std::uint32_t index, const void* item) {
  if (!Reaches(array, index) || !MakePage(gsv, array, index)) return ReportError(gsv, msg::kSparseArrayNoRoom);
  std::memcpy(ItemOf(array, index), item, array->item_size);
  // Raised after the item is stored, so a failed write leaves the count alone. Indexes skipped
  // below it count as well.
  array->count = std::max(array->count, index + 1);
  return kOk;
}

std::uint32_t ARRSP_count(const SparseArray* array) { return array->count; }

}  // namespace zum

/*
 * Stores items of one size in separate pages of 1024 bytes, so that growing adds pages and leaves
 * the present items in place. MARR_resize alone changes the count, and Move shifts ranges for
 * insertion, deletion and MARR_move. On top of this, the MDX functions treat an array of 32-bit
 * entries as a sorted index: FindKey searches it with the caller's comparison, and MDX_update
 * keeps it in order.
 */
#include "core/containers/paged_array.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/base/global_state.h"
#include "core/runtime/heap_vector.h"
#include "core/runtime/memory.h"
#include "core/runtime/yield.h"

namespace zum {

// The items of the last page that lie beyond the count are zero.
struct PagedArray {
  std::size_t item_size = 0;
  // Whole items only, so none crosses a page: 12-byte items go 85 to a page, and the last 4 bytes
  // stay unused.
  std::int32_t items_per_page = 0;
  HeapVector<std::uint8_t*> pages;
  std::int32_t count = 0;
};

namespace {

constexpr std::size_t kPageBytes = 1024;
constexpr std::int32_t kNoPosition = -1;

std::uint8_t* ItemOf(const PagedArray* array, std::int32_t index) {
  return array->pages[index / array->items_per_page] + index % array->items_per_page * array->item_size;
}

// How many items of its page begin at `index`, and how many end there.
std::int32_t RunFrom(const PagedArray* array, std::int32_t index) {
  return array->items_per_page - index % array->items_per_page;
}
// Here `index` is the end of the run, itself excluded, and must be above 0. With 85 items per
// page, 85 gives 85 and 86 gives 1.
std::int32_t RunBefore(const PagedArray* array, std::int32_t index) { return (index - 1) % array->items_per_page + 1; }

void KeepPages(GlobalState* gsv, PagedArray* array, std::size_t count) {
  for (; array->pages.size() > count; array->pages.pop_back()) {
    MEM_free(gsv, array->pages.back());
  }
}

StatusCode AddPage(GlobalState* gsv, PagedArray* array) {
  void* page = MEM_alloc(gsv, kPageBytes, MemoryFill::kZero);
  if (page != nullptr && array->pages.push_back(static_cast<std::uint8_t*>(page)) == kOk) return kOk;
  MEM_free(gsv, page);
  return kFailed;
}

struct Found {
  std::int32_t position;
  StatusCode status;
};

// Among the first `count` entries.
Found FindKey(const PagedArray* array, std::int32_t count, MdxCompare compare) {
  std::int32_t low = 0;
  std::int32_t high = count - 1;
  while (low <= high) {
    const std::int32_t middle = low + (high - low) / 2;
    const int order = compare(MARR_get_int(array, middle));
    if (order == 0) return {middle, kOk};
    if (order < 0) {
      high = middle - 1;
    } else {
      low = middle + 1;
    }
  }
  // `high` is now the last entry that sorts before the key, or -1 when none does, so a new entry
  // belongs at `high + 1`. Among the keys 10, 20 and 30, the key 25 gives 1.
  return {high, kMdxAbsent};
}

// Tests one position after another, since the order goes by key and not by the entry's own number.
Found FindEntry(const PagedArray* array, std::int32_t entry) {
  for (std::int32_t position = array->count - 1; position >= 0; --position) {
    if (MARR_get_int(array, position) == entry) return {position, kOk};
  }
  return {kNoPosition, kMdxAbsent};
}

StatusCode Move(GlobalState* gsv, PagedArray* array, std::int32_t from, std::int32_t to, std::int32_t count,
                bool stoppable) {
  if (from == to || count <= 0) return kOk;
  if (from < 0 || to < 0 || from > array->count - count || to > std::numeric_limits<std::int32_t>::max() - count) {
    return kFailed;
  }
  // The target may lie beyond the end. The array then grows, and places that are skipped over read
  // as zero.
  if (to + count > array->count) ZUM_TRY(MARR_resize(gsv, array, to + count));

  // Moving up starts at the back and moving down at the front, so that nothing is overwritten before it has moved.
  // The yield hook is asked after every item, so with one set the items move one at a time.
  const bool up = to > from;
  const bool asks = gsv->YieldFnc != nullptr;
  for (std::int32_t left = count; left > 0;) {
    const std::int32_t done = count - left;
    // A run stops where its source or its target meets a page edge. With 85 items per page, moving
    // 100 items from 0 to 1 takes runs of 15, 1 and 84.
    std::int32_t run = up ? std::min({left, RunBefore(array, from + left), RunBefore(array, to + left)})
                          : std::min({left, RunFrom(array, from + done), RunFrom(array, to + done)});
    if (asks) run = 1;
    left -= run;
    const std::int32_t offset = up ? left : done;
    std::memmove(ItemOf(array, to + offset), ItemOf(array, from + offset), run * array->item_size);
    if (!asks) continue;
    if (!stoppable) {
      UTL_yield_unstoppable(gsv, YieldPoint::kArrayMove);
    } else if (UTL_yield(gsv, YieldPoint::kArrayMove) != 0) {
      // The items moved so far stay at their new places, and the array keeps any growth.
      return kFailed;
    }
  }
  return kOk;
}

// Gives up no page on the way, so that running out of memory cannot cost the index its entry.
StatusCode Reposition(GlobalState* gsv, PagedArray* array, MdxCompare compare, std::int32_t entry) {
  const std::int32_t from = FindEntry(array, entry).position;
  if (from == kNoPosition) return kFailed;
  const std::int32_t others = array->count - 1;
  // Closes the gap first, so that the other entries are in order for FindKey. The count stays the
  // same, which leaves the last place free for the shift back up.
  ZUM_TRY(Move(gsv, array, from + 1, from, others - from, false));
  const std::int32_t to = FindKey(array, others, compare).position + 1;
  ZUM_TRY(Move(gsv, array, to, to + 1, others - to, false));
  MARR_set_int(array, to, entry);
  return kOk;
}

}  // namespace

StatusCode MARR_new(GlobalState* gsv, std::int32_t count, std::size_t item_size, PagedArray** out) {
  *out = nullptr;
  if (item_size == 0 || item_size > kMaxPagedItemSize) return kFailed;
  auto* array = HeapNew<PagedArray>(gsv, gsv->root_heap, HeapColor::kPagedArray);
  if (array == nullptr) return kFailed;
  array->item_size = item_size;
  array->items_per_page = static_cast<std::int32_t>(kPageBytes / item_size);
  array->pages = {gsv, gsv->root_heap};
  if (MARR_resize(gsv, array, count) != kOk) {
    MARR_free(gsv, array);
    return kFailed;
  }
  *out = array;
  return kOk;
}

void MARR_free(GlobalState* gsv, PagedArray* array) {
  if (array == nullptr) return;
  KeepPages(gsv, array, 0);
  HeapDelete(gsv, gsv->root_heap, array);
}

StatusCode MARR_resize(GlobalState* gsv, PagedArray* array, std::int32_t count) {
  if (count < 0) return kFailed;
  const std::size_t held = array->pages.size();
  const std::size_t needed = count == 0 ? 0 : (count - 1) / array->items_per_page + 1;
  while (array->pages.size() < needed) {
    if (AddPage(gsv, array) != kOk) {
      // Takes back the pages added so far, so a failed growth leaves the array as it was.
      KeepPages(gsv, array, held);
      return kFailed;
    }
  }
  if (count < array->count) {
    // Clears the rest of the page, so that these items read as zero when the array grows again.
    std::memset(ItemOf(array, count), 0, RunFrom(array, count) * array->item_size);
    KeepPages(gsv, array, needed);
  }
  array->count = count;
  return kOk;
}

std::int32_t MARR_count(const PagedArray* array) { return array->count; }

// The index is not checked here, nor in the three accessors below; it must be at least 0 and below
// the count.
void MARR_get(const PagedArray* array, std::int32_t index, void* out) {
  std::memcpy(out, ItemOf(array, index), array->item_size);
}

void MARR_set(PagedArray* array, std::int32_t index, const void* item) {
  std::memcpy(ItemOf(array, index), item, array->item_size);
}

// Reads four bytes whatever the item size, so the items must be at least that wide.
std::int32_t MARR_get_int(const PagedArray* array, std::int32_t index) {
  std::int32_t value = 0;
  std::memcpy(&value, ItemOf(array, index), sizeof value);
  return value;
}

void MARR_set_int(PagedArray* array, std::int32_t index, std::int32_t value) {
  std::memcpy(ItemOf(array, index), &value, sizeof value);
}

StatusCode MARR_copy(GlobalState* gsv, PagedArray* destination, const PagedArray* source) {
  if (destination->item_size != source->item_size) return kFailed;
  ZUM_TRY(MARR_resize(gsv, destination, source->count));
  for (std::size_t page = 0; page < source->pages.size(); ++page) {
    // Whole pages carry the zeros after the last item along. Equal item sizes and counts give both
    // arrays equally many pages.
    std::memmove(destination->pages[page], source->pages[page], kPageBytes);
  }
  return kOk;
}

StatusCode MARR_move(GlobalState* gsv, PagedArray* array, std::int32_t from, std::int32_t to, std::int32_t count) {
  return Move(gsv, array, from, to, count, true);
}

StatusCode MARR_insert(GlobalState* gsv, PagedArray* array, std::int32_t index, const void* item) {
  if (index < 0 || index > array->count) return kFailed;
  // An insertion at the end has nothing to move, and Move would then return without growing the
  // array.
  ZUM_TRY(index == array->count ? MARR_resize(gsv, array, index + 1)
                                : Move(gsv, array, index, index + 1, array->count - index, false));
  MARR_set(array, index, item);
  return kOk;
}

StatusCode MARR_delete(GlobalState* gsv, PagedArray* array, std::int32_t index) {
  if (index < 0 || index >= array->count) return kFailed;
  ZUM_TRY(Move(gsv, array, index + 1, index, array->count - index - 1, false));
  // The former last item is now there twice, or was itself the one to delete; the resize zeroes
  // its old place.
  return MARR_resize(gsv, array, array->count - 1);
}

StatusCode MDX_lookup(const PagedArray* array, MdxLookup mode, MdxCompare compare, std::int32_t number,
                      std::int32_t* out) {
  // `number` is an entry for kPositionOfEntry and a position for kEntryAtPosition; the key modes
  // ignore it. When a key is absent, `out` still gets the position or entry just before it, or -1
  // when there is none.
  switch (mode) {
    case MdxLookup::kPositionOfKey:
    case MdxLookup::kPositionOfEntry: {
      const Found found =
          mode == MdxLookup::kPositionOfKey ? FindKey(array, array->count, compare) : FindEntry(array, number);
      *out = found.position;
      return found.status;
    }
    case MdxLookup::kEntryOfKey: {
      const Found found = FindKey(array, array->count, compare);
      *out = found.position == kNoPosition ? kNoPosition : MARR_get_int(array, found.position);
      return found.status;
    }
    case MdxLookup::kEntryAtPosition:
      if (number < 0 || number >= array->count) break;
      *out = MARR_get_int(array, number);
      return kOk;
  }
  return kFailed;
}

StatusCode MDX_update(GlobalState* gsv, PagedArray* array, MdxUpdate mode, MdxCompare compare, std::int32_t entry) {
  switch (mode) {
    case MdxUpdate::kRemove:
      // An entry that is not found gives position -1, which MARR_delete refuses.
      return MARR_delete(gsv, array, FindEntry(array, entry).position);
    case MdxUpdate::kInsert:
      // MARR_set copies a whole item from `entry`, so the items of an index must be four bytes
      // wide. If the key is already present, the new entry goes right after the match found.
      return MARR_insert(gsv, array, FindKey(array, array->count, compare).position + 1, &entry);
    case MdxUpdate::kReplace:
      return array->count == 1 ? kOk : Reposition(gsv, array, compare, entry);
  }
  return kFailed;
}

}  // namespace zum

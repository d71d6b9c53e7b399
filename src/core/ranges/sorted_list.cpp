/*
 * Keeps a sorted array of keys with a parallel array of bytes, and beside them a map of covered
 * ranges that need not match the keys. Lookups are binary searches, and a byte can be changed in
 * place, but a change of the key set builds new arrays and swaps them in. The covered map survives
 * such a swap and is replaced by a reset alone.
 */
#include "core/ranges/sorted_list.h"

#include <algorithm>

#include "core/base/bytes.h"
#include "core/base/global_state.h"
#include "core/ranges/nmap.h"
#include "core/runtime/heap.h"
#include "core/runtime/message.h"
#include "messages/containers.h"

namespace zum {
namespace {

// The index of the first key that is not below `key`.
std::size_t LowerBound(const SortedList* list, std::uint64_t key) {
  // The 64-bit key lets a range end lie past the last 32-bit key without wrapping: 0xFFFFFFF0 plus
  // 0x20 still finds the end of the list.
  return std::lower_bound(list->keys, list->keys + list->count, key) - list->keys;
}

struct IndexRange {
  std::size_t begin;
  std::size_t end;
};

IndexRange IndexesOf(const SortedList* list, std::uint32_t key, std::uint32_t length) {
  return {LowerBound(list, key), LowerBound(list, std::uint64_t{key} + length)};
}

// The pointers are left as they are, so the caller has to overwrite or drop the list afterwards.
void FreeArrays(GlobalState* gsv, const SortedList& list) {
  HEAP_free_huge(gsv, gsv->root_heap, list.keys);
  HEAP_free_huge(gsv, gsv->root_heap, list.bytes);
}

// `byte_at` may still look at the old keys.
StatusCode ReplaceKeys(GlobalState* gsv, SortedList* list, std::span<const std::uint32_t> keys,
                       FunctionRef<std::uint8_t(std::size_t index)> byte_at) {
  // The count has 16 bits, so callers must not pass more keys than fit: SLST_set_keys checks, and
  // SLST_copy passes the count of another list.
  SortedList fresh{.covered = list->covered, .count = static_cast<std::uint16_t>(keys.size())};
  if (!keys.empty()) {
    fresh.keys = HeapNewArray<std::uint32_t>(gsv, gsv->root_heap, keys.size());
    fresh.bytes = HeapNewArray<std::uint8_t>(gsv, gsv->root_heap, keys.size());
    if (fresh.keys == nullptr || fresh.bytes == nullptr) {
      // Either array may have been made, so both are handed back. The old list has not been
      // touched yet.
      FreeArrays(gsv, fresh);
      return ReportError(gsv, msg::kSortedListNoRoom);
    }
  }
  for (std::size_t i = 0; i < keys.size(); ++i) {
    fresh.keys[i] = keys[i];
    fresh.bytes[i] = byte_at(i);
  }
  // Comes after the loop because the function may read the old arrays up to the last key.
  FreeArrays(gsv, *list);
  *list = fresh;
  return kOk;
}

}  // namespace

StatusCode SLST_new(GlobalState* gsv, SortedList** out) {
  *out = nullptr;
  auto* list = HeapNew<SortedList>(gsv, gsv->root_heap);
  if (list == nullptr) return ReportError(gsv, msg::kSortedListNoRoom);
  if (const StatusCode status = SLST_reset(gsv, list); status != kOk) {
    SLST_free(gsv, list);
    return status;
  }
  *out = list;
  return kOk;
}

void SLST_free(GlobalState* gsv, SortedList* list) {
  if (list == nullptr) return;
  // This also gives up the covered map, which the list owns.
  SLST_clear(gsv, list);
  HeapDelete(gsv, gsv->root_heap, list);
}

void SLST_clear(GlobalState* gsv, SortedList* list) {
  FreeArrays(gsv, *list);
  NMAP_free(gsv, list->covered);
  *list = {};
}

StatusCode SLST_reset(GlobalState* gsv, SortedList* list) {
  if (list == nullptr) return kFailed;
  Nmap* covered = nullptr;
  // The new map is made before the old contents go, so a failure leaves the list as it was.
  if (NMAP_new(gsv, NmapMerge::kMerge, NmapWidth::kNone, &covered) != kOk) {
    return ReportError(gsv, msg::kSortedListNoRoom);
  }
  SLST_clear(gsv, list);
  list->covered = covered;
  return kOk;
}

// When the key is not listed, the index is that of the last key below it: among 10, 20, 30, the
// key 25 gives index 1 and false.
bool SLST_search(const SortedList* list, std::uint32_t key, std::uint16_t* index) {
  const std::size_t found = LowerBound(list, key);
  const bool listed = found < list->count && list->keys[found] == key;
  // Before the first key this wraps to `kNoListIndex`.
  *index = static_cast<std::uint16_t>(listed ? found : found - 1);
  return listed;
}

bool SLST_get(const SortedList* list, std::uint32_t key, std::uint8_t* byte) {
  std::uint16_t index = 0;
  const bool listed = SLST_search(list, key, &index);
  *byte = listed ? list->bytes[index] : 0;
  return listed;
}

// Changes a listed key and does not insert, so it cannot run out of memory. On false the caller
// has to store the value elsewhere.
bool SLST_set(SortedList* list, std::uint32_t key, std::uint8_t byte) {
  std::uint16_t index = 0;
  const bool listed = SLST_search(list, key, &index);
  if (listed) list->bytes[index] = byte;
  return listed;
}

StatusCode SLST_delete_range(GlobalState* gsv, SortedList* list, std::uint32_t key, std::uint32_t length) {
  // The covered map holds no values, so a range can be cut anywhere. If this fails, the bytes are
  // unchanged.
  ZUM_TRY(NMAP_delete(gsv, list->covered, key, length));
  const auto [begin, end] = IndexesOf(list, key, length);
  // The keys stay listed with byte 0, so the arrays need not be rebuilt.
  std::fill(list->bytes + begin, list->bytes + end, 0);
  return kOk;
}

StatusCode SLST_map_range(GlobalState* gsv, SortedList* list, std::uint32_t key, std::uint32_t length) {
  return NMAP_write(gsv, list->covered, key, length);
}

void SLST_get_range(const SortedList* list, std::uint32_t key, std::uint32_t length, ValueForm form,
                    std::uint8_t* out) {
  const auto [begin, end] = IndexesOf(list, key, length);
  // Touches the places of listed keys and no others, so the caller must have filled the rest of
  // the output.
  for (std::size_t i = begin; i < end; ++i) {
    if (form == ValueForm::kBits) {
      BitSet(out, list->keys[i] - key);
    } else {
      out[list->keys[i] - key] = list->bytes[i];
    }
  }
}

ListCounts SLST_count(const SortedList* list, std::uint32_t key, std::uint32_t length) {
  const std::uint32_t covered = NmapCountMapped(list->covered, key, length);
  // Keys stay listed after their range is deleted, so without coverage they are not counted.
  if (covered == 0) return {};
  const auto [begin, end] = IndexesOf(list, key, length);
  return {.listed = static_cast<std::uint32_t>(end - begin), .covered = covered};
}

StatusCode SLST_copy(GlobalState* gsv, SortedList* destination, const SortedList* source) {
  // Covered ranges are joined with those of the destination, whereas the keys are replaced. A
  // source without keys leaves the destination's keys in place.
  ZUM_TRY(NMAP_merge(gsv, destination->covered, source->covered));
  if (source->count == 0) return kOk;
  return ReplaceKeys(gsv, destination, {source->keys, source->count}, [&](std::size_t i) { return source->bytes[i]; });
}

StatusCode SLST_set_keys(GlobalState* gsv, SortedList* list, std::span<const std::uint32_t> keys,
                         FunctionRef<std::uint8_t(std::uint32_t key)> byte_of) {
  if (keys.size() > kMaxListedKeys) return ReportError(gsv, msg::kSortedListNoRoom);
  std::size_t old = 0;
  return ReplaceKeys(gsv, list, keys, [&](std::size_t i) {
    // Walks both key lists in step, which needs increasing keys and calls in index order. With old
    // keys 10, 20, 30 and new keys 20, 25, the 20 keeps its byte and the 25 gets one from byte_of.
    while (old < list->count && list->keys[old] < keys[i]) {
      ++old;
    }
    return old < list->count && list->keys[old] == keys[i] ? list->bytes[old] : byte_of(keys[i]);
  });
}

StatusCode SLST_run(const SortedList* list, std::uint16_t* index, ValueRun* out) {
  if (*index >= list->count) {
    *index = kNoListIndex;
    return kEnd;
  }
  *out = {.first = list->keys[*index], .length = 1, .value = list->bytes[*index]};
  // Extends the run while keys are consecutive and bytes equal: keys 7, 8, 9 with bytes 3, 3, 4
  // give a run of two from 7. The caller adds the length to the index to reach the next run.
  for (std::size_t i = *index + 1; i < list->count; ++i) {
    if (list->keys[i] != out->first + out->length || list->bytes[i] != out->value) break;
    ++out->length;
  }
  return kOk;
}

}  // namespace zum

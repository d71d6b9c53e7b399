#include "profile/containers/hash_table.h"

#include <utility>

#include "core/base/global_state.h"
#include "core/runtime/heap.h"
#include "profile/containers/reports.h"

namespace zum {
namespace {

constexpr int kDefaultBuckets = 128;
constexpr std::uint32_t kMostBuckets = 0x8000;  // The count must fit 16 bits.

LtabLeaf** NewBuckets(GlobalState* gsv, std::uint32_t count) {
  return HeapNewArray<LtabLeaf*>(gsv, gsv->root_heap, count, HeapColor::kMap);
}

void Link(PrfHtab* table, LtabLeaf* entry) {
  entry->chain = std::exchange(table->buckets[entry->hash & table->mask], entry);
}

/// Growing is only for speed: a table that cannot grow stays as it is.
void Grow(GlobalState* gsv, PrfHtab* table) {
  const std::uint32_t old_count = table->count;
  LtabLeaf** buckets = NewBuckets(gsv, 2 * old_count);
  if (buckets == nullptr) return;
  LtabLeaf** old = std::exchange(table->buckets, buckets);
  table->count = static_cast<std::uint16_t>(2 * old_count);
  table->mask = static_cast<std::uint16_t>(table->count - 1);
  for (std::uint32_t i = 0; i < old_count; ++i) {
    for (LtabLeaf* entry = old[i]; entry != nullptr;)
      Link(table, std::exchange(entry, entry->chain));
  }
  HEAP_free_huge(gsv, gsv->root_heap, old);
}

}  // namespace

StatusCode PrfHtabNew(GlobalState* gsv, PrfHtab** out, int bucket_count, PrfHashFn hash, PrfEqualFn equal) {
  *out = nullptr;
  std::uint32_t count = bucket_count < 4 ? kDefaultBuckets : 4;
  while (count < static_cast<std::uint32_t>(bucket_count) && count < kMostBuckets)
    count *= 2;
  auto* table = HeapNew<PrfHtab>(gsv, gsv->root_heap, HeapColor::kMap);
  LtabLeaf** buckets = table != nullptr ? NewBuckets(gsv, count) : nullptr;
  if (buckets == nullptr) {
    HEAP_free(gsv, gsv->root_heap, table);
    PrfReportNoMemory(gsv, "PrfHtabNew");
    return kFailed;
  }
  *table = {buckets, static_cast<std::uint16_t>(count), static_cast<std::uint16_t>(count - 1), hash, equal, 0};
  *out = table;
  return kOk;
}

void PrfHtabFree(GlobalState* gsv, PrfHtab* table) {
  if (table == nullptr) return;
  HEAP_free_huge(gsv, gsv->root_heap, table->buckets);
  HEAP_free(gsv, gsv->root_heap, table);
}

StatusCode PrfHtabInsert(GlobalState* gsv, PrfHtab* table, LtabLeaf* entry) {
  if (table->entries >= 2u * table->count && table->count < kMostBuckets) Grow(gsv, table);
  entry->hash = table->hash(gsv, entry->key);
  Link(table, entry);
  ++table->entries;
  return kOk;
}

LtabLeaf* PrfHtabFind(GlobalState* gsv, const PrfHtab* table, LtabKey key) {
  if (table->entries == 0) return nullptr;
  const std::uint16_t hash = table->hash(gsv, key);
  LtabLeaf* entry = table->buckets[hash & table->mask];
  while (entry != nullptr && !(entry->hash == hash && table->equal(gsv, key, *entry)))
    entry = entry->chain;
  return entry;
}

StatusCode PrfHtabRemove(GlobalState*, PrfHtab* table, LtabLeaf* entry) {
  LtabLeaf** place = &table->buckets[entry->hash & table->mask];
  while (*place != nullptr && *place != entry)
    place = &(*place)->chain;
  if (*place == nullptr) return kFailed;
  *place = std::exchange(entry->chain, nullptr);
  entry->hash = 0;
  --table->entries;
  return kOk;
}

}  // namespace zum

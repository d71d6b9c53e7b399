/*
 * Finds records by key through chains that run through the records themselves, so that inserting
 * allocates nothing. HASH_insert stores the key's hash in the record; HASH_find compares it before
 * the key, and HASH_delete uses it to pick the chain. The bucket is that hash modulo the bucket
 * count. HASH_next walks the buckets in order with a cursor that the caller holds.
 */
#include "core/containers/hash_table.h"

#include <algorithm>
#include <array>
#include <span>

#include "core/base/characters.h"
#include "core/base/global_state.h"
#include "core/containers/dump_line.h"
#include "core/hashing/string_hash.h"
#include "core/runtime/heap.h"
#include "core/runtime/message.h"
#include "core/strings/strings.h"
#include "messages/containers.h"

namespace zum {
namespace {

constexpr std::size_t kNameLength = 16;
constexpr std::size_t kDumpWidth = 70;

// `place` is the pointer that leads to the record, either a bucket head or the link of the record
// before it, so both cases are handled alike.
void Unlink(HashEntry** place) {
  HashEntry* record = *place;
  *place = record->link;
  record->link = nullptr;
  record->hash = 0;
}

}  // namespace

struct HashTable {
  std::span<HashEntry*> buckets;
  std::array<char, kNameLength + 1> name{};

  HashEntry*& bucket(std::uint16_t hash) const { return buckets[hash % buckets.size()]; }
};

StatusCode HASH_new(GlobalState* gsv, std::string_view name, HashTable** out, std::size_t bucket_count) {
  *out = nullptr;
  // At least one bucket, since the hash is taken modulo their number.
  bucket_count = std::max<std::size_t>(bucket_count, 1);
  HashTable* table = HeapNew<HashTable>(gsv, gsv->root_heap, HeapColor::kMap);
  HashEntry** buckets =
      table != nullptr ? HeapNewArray<HashEntry*>(gsv, gsv->root_heap, bucket_count, HeapColor::kMap) : nullptr;
  if (buckets == nullptr) {
    HeapDelete(gsv, gsv->root_heap, table);
    return ReportFailure(gsv, msg::kHashNoMemory);
  }
  table->buckets = {buckets, bucket_count};
  STR_copy(gsv, table->name.data(), name, table->name.size());
  *out = table;
  return kOk;
}

void HASH_free(GlobalState* gsv, HashTable* table) {
  if (table == nullptr) return;
  for (HashEntry*& head : table->buckets) {
    // Unlink moves `head` on to the next record, which is what ends this loop.
    while (head != nullptr) {
      Unlink(&head);
    }
  }
  HEAP_free_huge(gsv, gsv->root_heap, table->buckets.data());
  HeapDelete(gsv, gsv->root_heap, table);
}

void HASH_insert(GlobalState* gsv, HashTable* table, HashEntry* record) {
  // Keys that differ only by case must hash alike, or HASH_find would look in another chain.
  record->hash = UTL_hash_fold(gsv, record->key);
  HashEntry*& head = table->bucket(record->hash);
  record->link = head;
  head = record;
}

HashEntry* HASH_find(GlobalState* gsv, const HashTable* table, const char* key, HashMiss on_miss) {
  const std::uint16_t hash = UTL_hash_fold(gsv, key);
  for (HashEntry* record = table->bucket(hash); record != nullptr; record = record->link) {
    if (record->hash == hash && Stricmp(gsv, record->key, key) == 0) return record;
  }
  if (on_miss == HashMiss::kReport) ReportError(gsv, msg::kHashKeyMissing, table->name.data(), key);
  return nullptr;
}

StatusCode HASH_delete(GlobalState* gsv, HashTable* table, HashEntry* record, HashMiss on_miss) {
  // Goes by the stored hash, so the chain is found even if the key has changed since the insert.
  for (HashEntry** place = &table->bucket(record->hash); *place != nullptr; place = &(*place)->link) {
    if (*place == record) {
      Unlink(place);
      return kOk;
    }
  }
  if (on_miss == HashMiss::kReport) ReportError(gsv, msg::kHashKeyMissing, table->name.data(), record->key);
  return kFailed;
}

HashEntry* HASH_next(const HashTable* table, HashCursor* cursor) {
  while (cursor->next == nullptr && cursor->next_bucket < table->buckets.size()) {
    cursor->next = table->buckets[cursor->next_bucket++];
  }
  HashEntry* record = cursor->next;
  // Steps on before the record is returned, because deleting it clears its link. The record after
  // it must stay in the table until the next call.
  if (record != nullptr) cursor->next = record->link;
  return record;
}

void HASH_dump(GlobalState* gsv, const HashTable* table) {
  if (table == nullptr) return;
  MSG_report(gsv, MessageLevel::kDebug, msg::kHashDumpHeading);
  std::array<char, DumpLine::kItemSize> text{};
  for (std::size_t bucket = 0; bucket < table->buckets.size(); ++bucket) {
    STR_snprintf(gsv, text.data(), text.size(), "Slot %d: ", bucket);
    // The line keeps its own copy of the head, so `text` can be used again for the items.
    DumpLine line(gsv, text.data(), kDumpWidth);
    for (const HashEntry* record = table->buckets[bucket]; record != nullptr; record = record->link) {
      STR_snprintf(gsv, text.data(), text.size(), "(%x %s) ", record->hash, record->key);
      line.add(text.data());
    }
    line.flush();
  }
}

}  // namespace zum

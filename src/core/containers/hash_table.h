// A chained hash table over records that carry their own key and link. Keys compare without regard to case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/base/status.h"

namespace zum {

struct GlobalState;
struct HashTable;

/// The base of every record that a table can hold. The record and its key stay the caller's, and must outlive their
/// stay in the table.
struct HashEntry {
  const char* key = nullptr;
  std::uint16_t hash = 0;
  HashEntry* link = nullptr;
};

/// Whether a record that is not there is an error to report.
enum class HashMiss : bool { kQuiet, kReport };

/// The place of a walk through a table. A new cursor stands at the start.
struct HashCursor {
  HashEntry* next = nullptr;
  std::size_t next_bucket = 0;
};

inline constexpr std::size_t kHashBuckets = 64;

/// The first 16 characters of `name` name the table in messages. A table that will hold many records is given more
/// buckets.
[[nodiscard]] StatusCode HASH_new(GlobalState* gsv, std::string_view name, HashTable** out,
                                  std::size_t bucket_count = kHashBuckets);
/// Unlinks every record. A null table is ignored.
void HASH_free(GlobalState* gsv, HashTable* table);

/// Adds a record whose key is set. It hides earlier records of the same key.
void HASH_insert(GlobalState* gsv, HashTable* table, HashEntry* record);
HashEntry* HASH_find(GlobalState* gsv, const HashTable* table, const char* key, HashMiss on_miss);
/// Unlinks this very record; `kFailed` when the table does not hold it.
StatusCode HASH_delete(GlobalState* gsv, HashTable* table, HashEntry* record, HashMiss on_miss);

/// The next record, or null at the end. The record returned may be deleted before the next call.
HashEntry* HASH_next(const HashTable* table, HashCursor* cursor);

/// Reports the buckets at the debug level. A null table is ignored.
void HASH_dump(GlobalState* gsv, const HashTable* table);

}  // namespace zum

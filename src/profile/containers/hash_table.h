// A chained hash table whose links lie in its entries.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "core/base/status.h"
#include "core/runtime/heap_vector.h"

namespace zum {

/// `Entry` lends the table its members `Entry* chain` and `std::uint16_t hash`. The table owns no entry, and grows so
/// that its chains stay short.
template <typename Entry>
class PrfHtab {
 public:
  PrfHtab(GlobalState* gsv, Heap* heap) : buckets_(gsv, heap) {}

  bool empty() const { return count_ == 0; }

  /// Does not look for an equal entry. Fails, without a report, when memory has run out.
  [[nodiscard]] StatusCode insert(Entry* entry, std::uint16_t hash) {
    if (count_ >= buckets_.size() && buckets_.size() < kMostBuckets) ZUM_TRY(grow());
    entry->hash = hash;
    link(entry);
    ++count_;
    return kOk;
  }

  /// An entry of that hash which `is_equal` accepts, or null.
  template <typename Predicate>
  Entry* find(std::uint16_t hash, Predicate is_equal) const {
    Entry* entry = empty() ? nullptr : buckets_[bucket_of(hash)];
    while (entry != nullptr && !(entry->hash == hash && is_equal(*entry)))
      entry = entry->chain;
    return entry;
  }

  /// Fails when the entry is not in the table.
  [[nodiscard]] StatusCode remove(Entry* entry) {
    if (empty()) return kFailed;
    Entry** place = &buckets_[bucket_of(entry->hash)];
    while (*place != nullptr && *place != entry)
      place = &(*place)->chain;
    if (*place == nullptr) return kFailed;
    *place = std::exchange(entry->chain, nullptr);
    entry->hash = 0;
    --count_;
    return kOk;
  }

 private:
  static constexpr std::size_t kFewestBuckets = 32;
  static constexpr std::size_t kMostBuckets = 0x10000;  // A hash has no more values.

  std::size_t bucket_of(std::uint16_t hash) const { return hash & (buckets_.size() - 1); }
  void link(Entry* entry) { entry->chain = std::exchange(buckets_[bucket_of(entry->hash)], entry); }

  StatusCode grow() {
    const std::size_t old_size = buckets_.size();
    ZUM_TRY(buckets_.resize(std::max(kFewestBuckets, 2 * old_size)));
    // An entry stays in its bucket or moves to one of the new half.
    for (std::size_t i = 0; i < old_size; ++i) {
      Entry* rest = std::exchange(buckets_[i], nullptr);
      while (rest != nullptr)
        link(std::exchange(rest, rest->chain));
    }
    return kOk;
  }

  HeapVector<Entry*> buckets_;
  std::size_t count_ = 0;
};

}  // namespace zum

// A chained hash table over leaf records, whose key, chain link and 16-bit hash lie in the leaf itself. The table owns
// no entry, and doubles its buckets when it holds twice as many entries, so that chains stay short.
#pragma once

#include <cstdint>

#include "core/base/status.h"
#include "profile/containers/records.h"

namespace zum {

struct GlobalState;

using PrfHashFn = std::uint16_t (*)(GlobalState* gsv, LtabKey key);
/// True when `key` names `entry`.
using PrfEqualFn = bool (*)(GlobalState* gsv, LtabKey key, const LtabLeaf& entry);

struct PrfHtab {
  LtabLeaf** buckets;   ///< A huge block.
  std::uint16_t count;  ///< A power of two.
  std::uint16_t mask;
  PrfHashFn hash;
  PrfEqualFn equal;
  std::uint32_t entries;
};

/// A bucket count below 4 becomes 128; others are rounded up to a power of two.
[[nodiscard]] StatusCode PrfHtabNew(GlobalState* gsv, PrfHtab** out, int bucket_count, PrfHashFn hash,
                                    PrfEqualFn equal);
/// A null table is ignored.
void PrfHtabFree(GlobalState* gsv, PrfHtab* table);
/// Does not look for an equal entry.
[[nodiscard]] StatusCode PrfHtabInsert(GlobalState* gsv, PrfHtab* table, LtabLeaf* entry);
LtabLeaf* PrfHtabFind(GlobalState* gsv, const PrfHtab* table, LtabKey key);
/// Fails when the entry is not in the table.
[[nodiscard]] StatusCode PrfHtabRemove(GlobalState* gsv, PrfHtab* table, LtabLeaf* entry);

}  // namespace zum

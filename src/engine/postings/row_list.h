#pragma once

#include <cstdint>
#include <cstdlib>
#include <span>

#include "storage/database/types.h"

namespace zum {

struct Heap;

/// The ascending rows that a query word stands for. They follow the count, in one block for `HEAP_free_huge`.
struct FwRowList {
  std::int32_t count;  ///< Negative for rows of zones.

  std::span<const RecNo> rows() const {
    return {reinterpret_cast<const RecNo*>(this + 1), static_cast<std::size_t>(std::abs(count))};
  }
  bool is_zones() const { return count < 0; }
  void mark_as_zones() { count = -std::abs(count); }
};

/// Null, unreported, when memory has run out.
[[nodiscard]] FwRowList* FwRowListNew(GlobalState* gsv, Heap* heap, std::span<const RecNo> rows);

}  // namespace zum

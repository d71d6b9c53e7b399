// Fixed-size, zero-filled elements handed out from pages of about 2 KB and taken back on a free list. Every node, link,
// leaf, criterion and instance of a profile comes from one.
#pragma once

#include <cstdint>

#include "core/base/status.h"

namespace zum {

struct GlobalState;

/// A page is a huge block whose first word links to the next page; a free element's first word links to the next one.
struct PrfPool {
  std::int16_t element_size;
  std::int16_t per_page;
  std::uint32_t page_size;
  void* first_page;
  void* first_free;
  std::uint32_t page_count;
};

/// `per_page` 0 fills about 2 KB. Fails, without a report and with a null pool, when memory has run out.
[[nodiscard]] StatusCode PrfPoolNew(GlobalState* gsv, PrfPool** out, std::size_t element_size, int per_page = 0);
/// An all-zero element, or null when memory has run out.
[[nodiscard]] void* PrfPoolGet(GlobalState* gsv, PrfPool* pool);
void PrfPoolPut(GlobalState* gsv, PrfPool* pool, void* element);
/// Frees every page and the pool. A null pool is ignored.
void PrfPoolFree(GlobalState* gsv, PrfPool* pool);

/// An element of type `T`, which must be plain.
template <typename T>
[[nodiscard]] T* PoolGet(GlobalState* gsv, PrfPool* pool) {
  return static_cast<T*>(PrfPoolGet(gsv, pool));
}

}  // namespace zum

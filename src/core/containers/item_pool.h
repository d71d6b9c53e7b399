// Zeroed items of one size, numbered from 1. An item keeps its address and its number until the pool is freed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/base/status.h"

namespace zum {

struct GlobalState;
struct ItemPool;

/// As many items as fit in 1024 bytes.
inline constexpr std::size_t kDefaultItemsPerBlock = 0;

/// Items of `sizeof(T)` bytes are aligned for `T`. The pool reports nothing of its own.
[[nodiscard]] StatusCode MPOOL_new(GlobalState* gsv, std::size_t item_size, std::size_t items_per_block,
                                   ItemPool** out);
/// A null pool is ignored.
void MPOOL_free(GlobalState* gsv, ItemPool* pool);

/// The item released last, else the lowest never used; null when memory runs out.
[[nodiscard]] void* MPOOL_alloc(GlobalState* gsv, ItemPool* pool, std::int32_t* number = nullptr);
/// Takes an item back. A number that is not in use is ignored.
void MPOOL_release(ItemPool* pool, std::int32_t number);

/// The item of a number, in use or not; null for a number outside the blocks made.
void* MPOOL_item(const ItemPool* pool, std::int32_t number);
/// Whether the number has been handed out and not released: the test for a handle that comes from outside.
bool MPOOL_in_use(const ItemPool* pool, std::int32_t number);
std::int32_t MPOOL_free_count(const ItemPool* pool);

}  // namespace zum

/*
 * Hands out fixed-size items from blocks that are allocated as needed and kept until MPOOL_free,
 * which is why an item's address stays valid. Free numbers form a list that starts at `first_free`
 * and runs through `links`. MPOOL_alloc takes from its head and adds a block when the list is
 * empty; MPOOL_release puts a number back at the head.
 */
#include "core/containers/item_pool.h"

#include <algorithm>
#include <cstring>

#include "core/base/global_state.h"
#include "core/runtime/heap_ptr.h"
#include "core/runtime/heap_vector.h"

namespace zum {

struct ItemPool {
  std::size_t item_size = 0;
  std::size_t items_per_block = 0;
  HeapVector<std::uint8_t*> blocks;
  // For each item the number of the next free one, or `kInUse`. Kept beside the items, so that a stale handle can be
  // told from a live one and cannot damage the free list.
  HeapVector<std::int32_t> links;
  std::int32_t first_free = 0;
  std::int32_t free_count = 0;
};

namespace {

constexpr std::size_t kMinItemSize = 8;
constexpr std::size_t kDefaultBlockBytes = 1024;
constexpr std::int32_t kNoItem = 0;
constexpr std::int32_t kInUse = -1;

bool Exists(const ItemPool* pool, std::int32_t number) {
  return number > 0 && static_cast<std::size_t>(number) <= pool->links.size();
}

// The number must not be on the list already, or the list would run in a circle; MPOOL_release
// checks this first.
void PushFree(ItemPool* pool, std::int32_t number) {
  pool->links[number - 1] = pool->first_free;
  pool->first_free = number;
  ++pool->free_count;
}

StatusCode AddBlock(GlobalState* gsv, ItemPool* pool) {
  auto block =
      MakeHeapArray<std::uint8_t>(gsv, gsv->root_heap, pool->item_size * pool->items_per_block, HeapColor::kItemPool);
  if (!block) return kFailed;
  const std::size_t old = pool->links.size();
  // Both vectors must grow together. If either fails, `links` is cut back, and `block` still owns
  // the memory.
  if (pool->links.resize(old + pool->items_per_block) != kOk || pool->blocks.push_back(block.get()) != kOk) {
    pool->links.truncate(old);
    return kFailed;
  }
  block.release();
  // Pushed from the highest down, so that the lowest number comes out first: a first block gives
  // 1, then 2, then 3.
  for (std::size_t number = pool->links.size(); number > old; --number) {
    PushFree(pool, static_cast<std::int32_t>(number));
  }
  return kOk;
}

}  // namespace

StatusCode MPOOL_new(GlobalState* gsv, std::size_t item_size, std::size_t items_per_block, ItemPool** out) {
  ItemPool* pool = *out = HeapNew<ItemPool>(gsv, gsv->root_heap, HeapColor::kItemPool);
  if (pool == nullptr) return kFailed;
  // Rounds up to an even size of at least 8: 13 becomes 14, and 3 becomes 8.
  pool->item_size = std::max(item_size + item_size % 2, kMinItemSize);
  // By default 14-byte items go 73 to a block, and an item above 1024 bytes gets a block to
  // itself.
  pool->items_per_block = items_per_block != kDefaultItemsPerBlock
                              ? items_per_block
                              : std::max<std::size_t>(kDefaultBlockBytes / pool->item_size, 1);
  pool->blocks = {gsv, gsv->root_heap};
  pool->links = {gsv, gsv->root_heap};
  return kOk;
}

void MPOOL_free(GlobalState* gsv, ItemPool* pool) {
  if (pool == nullptr) return;
  for (const std::uint8_t* block : pool->blocks) {
    HEAP_free_huge(gsv, gsv->root_heap, block);
  }
  HeapDelete(gsv, gsv->root_heap, pool);
}

void* MPOOL_alloc(GlobalState* gsv, ItemPool* pool, std::int32_t* number) {
  if (pool->first_free == kNoItem && AddBlock(gsv, pool) != kOk) return nullptr;
  const std::int32_t taken = pool->first_free;
  pool->first_free = std::exchange(pool->links[taken - 1], kInUse);
  --pool->free_count;
  if (number != nullptr) *number = taken;
  // Cleared on every allocation, because a reused item still holds what its last user wrote.
  return std::memset(MPOOL_item(pool, taken), 0, pool->item_size);
}

void MPOOL_release(ItemPool* pool, std::int32_t number) {
  if (MPOOL_in_use(pool, number)) PushFree(pool, number);
}

void* MPOOL_item(const ItemPool* pool, std::int32_t number) {
  if (!Exists(pool, number)) return nullptr;
  const auto index = static_cast<std::size_t>(number - 1);
  // With 64 items per block, number 65 has index 64 and is the first item of the second block.
  return pool->blocks[index / pool->items_per_block] + index % pool->items_per_block * pool->item_size;
}

bool MPOOL_in_use(const ItemPool* pool, std::int32_t number) {
  return Exists(pool, number) && pool->links[number - 1] == kInUse;
}

std::int32_t MPOOL_free_count(const ItemPool* pool) { return pool->free_count; }

}  // namespace zum

#include "profile/containers/pool.h"

#include <cstring>
#include <utility>

#include "core/base/global_state.h"
#include "core/runtime/heap.h"

namespace zum {
namespace {

constexpr std::size_t kPageBytes = 2044;
constexpr std::size_t kLinkBytes = sizeof(void*);

void*& LinkOf(void* block) { return *static_cast<void**>(block); }

}  // namespace

StatusCode PrfPoolNew(GlobalState* gsv, PrfPool** out, std::size_t element_size, int per_page) {
  *out = nullptr;
  if (element_size < kLinkBytes || element_size > kPageBytes) return kFailed;
  auto* pool = HeapNew<PrfPool>(gsv, gsv->root_heap, HeapColor::kItemPool);
  if (pool == nullptr) return kFailed;
  pool->element_size = static_cast<std::int16_t>(element_size);
  pool->per_page = static_cast<std::int16_t>(per_page > 0 ? per_page : static_cast<int>(kPageBytes / element_size));
  pool->page_size = static_cast<std::uint32_t>(element_size) * static_cast<std::uint32_t>(pool->per_page) + kLinkBytes;
  *out = pool;
  return kOk;
}

void* PrfPoolGet(GlobalState* gsv, PrfPool* pool) {
  if (pool->first_free == nullptr) {
    auto* page = static_cast<std::byte*>(HEAP_alloc_huge(gsv, gsv->root_heap, pool->page_size, HeapColor::kItemPool));
    if (page == nullptr) return nullptr;
    LinkOf(page) = std::exchange(pool->first_page, page);
    ++pool->page_count;
    // In address order: the last element is threaded first, so that the first one is handed out first.
    const auto size = static_cast<std::size_t>(pool->element_size);
    for (auto i = static_cast<std::size_t>(pool->per_page); i-- > 0;) {
      void* element = page + kLinkBytes + i * size;
      LinkOf(element) = std::exchange(pool->first_free, element);
    }
  }
  void* element = pool->first_free;
  pool->first_free = std::exchange(LinkOf(element), nullptr);
  return element;
}

void PrfPoolPut(GlobalState*, PrfPool* pool, void* element) {
  std::memset(element, 0, static_cast<std::size_t>(pool->element_size));
  LinkOf(element) = std::exchange(pool->first_free, element);
}

void PrfPoolFree(GlobalState* gsv, PrfPool* pool) {
  if (pool == nullptr) return;
  for (void* page = pool->first_page; page != nullptr;) {
    void* next = LinkOf(page);
    HEAP_free_huge(gsv, gsv->root_heap, page);
    page = next;
  }
  HEAP_free(gsv, gsv->root_heap, pool);
}

}  // namespace zum

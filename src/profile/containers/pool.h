// Records of one type, carved from pages of about 2 KB.
#pragma once

#include <algorithm>
#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

#include "core/runtime/heap.h"

namespace zum {

/// Pages go back to the heap only all together, so the pool must end before its heap does.
template <typename T>
class PrfPool {
 public:
  PrfPool(GlobalState* gsv, Heap* heap) : gsv_(gsv), heap_(heap) {}
  ~PrfPool() { clear(); }
  PrfPool(const PrfPool&) = delete;
  PrfPool& operator=(const PrfPool&) = delete;

  /// A value-initialised record; null when memory has run out.
  [[nodiscard]] T* get() {
    if (free_ == nullptr && !add_page()) return nullptr;
    return new (std::exchange(free_, free_->next)) T();
  }

  void put(T* record) { free_ = new (record) Slot{free_}; }

  /// Ends every record at once.
  void clear() {
    while (pages_ != nullptr)
      HEAP_free_huge(gsv_, heap_, std::exchange(pages_, pages_->next));
    free_ = nullptr;
  }

 private:
  static_assert(std::is_trivially_destructible_v<T>);
  static constexpr std::size_t kPageBytes = 2044;

  union Slot {
    Slot* next;
    alignas(T) std::byte record[sizeof(T)];
  };
  static constexpr std::size_t kSlotsPerPage = std::max<std::size_t>(1, kPageBytes / sizeof(Slot));

  struct Page {
    Page* next;
    Slot slots[kSlotsPerPage];
  };

  bool add_page() {
    Page* page = HeapNewArray<Page>(gsv_, heap_, 1, HeapColor::kItemPool);
    if (page == nullptr) return false;
    page->next = std::exchange(pages_, page);
    for (std::size_t i = kSlotsPerPage; i-- > 0;)
      page->slots[i].next = std::exchange(free_, &page->slots[i]);
    return true;
  }

  GlobalState* gsv_;
  Heap* heap_;
  Page* pages_ = nullptr;
  Slot* free_ = nullptr;
};

}  // namespace zum

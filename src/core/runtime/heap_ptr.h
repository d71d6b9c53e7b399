// Owners that give a heap's memory back when their scope is left.
#pragma once

#include <utility>

#include "core/runtime/heap.h"

namespace zum {

/// The one owner of a block, small or huge. It frees the block without running a destructor.
template <typename T>
class [[nodiscard]] HeapPtr {
 public:
  HeapPtr() = default;
  HeapPtr(GlobalState* gsv, Heap* heap, T* block = nullptr) : gsv_(gsv), heap_(heap), block_(block) {}
  HeapPtr(HeapPtr&& other) noexcept : gsv_(other.gsv_), heap_(other.heap_), block_(other.release()) {}
  HeapPtr& operator=(HeapPtr&& other) noexcept {
    reset(other.release());
    gsv_ = other.gsv_;
    heap_ = other.heap_;
    return *this;
  }
  ~HeapPtr() { reset(); }

  T* get() const { return block_; }
  T* operator->() const { return block_; }
  T& operator*() const { return *block_; }
  T& operator[](std::size_t index) const { return block_[index]; }
  explicit operator bool() const { return block_ != nullptr; }

  /// Hands the block to the caller.
  T* release() { return std::exchange(block_, nullptr); }
  void reset(T* block = nullptr) {
    if (T* old = std::exchange(block_, block)) HEAP_free_huge(gsv_, heap_, old);
  }

 private:
  GlobalState* gsv_ = nullptr;
  Heap* heap_ = nullptr;
  T* block_ = nullptr;
};

/// An owned, value-initialised `T`; empty when memory has run out.
template <typename T>
HeapPtr<T> MakeHeapPtr(GlobalState* gsv, Heap* heap, HeapColor color = HeapColor::kNone) {
  static_assert(std::is_trivially_destructible_v<T>);
  return {gsv, heap, HeapNew<T>(gsv, heap, color)};
}

/// `count` owned items, zeroed unless `fill` says otherwise; empty when memory has run out.
template <typename T>
HeapPtr<T> MakeHeapArray(GlobalState* gsv, Heap* heap, std::size_t count, HeapColor color = HeapColor::kNone,
                         MemoryFill fill = MemoryFill::kZero) {
  return {gsv, heap, HeapNewArray<T>(gsv, heap, count, color, fill)};
}

/// A heap of its own for a scope; empty when memory has run out.
class [[nodiscard]] ScopedHeap {
 public:
  ScopedHeap(GlobalState* gsv, const char* name, int first_page_kb = 0, int growth_kb = 0)
      : gsv_(gsv), heap_(HEAP_create(gsv, first_page_kb, growth_kb, name)) {}
  ~ScopedHeap() {
    if (heap_ != nullptr) HEAP_destroy(gsv_, heap_);
  }
  ScopedHeap(const ScopedHeap&) = delete;
  ScopedHeap& operator=(const ScopedHeap&) = delete;

  Heap* get() const { return heap_; }
  explicit operator bool() const { return heap_ != nullptr; }
  /// Hands the heap to the caller.
  Heap* release() { return std::exchange(heap_, nullptr); }

 private:
  GlobalState* gsv_;
  Heap* heap_;
};

}  // namespace zum

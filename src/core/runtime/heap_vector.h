#pragma once

#include <algorithm>
#include <cstddef>
#include <limits>
#include <span>
#include <utility>

#include "core/runtime/heap.h"

namespace zum {

/// A growable array of plain items, of any length, in a heap. Growth gives `kFailed` when memory runs out, reports
/// nothing and leaves the items as they were.
///
/// The destructor frees the items, so it must run before the heap is destroyed or not at all. A member of a record
/// from `HeapNew` gets its heap by assignment: `record->ids = {gsv, heap};`.
template <typename T>
class HeapVector {
 public:
  HeapVector() = default;
  HeapVector(GlobalState* gsv, Heap* heap) : gsv_(gsv), heap_(heap) {}
  HeapVector(HeapVector&& other) noexcept : HeapVector(other.gsv_, other.heap_) { swap(other); }
  HeapVector& operator=(HeapVector&& other) noexcept {
    HeapVector(std::move(other)).swap(*this);
    return *this;
  }
  ~HeapVector() { reset(); }

  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }

  T* data() { return items_; }
  const T* data() const { return items_; }
  T* begin() { return items_; }
  const T* begin() const { return items_; }
  T* end() { return items_ + size_; }
  const T* end() const { return items_ + size_; }
  T& operator[](std::size_t index) { return span()[index]; }
  const T& operator[](std::size_t index) const { return span()[index]; }
  T& back() { return span().back(); }
  const T& back() const { return span().back(); }
  std::span<T> span() { return {items_, size_}; }
  std::span<const T> span() const { return {items_, size_}; }

  /// Makes room for `count` items in all.
  [[nodiscard]] StatusCode reserve(std::size_t count) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (count <= capacity_) return kOk;
    if (count > std::numeric_limits<std::size_t>::max() / sizeof(T)) return kFailed;
    void* grown = HEAP_realloc_huge(gsv_, heap_, items_, count * sizeof(T));
    if (grown == nullptr) return kFailed;
    items_ = static_cast<T*>(grown);
    capacity_ = count;
    return kOk;
  }

  /// New items are value-initialised.
  [[nodiscard]] StatusCode resize(std::size_t count) {
    ZUM_TRY(grow_to(count));
    if (count > size_) std::fill(end(), items_ + count, T());
    size_ = count;
    return kOk;
  }

  /// New items hold whatever the memory held: only for items that the caller writes before any is read.
  [[nodiscard]] StatusCode resize_for_overwrite(std::size_t count) {
    if (items_ == nullptr && count > 0) {
      if (count > std::numeric_limits<std::size_t>::max() / sizeof(T)) return kFailed;
      items_ = static_cast<T*>(HEAP_alloc_huge(gsv_, heap_, count * sizeof(T), HeapColor::kNone, MemoryFill::kNone));
      if (items_ == nullptr) return kFailed;
      capacity_ = count;
    }
    ZUM_TRY(grow_to(count));
    size_ = count;
    return kOk;
  }

  [[nodiscard]] StatusCode push_back(T item) {
    ZUM_TRY(grow_to(size_ + 1));
    items_[size_++] = item;
    return kOk;
  }

  /// `items` may not lie in this vector.
  [[nodiscard]] StatusCode append(std::span<const T> items) {
    ZUM_TRY(grow_to(size_ + items.size()));
    std::copy(items.begin(), items.end(), end());
    size_ += items.size();
    return kOk;
  }

  [[nodiscard]] StatusCode insert(std::size_t index, T item) {
    ZUM_TRY(grow_to(size_ + 1));
    std::copy_backward(items_ + index, end(), end() + 1);
    items_[index] = item;
    ++size_;
    return kOk;
  }

  void erase(std::size_t index, std::size_t count = 1) {
    std::copy(items_ + index + count, end(), items_ + index);
    size_ -= count;
  }
  void pop_back() { --size_; }
  /// Keeps at most the first `count` items.
  void truncate(std::size_t count) { size_ = std::min(size_, count); }
  void clear() { size_ = 0; }

  /// Empties the vector and frees its block.
  void reset() {
    if (T* items = release()) HEAP_free_huge(gsv_, heap_, items);
  }

  /// Empties the vector and hands its block, if any, to the caller, who frees it with `HEAP_free_huge`.
  T* release() {
    size_ = capacity_ = 0;
    return std::exchange(items_, nullptr);
  }

  void swap(HeapVector& other) noexcept {
    std::swap(gsv_, other.gsv_);
    std::swap(heap_, other.heap_);
    std::swap(items_, other.items_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

 private:
  static constexpr std::size_t kFirstCapacity = 8;

  StatusCode grow_to(std::size_t count) {
    return count <= capacity_ ? kOk : reserve(std::max({count, 2 * capacity_, kFirstCapacity}));
  }

  GlobalState* gsv_ = nullptr;
  Heap* heap_ = nullptr;
  T* items_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace zum

#pragma once

#include <cstddef>
#include <utility>

#include "collection/handles/handle.h"

namespace zum {

/// The handles of one type that an owner has made, newest first, linked by `Handle::next`.
template <typename Record>
class HandleList {
 public:
  struct Iterator {
    Record* operator*() const { return reinterpret_cast<Record*>(handle); }
    void operator++() { handle = handle->next; }
    bool operator==(const Iterator&) const = default;

    Handle* handle;
  };

  Iterator begin() const { return {first_}; }
  Iterator end() const { return {nullptr}; }
  bool empty() const { return first_ == nullptr; }
  /// Null when the list is empty.
  Record* front() const { return *begin(); }

  std::size_t size() const {
    std::size_t count = 0;
    for (const Handle* each = first_; each != nullptr; each = each->next)
      ++count;
    return count;
  }

  bool contains(const Handle* handle) const {
    const Handle* each = first_;
    while (each != nullptr && each != handle)
      each = each->next;
    return each != nullptr;
  }

  void push_front(Handle* handle) { handle->next = std::exchange(first_, handle); }

  /// False when the handle is not in the list.
  bool remove(Handle* handle) {
    Handle** link = link_to(handle);
    if (*link == nullptr) return false;
    *link = std::exchange(handle->next, nullptr);
    return true;
  }

  /// Turns the list round so that `last`, which is in it, comes last.
  void rotate_past(Handle* last) {
    if (last->next == nullptr) return;
    *link_to(nullptr) = first_;
    first_ = std::exchange(last->next, nullptr);
  }

 private:
  Handle** link_to(const Handle* handle) {
    Handle** link = &first_;
    while (*link != nullptr && *link != handle)
      link = &(*link)->next;
    return link;
  }

  Handle* first_ = nullptr;
};

}  // namespace zum

// The library's sorts. A comparison answers positive when its first argument sorts after the second, negative when
// before. The array sorts are one quicksort that is not stable but always leaves ties in the same order, which result
// lists and stored indexes show. All but `SORT_records` ask the yield hook as they go, and ignore its answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

#include "core/base/function_ref.h"

namespace zum {

struct GlobalState;

enum class SortOrder : std::uint8_t {
  kAscending = 1,
  kDescending = 2,
  kSignedAscending = 3,
  kSignedDescending = 4,
};

void SORT_u32(GlobalState* gsv, std::span<std::uint32_t> values, SortOrder order);
void SORT_u32(GlobalState* gsv, std::span<std::uint32_t> values,
              FunctionRef<int(std::uint32_t, std::uint32_t)> compare);
void SORT_u16(GlobalState* gsv, std::span<std::uint16_t> values, SortOrder order);
void SORT_u16(GlobalState* gsv, std::span<std::uint16_t> values,
              FunctionRef<int(std::uint16_t, std::uint16_t)> compare);

using PointerCompare = FunctionRef<int(const void*, const void*)>;

/// Sorts records whose size is known only at run time. `compare` gets the addresses of two records.
void SORT_records(void* records, std::size_t count, std::size_t record_size, PointerCompare compare);

/// `compare` gets two `const Record&`.
template <typename Record, typename Compare>
void SORT_records(std::span<Record> records, Compare compare) {
  static_assert(std::is_trivially_copyable_v<Record>);
  SORT_records(records.data(), records.size(), sizeof(Record), [&](const void* a, const void* b) {
    return compare(*static_cast<const Record*>(a), *static_cast<const Record*>(b));
  });
}

namespace detail {
void SortPointerSlots(GlobalState* gsv, void* slots, std::size_t count, PointerCompare compare);
void SortStably(GlobalState* gsv, std::span<void*> elements, PointerCompare compare);
}  // namespace detail

/// `compare` gets two of the pointers.
template <typename Pointer, typename Compare>
void SORT_pointers(GlobalState* gsv, std::span<Pointer> pointers, Compare compare) {
  static_assert(std::is_pointer_v<Pointer>);
  detail::SortPointerSlots(gsv, pointers.data(), pointers.size(), [&](const void* a, const void* b) {
    return compare(*static_cast<const Pointer*>(a), *static_cast<const Pointer*>(b));
  });
}

/// Sorts a list that is linked through `Node::next`, keeping equal elements in their order. `compare` gets two
/// `const Node&`.
template <typename Node, typename Compare>
void SORT_list(GlobalState* gsv, Node** head, Compare compare) {
  std::vector<void*> elements;
  for (Node* node = *head; node != nullptr; node = node->next) {
    elements.push_back(node);
  }
  detail::SortStably(gsv, elements, [&](const void* a, const void* b) {
    return compare(*static_cast<const Node*>(a), *static_cast<const Node*>(b));
  });
  for (void* element : elements) {
    *head = static_cast<Node*>(element);
    head = &(*head)->next;
  }
  *head = nullptr;
}

}  // namespace zum

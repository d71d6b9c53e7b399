// Arrays of handles that belong to somebody else. A routine that fails gives `kFailed`, with the reason as the pending
// status, reports nothing, and leaves the vector as it was.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

#include "collection/handles/handle.h"
#include "collection/handles/handle_list.h"
#include "core/runtime/heap.h"

namespace zum {

/// All zero while it is empty. Its array lies in the root heap until `ObjVectorFree`.
template <typename Record>
struct HandleVector {
  Record** begin() const { return items; }
  Record** end() const { return items + count; }
  std::size_t size() const { return count; }
  bool empty() const { return count == 0; }
  std::span<Record* const> span() const { return {items, count}; }
  bool contains(const Record* record) const { return std::find(begin(), end(), record) != end(); }

  std::uint16_t capacity = 0;
  std::uint16_t count = 0;
  Record** items = nullptr;
};

template <typename Record>
[[nodiscard]] StatusCode ObjVectorReserve(GlobalState* gsv, HandleVector<Record>* vector, std::size_t count) {
  constexpr std::size_t kStep = 4;
  if (count <= vector->capacity) return kOk;
  const std::size_t capacity = (count + kStep - 1) / kStep * kStep;
  if (capacity > UINT16_MAX) return FailWith(gsv, ZUM_ERROR_OUT_OF_MEMORY);
  void* grown = HEAP_realloc_huge(gsv, gsv->root_heap, vector->items, capacity * sizeof(void*), HeapColor::kHandle);
  if (grown == nullptr) return FailWith(gsv, ZUM_ERROR_OUT_OF_MEMORY);
  vector->items = static_cast<Record**>(grown);
  vector->capacity = static_cast<std::uint16_t>(capacity);
  return kOk;
}

/// Makes the vector a copy of `records`.
template <typename Record>
[[nodiscard]] StatusCode ObjVectorSet(GlobalState* gsv, HandleVector<Record>* vector,
                                      std::type_identity_t<std::span<Record* const>> records) {
  ZUM_TRY(ObjVectorReserve(gsv, vector, records.size()));
  std::copy(records.begin(), records.end(), vector->items);
  vector->count = static_cast<std::uint16_t>(records.size());
  return kOk;
}

/// The same for the application's handles, each of which must be usable. A null array is an empty one.
template <typename Object>
[[nodiscard]] StatusCode ObjVectorSet(GlobalState* gsv, HandleVector<typename Object::Record>* vector,
                                      Object* const* handles, std::size_t count) {
  if (handles == nullptr) count = 0;
  const auto record_of = [gsv](Object* handle) { return FromApp(gsv, handle); };
  if (!std::all_of(handles, handles + count, record_of)) return FailWith(gsv, ZUM_ERROR_BAD_HANDLE);
  ZUM_TRY(ObjVectorReserve(gsv, vector, count));
  std::transform(handles, handles + count, vector->items, record_of);
  vector->count = static_cast<std::uint16_t>(count);
  return kOk;
}

template <typename Record>
[[nodiscard]] StatusCode ObjVectorAppend(GlobalState* gsv, HandleVector<Record>* vector,
                                         std::type_identity_t<Record>* record) {
  ZUM_TRY(ObjVectorReserve(gsv, vector, vector->size() + 1));
  vector->items[vector->count++] = record;
  return kOk;
}

template <typename Record>
[[nodiscard]] StatusCode ObjVectorFromList(GlobalState* gsv, const HandleList<Record>& list,
                                           HandleVector<Record>* vector) {
  ZUM_TRY(ObjVectorReserve(gsv, vector, list.size()));
  vector->count = 0;
  for (Record* record : list)
    vector->items[vector->count++] = record;
  return kOk;
}

/// Removes the first occurrence and keeps the order of the rest. False when there is none.
template <typename Record>
bool ObjVectorRemove(HandleVector<Record>* vector, const std::type_identity_t<Record>* record) {
  Record** found = std::find(vector->begin(), vector->end(), record);
  if (found == vector->end()) return false;
  std::copy(found + 1, vector->end(), found);
  --vector->count;
  return true;
}

template <typename Record>
void ObjVectorFree(GlobalState* gsv, HandleVector<Record>* vector) {
  if (vector->items != nullptr) HEAP_free_huge(gsv, gsv->root_heap, vector->items);
  *vector = {};
}

}  // namespace zum

/*
 * Allocates the count and the rows as one block, so that rows() finds them right behind the header
 * and one free releases both.
 */
#include "engine/postings/row_list.h"

#include <algorithm>

#include "core/runtime/heap.h"

namespace zum {

FwRowList* FwRowListNew(GlobalState* gsv, Heap* heap, std::span<const RecNo> rows) {
  void* block = HEAP_alloc_huge(gsv, heap, sizeof(FwRowList) + rows.size_bytes(), HeapColor::kRowList);
  if (block == nullptr) return nullptr;
  auto* list = new (block) FwRowList{static_cast<std::int32_t>(rows.size())};
  std::copy(rows.begin(), rows.end(), reinterpret_cast<RecNo*>(list + 1));
  return list;
}

}  // namespace zum

// Items of one size over indexes below 2^24. A page is made when one of its items is first written.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/base/status.h"

namespace zum {

struct GlobalState;
struct SparseArray;

/// A `max_index` of 0 asks for all 24 bits.
[[nodiscard]] StatusCode ARRSP_new(GlobalState* gsv, std::uint32_t max_index, std::size_t item_size, SparseArray** out);
/// A null array is ignored.
void ARRSP_free(GlobalState* gsv, SparseArray* array);

/// Copies an item to `out` unless that is null. `kFailed`, with nothing copied, when its page was never made; the other
/// items of a page that exists read as zeros.
StatusCode ARRSP_get(const SparseArray* array, std::uint32_t index, void* out);
/// The item where it lies, for a caller that reads or changes only part of it; null when its page was never made. A
/// page stays where it is until the array is freed.
const void* ARRSP_find(const SparseArray* array, std::uint32_t index);
void* ARRSP_find(SparseArray* array, std::uint32_t index);
/// Reports an index that the array does not reach, and running out of memory.
[[nodiscard]] StatusCode ARRSP_set(GlobalState* gsv, SparseArray* array, std::uint32_t index, const void* item);

/// The highest index written, plus 1.
std::uint32_t ARRSP_count(const SparseArray* array);

}  // namespace zum

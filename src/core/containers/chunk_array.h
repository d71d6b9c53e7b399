// An array of 32-bit entries that grows cheaply at either end.
#pragma once

#include <cstdint>

#include "core/base/status.h"

namespace zum {

struct ChunkArray;
struct GlobalState;

enum class ArrayEnd : bool { kBack, kFront };

[[nodiscard]] StatusCode ARRX_new(GlobalState* gsv, ChunkArray** out);
/// A null array is ignored.
void ARRX_free(GlobalState* gsv, ChunkArray* array);

std::uint32_t ARRX_count(const ChunkArray* array);
/// 0 beyond the end.
std::uint32_t ARRX_get(const ChunkArray* array, std::uint32_t index);
/// `kFailed` beyond the end.
StatusCode ARRX_set(ChunkArray* array, std::uint32_t index, std::uint32_t value);

/// Adds `count` entries at one end, which the caller then fills in order with `ARRX_put`. A failure changes nothing.
[[nodiscard]] StatusCode ARRX_reserve(GlobalState* gsv, ChunkArray* array, std::uint32_t count, ArrayEnd end);
/// `kFailed` when the room of the last reserve is full, or entries have been removed since.
StatusCode ARRX_put(ChunkArray* array, std::uint32_t value);

/// `kFailed` beyond the end.
StatusCode ARRX_delete(GlobalState* gsv, ChunkArray* array, std::uint32_t index);
/// Keeps the first `count` entries.
void ARRX_truncate(GlobalState* gsv, ChunkArray* array, std::uint32_t count);

}  // namespace zum

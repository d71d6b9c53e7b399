#pragma once

// A small number for each node of one set, such as a mark that a walk has been there. Nodes never written have 0.

#include <cstddef>
#include <cstdint>

#include "core/base/status.h"
#include "topic/model/topic.h"

namespace zum {

struct GlobalState;
struct TopicSet;
struct TopTempArray;

/// `cell_size` is 1, 2 or 4 bytes. `set`, which may be null, only serves a report.
[[nodiscard]] StatusCode TopTempNew(GlobalState* gsv, TopTempArray** out, const TopicSet* set, std::size_t cell_size);
/// A null array is ignored.
void TopTempFree(GlobalState* gsv, TopTempArray* array);
/// Sets every cell to 0. After a failure the array is as it was.
[[nodiscard]] StatusCode TopTempReset(GlobalState* gsv, TopTempArray* array);

/// The value is cut to the size of a cell.
[[nodiscard]] StatusCode TopTempSet(GlobalState* gsv, TopTempArray* array, TopicId id, std::uint32_t value);
std::uint32_t TopTempGet(GlobalState* gsv, const TopTempArray* array, TopicId id);

/// The nodes below which `TopTempSetTree` goes on.
enum class Descend : std::int16_t { kCombining = 0, kEverywhere = 1, kCombiningAllAndAny = 2 };

[[nodiscard]] StatusCode TopTempSetTree(GlobalState* gsv, TopTempArray* array, TopicId id, std::uint32_t value,
                                        Descend mode);

// The same for the topic state's own array, whose cells have 2 bytes.
[[nodiscard]] StatusCode TopMarksNew(GlobalState* gsv);
std::uint32_t TopMarkGet(GlobalState* gsv, TopicId id);
[[nodiscard]] StatusCode TopMarkSet(GlobalState* gsv, TopicId id, std::uint32_t value);
[[nodiscard]] StatusCode TopMarkSetTree(GlobalState* gsv, TopicId id, std::uint32_t value, Descend mode);

}  // namespace zum

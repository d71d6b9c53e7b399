// Emptying a collection of its documents and its waiting work. Its style and its about fields stay.
#pragma once

#include <cstdint>

#include "collection/record/collection.h"

namespace zum {

/// Marks the collection DOWN, gives its other users `delay_ms` to notice, empties it and marks it up. After a failure
/// to empty it, it stays DOWN.
[[nodiscard]] StatusCode PrgRun(GlobalState* gsv, CollectionHandle* collection, std::uint32_t delay_ms);
/// Leaves the purge to background work.
[[nodiscard]] StatusCode PrgSubmit(GlobalState* gsv, CollectionHandle* collection, std::uint32_t delay_ms);

}  // namespace zum

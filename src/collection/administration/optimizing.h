#pragma once

#include <cstdint>

#include "collection/record/collection.h"

namespace zum {

/// Runs a writable collection's maintenance now, as the `ZUM_OPTIMIZE_` bits ask. A batch that fails fails the run.
[[nodiscard]] StatusCode AdmnOptimize(GlobalState* gsv, CollectionHandle* collection, std::uint16_t options);

}  // namespace zum

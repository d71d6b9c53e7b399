#pragma once

#include "core/base/status.h"

namespace zum {

struct GlobalState;

/// This layer's share of start-up, for `InitOptions::start_upper_layers`.
[[nodiscard]] StatusCode StartTextLayer(GlobalState* gsv);

}  // namespace zum

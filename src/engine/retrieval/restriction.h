#pragma once

#include "engine/retrieval/retrieval.h"

namespace zum {

/// Gives a new retrieval, which has its query field, the one field that stands for everything that restricts it.
[[nodiscard]] StatusCode PretSecurity(GlobalState* gsv, Retrieval* retrieval, const PretNewArgs& args);

}  // namespace zum

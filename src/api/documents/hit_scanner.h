// Finding a document's hits in a text that the application passes in, chunk by chunk.
#pragma once

#include <string_view>

#include "core/base/status.h"
#include "zum/highlights.h"

namespace zum {

struct GlobalState;

/// Replaces the result's places with those in `chunk`. A failure ends the scan.
[[nodiscard]] StatusCode HlkvScan(GlobalState* gsv, ZumHighlightReadResult* result, std::string_view chunk);

/// Ends the result's scan, if it has one.
void HlkvFree(GlobalState* gsv, ZumHighlightReadResult* result);

}  // namespace zum

#pragma once

#include "text/filters/filter.h"

namespace zum {

/// Normalises the filter's specification and sets up the first built-in filter whose name starts with its first word.
/// Where there is none, it succeeds and leaves the filter without a `next` routine.
[[nodiscard]] StatusCode FltBuiltinInit(GlobalState* gsv, DstrFilter* filter);

/// Drops the white space around `spec` and makes each run inside it one blank.
void FltSpecNormalise(GlobalState* gsv, char* spec);

/// Sets up the filter "nop", which passes everything through.
[[nodiscard]] StatusCode FltNopInit(GlobalState* gsv, DstrFilter* filter);

}  // namespace zum

// The filters that turn binary formats into text through the external converter, a filter driver that is installed
// apart from this library. Whatever follows the filter's name is handed to the converter.
#pragma once

#include "storage/paths/path_buffer.h"
#include "text/filters/filter.h"

namespace zum {

/// Sets up the filter "auto".
[[nodiscard]] StatusCode FltAutoInit(GlobalState* gsv, DstrFilter* filter);
/// Sets up the filter "autoicf".
[[nodiscard]] StatusCode FltAutoIcfInit(GlobalState* gsv, DstrFilter* filter);

/// The converter's directory, looked for beside the common directories and then under those of PATH. Fails, without a
/// report, when there is none.
[[nodiscard]] StatusCode FltAutoFindDir(GlobalState* gsv, PathBuffer* out);

}  // namespace zum

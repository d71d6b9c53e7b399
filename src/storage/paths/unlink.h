#pragma once

#include "core/base/status.h"

namespace zum {

struct GlobalState;

/// What the removal of a file makes of one that is not there.
enum class IfMissing { kIgnore, kFail };

/// Removes a file without telling the open-file cache. Only the channels call this; all others use `IO_unlink`.
[[nodiscard]] StatusCode UnlinkFile(GlobalState* gsv, const char* path, IfMissing if_missing);

}  // namespace zum

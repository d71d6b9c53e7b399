// The direct driver, "UIO": the operating system's files, one to one.
#pragma once

#include <cstdint>

#include "core/base/status.h"
#include "storage/channels/channel_types.h"

namespace zum {

struct GlobalState;

[[nodiscard]] StatusCode DirectFilesInit(GlobalState* gsv);
/// Closes the files that are still open.
void DirectFilesTerm(GlobalState* gsv);

/// Whether `path` still leads to the file behind a direct handle. The size of the file that this sees answers the next
/// question of its size.
bool DirectFileHasName(GlobalState* gsv, ChannelHandle handle, const char* path);

}  // namespace zum

// Starting and ending the channel layer, and the one file that it keeps open between a test and an open.
#pragma once

#include <cstdint>

#include "core/base/status.h"

namespace zum {

struct GlobalState;

/// Starts the open-file cache and the block cache. 0 asks for the default: 50 files, 1024 blocks.
[[nodiscard]] StatusCode QCT_init(GlobalState* gsv, std::int32_t max_open_files, std::int32_t block_count);
/// Writes the changed blocks and closes every file. Does nothing when the layer is not running.
StatusCode QCT_term(GlobalState* gsv);

/// Whether `path` is a file that can be opened for reading. Reports nothing.
bool IO_file_exists(GlobalState* gsv, const char* path);
/// While this is on, `IO_file_exists` leaves the file open for an open that follows. Returns the previous setting.
bool IO_keep_open(GlobalState* gsv, bool on);

}  // namespace zum

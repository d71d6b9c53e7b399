// Reading and writing a file from front to back, as drivers and simple callers do. Counts, sizes and positions are
// negative after a failure.
#pragma once

#include <cstdint>

#include "core/base/status.h"
#include "storage/channels/channel_types.h"

namespace zum {

struct GlobalState;

/// Opens a direct file, or with `OpenMode::kCached` a shared and cached one. `kNoChannel` on failure.
[[nodiscard]] ChannelHandle IO_open(GlobalState* gsv, const char* path, OpenMode mode);
/// Drops what a cached file has not flushed.
StatusCode IO_close(GlobalState* gsv, ChannelHandle handle);
[[nodiscard]] std::int32_t IO_read(GlobalState* gsv, ChannelHandle handle, void* buffer, std::int32_t length);
[[nodiscard]] std::int32_t IO_write(GlobalState* gsv, ChannelHandle handle, const void* buffer, std::int32_t length);
std::int32_t IO_seek(GlobalState* gsv, ChannelHandle handle, std::int32_t offset, SeekOrigin origin);
/// Leaves a direct file's position at its end.
[[nodiscard]] std::int32_t IO_size(GlobalState* gsv, ChannelHandle handle);
[[nodiscard]] StatusCode IO_flush(GlobalState* gsv, ChannelHandle handle);

}  // namespace zum

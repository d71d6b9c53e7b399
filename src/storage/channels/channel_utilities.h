// Small services on top of the channel operations. Integers are little-endian in the file.
#pragma once

#include <cstdint>
#include <span>

#include "core/base/status.h"
#include "storage/channels/channel_types.h"

namespace zum {

struct GlobalState;

// These four give `kFailed` unless every byte was moved.
[[nodiscard]] StatusCode QCT_read_int32(GlobalState* gsv, ChannelHandle handle, std::int32_t offset, std::int32_t* out);
[[nodiscard]] StatusCode QCT_write_int32(GlobalState* gsv, ChannelHandle handle, std::int32_t offset,
                                         std::int32_t value);
[[nodiscard]] StatusCode QCT_read_int32s(GlobalState* gsv, ChannelHandle handle, std::int32_t offset,
                                         std::span<std::int32_t> values);
[[nodiscard]] StatusCode QCT_write_int32s(GlobalState* gsv, ChannelHandle handle, std::int32_t offset,
                                          std::span<const std::int32_t> values);

// These two return the number of whole integers moved, which is 0 after a failure.
[[nodiscard]] int QCT_read_int16s(GlobalState* gsv, ChannelHandle handle, std::int32_t offset,
                                  std::span<std::int16_t> values);
[[nodiscard]] int QCT_write_int16s(GlobalState* gsv, ChannelHandle handle, std::int32_t offset,
                                   std::span<const std::int16_t> values);

/// Renews the file's modification time by writing its first byte again. Fails for an empty file.
[[nodiscard]] StatusCode QCT_touch(GlobalState* gsv, ChannelClass channel_class, const char* path);

/// Copies `source` to `target`. After a failure no partial copy is left, and an older target is as it was.
[[nodiscard]] StatusCode QCT_copy_file(GlobalState* gsv, const char* target, const char* source);

}  // namespace zum

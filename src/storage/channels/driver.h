// What the channel drivers have in common.
#pragma once

#include <cstdint>
#include <span>

#include "core/base/status.h"
#include "core/runtime/message.h"
#include "messages/channels.h"
#include "platform/file.h"
#include "storage/channels/channel.h"
#include "storage/channels/handle_bits.h"

namespace zum {

struct OpenRequest {
  ChannelClass channel_class;
  const char* name;
  OpenMode mode;
  ChannelFlags flags;
  ChannelOptions options;

  std::uint32_t option(ChannelOptionKey key, std::uint32_t otherwise) const {
    const int index = QCT_find_option(options, key);
    return index >= 0 ? options[index].value : otherwise;
  }
};

/// The routines behind the operations of "channel.h", which states their contracts. A driver needs `open`, `close`,
/// `control`, `size` and the direct transfers; the compound driver stands in for the other transfers and for `extend`.
/// A transfer reaches a driver with a positive length, and with an offset that is `kCurrentPosition` or not negative.
struct ChannelDriver {
  using Read = std::int32_t (*)(GlobalState*, ChannelHandle, std::int32_t offset, std::int32_t length, void*);
  using Write = std::int32_t (*)(GlobalState*, ChannelHandle, std::int32_t offset, std::int32_t length, const void*);

  const char* name;
  StatusCode (*open)(GlobalState*, const OpenRequest&, ChannelHandle*);
  StatusCode (*close)(GlobalState*, ChannelHandle);
  Read read;
  Write write;
  Read read_direct;
  Write write_direct;
  StatusCode (*get_block)(GlobalState*, ChannelHandle, std::int32_t offset, PinnedBlock*);
  StatusCode (*release_block)(GlobalState*, ChannelHandle, std::int32_t end, BlockFlags, PinnedBlock);
  StatusCode (*readv)(GlobalState*, ChannelHandle, std::span<const IoVector>);
  StatusCode (*writev)(GlobalState*, ChannelHandle, std::span<const IoVector>);
  std::int32_t (*size)(GlobalState*, ChannelHandle);
  std::int32_t (*extend)(GlobalState*, ChannelHandle, std::int32_t size, ExtendFlags);
  std::int32_t (*seek)(GlobalState*, ChannelHandle, std::int32_t offset, SeekOrigin);
  StatusCode (*set_mode)(GlobalState*, ChannelHandle, OpenMode, ChannelFlags, FlagChange);
  StatusCode (*control)(GlobalState*, ChannelHandle, ControlFlags);
  int (*use_count)(GlobalState*, ChannelHandle);
  StatusCode (*read_request)(GlobalState*, ReadRequest*, ChannelHandle, std::int32_t offset, std::int32_t length,
                             void*);
};

extern const ChannelDriver kDirectDriver;
extern const ChannelDriver kSharedDriver;
extern const ChannelDriver kMemberDriver;
extern const ChannelDriver kCacheDriver;
extern const ChannelDriver kCompoundDriver;

/// The `read` of the direct and of the shared driver, which `QCT_read_some` calls with `kOneTransfer`: a plain file
/// opened for reading then gives what one transfer brings. Any other file reads on until it has all or meets its end.
[[nodiscard]] std::int32_t DirectRead(GlobalState* gsv, ChannelHandle handle, std::int32_t offset, std::int32_t length,
                                      void* buffer, platform::ShortRead short_read);
[[nodiscard]] std::int32_t SharedRead(GlobalState* gsv, ChannelHandle handle, std::int32_t offset, std::int32_t length,
                                      void* buffer, platform::ShortRead short_read);

/// A handle of no known class goes to the direct driver, which refuses it.
inline const ChannelDriver& DriverOf(ChannelHandle handle) {
  if (IsCached(handle)) return kCacheDriver;
  if ((handle & kMemberBit) != 0) return kMemberDriver;
  return HandleClass(handle) == ChannelClass::kShared ? kSharedDriver : kDirectDriver;
}

/// Fills a slot that must never be reached.
template <typename Result, typename... Args>
Result QCT_not_supported(GlobalState* gsv, Args...) {
  return MSG_internal_code(gsv, msg::kChannelSlotUnreachable);
}

/// Reports the use of a handle that is not open, and returns `kFailed`.
StatusCode ReportBadHandle(GlobalState* gsv, ChannelHandle handle);
/// Reports a transfer outside the range of offsets, and returns `kFailed`.
StatusCode ReportBadOffset(GlobalState* gsv, ChannelHandle handle, std::int32_t offset);

inline constexpr std::int32_t kMaxFileSize = INT32_MAX;
inline constexpr std::int32_t kNoSuchOffset = -1;

constexpr bool RangeFits(std::int32_t offset, std::int32_t length) { return length <= kMaxFileSize - offset; }
/// Where a seek leads, or `kNoSuchOffset`.
std::int32_t SeekTarget(std::int32_t position, std::int64_t size, std::int32_t offset, SeekOrigin origin);
/// The size that an extension asks for, or `kNoSuchOffset`.
std::int32_t ExtendTarget(std::int32_t current, std::int32_t argument, ExtendFlags flags);

[[nodiscard]] StatusCode WriteZeros(GlobalState* gsv, ChannelHandle handle, std::int32_t offset, std::int32_t length);

}  // namespace zum

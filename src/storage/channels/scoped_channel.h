#pragma once

#include <cstdint>
#include <span>
#include <utility>

#include "storage/channels/channel.h"

namespace zum {

/// Closes a channel when its scope is left. That close does not flush: a writer ends with `close(QCT_CTL_FLUSH)`.
class ScopedChannel {
 public:
  explicit ScopedChannel(GlobalState* gsv, ChannelHandle handle = kNoChannel) : gsv_(gsv), handle_(handle) {}
  ~ScopedChannel() { close(abandon_flags_); }
  ScopedChannel(const ScopedChannel&) = delete;
  ScopedChannel& operator=(const ScopedChannel&) = delete;

  [[nodiscard]] StatusCode open(const char* path, OpenMode mode, ChannelClass channel_class = ChannelClass::kDirect,
                                ChannelFlags flags = {}) {
    return QCT_open(gsv_, channel_class, path, mode, flags, {}, out());
  }
  /// Opens a member of `container` through the block cache.
  [[nodiscard]] StatusCode open_member(ChannelHandle container, const char* name, OpenMode mode,
                                       ChannelFlags flags = {}) {
    const ChannelOption option{ChannelOptionKey::kContainer, container};
    return QCT_open(gsv_, ChannelClass::kMember | ChannelClass::kCached, name, mode, flags, {&option, 1}, out());
  }
  /// Where another open routine may put its handle. A channel that is still held is closed first.
  ChannelHandle* out() {
    close(abandon_flags_);
    return &handle_;
  }

  /// Does nothing when no channel is held.
  StatusCode close(ControlFlags flags = {}) { return is_open() ? QCT_close(gsv_, release(), flags) : kOk; }
  /// Makes leaving the scope delete the file, which must be shared or a member.
  void delete_unless_closed() { abandon_flags_ = QCT_CTL_DELETE | QCT_CTL_DISCARD | QCT_CTL_QUIET; }
  /// Hands the channel over to the caller.
  [[nodiscard]] ChannelHandle release() { return std::exchange(handle_, kNoChannel); }

  ChannelHandle get() const { return handle_; }
  bool is_open() const { return handle_ != kNoChannel; }

  /// Whether all the bytes were moved.
  [[nodiscard]] bool read_exactly(std::span<std::uint8_t> bytes, std::int32_t offset = kCurrentPosition) const {
    const auto length = static_cast<std::int32_t>(bytes.size());
    return QCT_read(gsv_, handle_, offset, length, bytes.data()) == length;
  }
  [[nodiscard]] bool write_exactly(std::span<const std::uint8_t> bytes, std::int32_t offset = kCurrentPosition) const {
    const auto length = static_cast<std::int32_t>(bytes.size());
    return QCT_write(gsv_, handle_, offset, length, bytes.data()) == length;
  }

 private:
  GlobalState* gsv_;
  ChannelHandle handle_;
  ControlFlags abandon_flags_;
};

}  // namespace zum

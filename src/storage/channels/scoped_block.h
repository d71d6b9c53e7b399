#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>

#include "storage/channels/channel.h"

namespace zum {

/// Keeps one block of a channel pinned, at the longest until its scope is left.
class ScopedBlock {
 public:
  ScopedBlock(GlobalState* gsv, ChannelHandle handle) : gsv_(gsv), handle_(handle) {}
  ~ScopedBlock() { release(); }
  ScopedBlock(const ScopedBlock&) = delete;
  ScopedBlock& operator=(const ScopedBlock&) = delete;

  /// Pins the block at `offset` in place of the one that is held.
  [[nodiscard]] StatusCode pin(std::int32_t offset) {
    ZUM_TRY(release());
    offset_ = offset;
    return QCT_get_block(gsv_, handle_, offset, &block_);
  }
  bool holds(std::int32_t offset) const { return block_.data != nullptr && offset_ == offset; }
  std::uint8_t* data() const { return block_.data; }

  /// Notes a change of the bytes before `end`.
  void mark_changed(std::int32_t end = kBlockBytes) { changed_end_ = std::max(changed_end_, end); }

  /// An uncached block is written here, so whoever has changed one checks the result.
  StatusCode release(BlockFlags flags = {}) {
    if (block_.data == nullptr) return kOk;
    if (changed_end_ > 0) flags.set(BlockFlag::kChanged);
    return QCT_release_block(gsv_, handle_, std::exchange(changed_end_, 0), flags, std::exchange(block_, {}));
  }

 private:
  GlobalState* gsv_;
  ChannelHandle handle_;
  PinnedBlock block_;
  std::int32_t offset_ = 0;
  std::int32_t changed_end_ = 0;
};

}  // namespace zum

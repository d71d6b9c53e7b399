/*
 * Gives the channel tests an instance with a temporary directory and short helpers around the QCT
 * calls. Open and OpenMember record a test failure if the open does not succeed, while Write and
 * Read turn the outcome into a plain value that a test can compare. The limits are kept low so
 * that a handful of files or blocks already causes eviction.
 */
#pragma once

#include <string>

#include <gmock/gmock.h>

#include "messages/channels.h"
#include "storage/channels/channel.h"
#include "support/faults.h"
#include "support/temp_dir.h"
#include "support/test_state.h"

namespace zum::test {

using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;

inline constexpr ChannelClass kCachedFile = ChannelClass::kShared | ChannelClass::kCached;
inline constexpr ChannelClass kCachedMember = ChannelClass::kMember | ChannelClass::kCached;

/// Bytes that are never zero and do not repeat with the blocks.
inline std::string Pattern(std::size_t length, std::size_t seed = 0) {
  std::string bytes(length, '\0');
  // 1024 bytes are 4 * 251 + 20, so each block starts 20 values further on: the first with 1, the
  // second with 21. A block read from the wrong place therefore shows.
  for (std::size_t i = 0; i < length; ++i)
    bytes[i] = static_cast<char>((i + seed) % 251 + 1);
  return bytes;
}

/// An instance with the smallest caches there are.
class ChannelFixture : public testing::Test {
 protected:
  // A failed open is recorded with the instance's messages, but the test goes on with the handle
  // as it stands.
  ChannelHandle Open(const std::string& name, OpenMode mode, ChannelClass channel_class, ChannelFlags flags = {}) {
    ChannelHandle handle = kNoChannel;
    EXPECT_EQ(QCT_open(gsv, channel_class, (dir / name).c_str(), mode, flags, {}, &handle), kOk) << state.text();
    return handle;
  }
  // Returns the status without checking it, for tests that expect a failure. The container's
  // handle travels as an option beside the member's name.
  StatusCode TryOpenMember(ChannelHandle container, const std::string& name, OpenMode mode, ChannelHandle* out,
                           ChannelClass channel_class = kCachedMember) {
    const ChannelOption option = {ChannelOptionKey::kContainer, container};
    return QCT_open(gsv, channel_class, name.c_str(), mode, {}, {&option, 1}, out);
  }
  ChannelHandle OpenMember(ChannelHandle container, const std::string& name, OpenMode mode = OpenMode::kUpdate,
                           ChannelClass channel_class = kCachedMember) {
    ChannelHandle handle = kNoChannel;
    EXPECT_EQ(TryOpenMember(container, name, mode, &handle, channel_class), kOk) << state.text();
    return handle;
  }

  // A short write counts as a failure, since the count must equal the full length.
  bool Write(ChannelHandle handle, std::int32_t offset, const std::string& bytes) {
    return QCT_write(gsv, handle, offset, static_cast<std::int32_t>(bytes.size()), bytes.data()) == std::ssize(bytes);
  }
  // Returns what was read, cut to its count. An empty string means the end of the file, and a
  // negative count becomes the word "failed", so no test file should hold just that word.
  std::string Read(ChannelHandle handle, std::int32_t offset, std::int32_t length) {
    std::string bytes(length, '?');
    const std::int32_t count = QCT_read(gsv, handle, offset, length, bytes.data());
    return count >= 0 ? bytes.substr(0, count) : "failed";
  }
  // Asks for one byte more than the size, so content beyond the reported end would show up.
  std::string ReadAll(ChannelHandle handle) { return Read(handle, 0, QCT_size(gsv, handle) + 1); }

  // Declared before state and so destroyed after it: the directory still exists while the instance
  // shuts down.
  TempDir dir;
  TestState state{{.max_open_files = 5, .cache_blocks = 32}};
  GlobalState* gsv = state.gsv();
};

}  // namespace zum::test

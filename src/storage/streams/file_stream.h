// The stream that reads a file, as bytes, characters, lines or blocks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/base/flags.h"
#include "core/streams/stream.h"
#include "storage/channels/channel_types.h"

namespace zum {

enum class DstrFileMode {
  kBytes = 0,
  kText = 1,    ///< Characters; CR and CR LF read as LF, and Ctrl-Z ends the text.
  kLines = 2,   ///< `kTokenLine`, without trailing white space. A line is split after `kMaxStreamLine` characters.
  kBlocks = 3,  ///< `kTokenBlock`
};

inline constexpr std::size_t kMaxStreamLine = 8191;
inline constexpr std::uint32_t kNoStreamLimit = 0xFFFFFFFF;
/// As the offset of `DstrFileOpen`: read from the start, and delete the file when the stream is freed.
inline constexpr std::int32_t kReadAndDelete = -1;

/// Opens a stream over at most `limit` bytes of a file from `offset` on. A null path is standard input. A read that
/// fails is reported, and the stream then keeps answering `kFailed`.
[[nodiscard]] StatusCode DstrFileOpen(GlobalState* gsv, const char* path, DstrFileMode mode, std::int32_t offset,
                                      std::uint32_t limit, Dstr** out);
/// The same over the whole file.
[[nodiscard]] inline StatusCode DstrFileOpen(GlobalState* gsv, const char* path, DstrFileMode mode, Dstr** out) {
  return DstrFileOpen(gsv, path, mode, 0, kNoStreamLimit, out);
}

enum class DstrFileFlag : std::uint8_t {
  kOwnsHandle = 0x2,
  kDeleteFile = 0x4,
  kHoldsSlot = 0x8,  ///< One slot of the open-file cache has been reserved for the file.
};
ZUM_FLAG_SET(DstrFileFlags, DstrFileFlag)

/// Makes a stream over an open channel. An offset of -1 reads from the channel's current position. On failure the
/// caller keeps the handle, whatever the flags.
[[nodiscard]] StatusCode DstrFileNew(GlobalState* gsv, ChannelHandle handle, DstrFileMode mode, std::int32_t offset,
                                     std::uint32_t limit, DstrFileFlags flags, Dstr** out);

/// The free routine of these streams.
StatusCode DstrFileClose(GlobalState* gsv, Dstr* stream);

/// The file offset of the next byte that the caller will consume, when it has read `look_ahead` characters too many.
/// -1 unless the stream comes from `DstrFileOpen`.
std::int32_t DstrFileTell(const Dstr* stream, std::int32_t look_ahead = 0);

/// Whether the line that a file stream has just given was split. Its text cannot tell, as that ends at any NUL byte.
bool DstrFileLineGoesOn(const Dstr* stream);

}  // namespace zum

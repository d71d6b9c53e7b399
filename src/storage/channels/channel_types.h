// The vocabulary of the channel layer: handles, modes and flags.
#pragma once

#include <cstdint>
#include <span>

#include "core/base/flags.h"

namespace zum {

/// An open file. The bits name the driver that serves it, so two opens of one shared file give equal handles.
using ChannelHandle = std::uint32_t;

inline constexpr ChannelHandle kNoChannel = 0;
/// The process's standard input, which is always open.
inline constexpr ChannelHandle kStandardInputChannel = 0x02000000;

/// The offset that stands for the channel's current position.
inline constexpr std::int32_t kCurrentPosition = -1;
/// The unit of the block cache, of pinned blocks and of containers.
inline constexpr std::int32_t kBlockBytes = 1024;

/// Which driver opens a file. `kCached` may be added to `kShared` and to `kMember`.
enum class ChannelClass : std::uint8_t {
  kDefault = 0,  ///< As `kDirect`.
  kShared = 1,   ///< Through the open-file cache: all opens of one name share one file.
  kDirect = 2,   ///< A file of the operating system, private to this open.
  kDirectAlternate = 3,
  kMember = 0x10,  ///< A member of the container that `ChannelOptionKey::kContainer` names.
  kCached = 0x40,  ///< Through the block cache.
};
constexpr ChannelClass operator|(ChannelClass a, ChannelClass b) {
  return static_cast<ChannelClass>(ToNumber(a) | ToNumber(b));
}

/// What a file is for. Text input is read directly; every other kind is shared.
enum class FileKind : std::uint8_t {
  kTemporary = 1,
  kData = 2,
  kTextIn = 3,
  kTextOut = 4,
  kOtherShared = 5,
  kOtherDirect = 6,
};
inline constexpr FileKind QCT_KIND_TEMP = FileKind::kTemporary;
inline constexpr FileKind QCT_KIND_DATA = FileKind::kData;
inline constexpr FileKind QCT_KIND_TEXT_IN = FileKind::kTextIn;
inline constexpr FileKind QCT_KIND_TEXT_OUT = FileKind::kTextOut;

enum class Caching : bool { kUncached, kCached };

/// One of the three access modes, to which the other bits may be added with `|`.
enum class OpenMode : std::uint16_t {
  kRead = 0,            ///< The file must exist.
  kUpdate = 1,          ///< Read and write; a missing file is created.
  kCreate = 2,          ///< Read and write; an existing file is emptied.
  kExclusive = 0x0040,  ///< With `kCreate`: fail when the file exists.
  kCached = 0x0080,     ///< For `IO_open` only: through the open-file cache and the block cache.
  kQuiet = 0x8000,      ///< A failure to find or open the file is not reported.
  kUnchanged = 0xFFFF,  ///< For `QCT_set_mode` only.
};
constexpr OpenMode operator|(OpenMode a, OpenMode b) { return static_cast<OpenMode>(ToNumber(a) | ToNumber(b)); }
/// `kRead`, `kUpdate` or `kCreate`.
constexpr OpenMode AccessOf(OpenMode mode) { return static_cast<OpenMode>(ToNumber(mode) & 3); }
constexpr bool ModeHas(OpenMode mode, OpenMode bit) { return (ToNumber(mode) & ToNumber(bit)) != 0; }
constexpr OpenMode ModeWithout(OpenMode mode, OpenMode bits) {
  return static_cast<OpenMode>(ToNumber(mode) & ~ToNumber(bits));
}

/// How the caches treat a file.
enum class ChannelFlag : std::uint16_t {
  kPriorityLow = 0x0001,   ///< See `PriorityFlags`.
  kPriorityHigh = 0x0002,  ///< See `PriorityFlags`.
  kHoldChanges = 0x0010,   ///< Changed blocks stay in the block cache until they are flushed or discarded.
  kTemporary = 0x0020,     ///< Changed blocks age half as fast, and the file is never synced to the disk.
  kSequential = 0x0040,    ///< Blocks age four times as fast while other blocks of the file are used.
  kReadOnly = 0x0080,      ///< Long reads bypass the block cache. Set by an open for reading.
  kResident = 0x0400,      ///< Blocks are never evicted.
  kCached = 0x1000,        ///< Set by an open through the block cache.
};
ZUM_FLAG_SET(ChannelFlags, ChannelFlag)

/// Each step of `priority`, 0 to 3, halves the pace at which the file's blocks age.
constexpr ChannelFlags PriorityFlags(int priority) {
  return ChannelFlags::from_bits(static_cast<std::uint16_t>(priority & 3));
}

enum class FlagChange : bool { kClear, kSet };

enum class ChannelOptionKey : std::int32_t {
  kPhysicalClass = 4,  ///< The direct `ChannelClass` behind a shared file.
  kContainer = 5,      ///< The container's handle; required for a member.
  kInitialOffset = 6,  ///< Where a direct file's position starts.
};

struct ChannelOption {
  ChannelOptionKey key;
  std::uint32_t value;
};
using ChannelOptions = std::span<const ChannelOption>;

enum class Control : std::uint16_t {
  kDrop = 0x0001,
  kDiscard = 0x0002,
  kFlush = 0x0004,
  kReleaseHold = 0x0800,  ///< The file's cached blocks may be evicted again.
  kRefresh = 0x1000,
  kEmpty = 0x2000,
  kDelete = 0x4000,
  kQuiet = 0x8000,
};
ZUM_FLAG_SET(ControlFlags, Control)

/// The file's blocks leave the block cache. Their changes are lost unless `QCT_CTL_FLUSH` is given too.
inline constexpr Control QCT_CTL_DROP = Control::kDrop;
/// The file's blocks leave the block cache unwritten.
inline constexpr Control QCT_CTL_DISCARD = Control::kDiscard;
/// A cached file's changed blocks are written; an uncached file is synced to the disk.
inline constexpr Control QCT_CTL_FLUSH = Control::kFlush;
/// The file is opened anew and its size read again.
inline constexpr Control QCT_CTL_REFRESH = Control::kRefresh;
inline constexpr Control QCT_CTL_EMPTY = Control::kEmpty;
/// Deletes a member, or a shared file of which the caller is the only user. Direct files ignore it.
inline constexpr Control QCT_CTL_DELETE = Control::kDelete;
/// A missing file is no error for `QCT_CTL_EMPTY` and `QCT_CTL_DELETE`.
inline constexpr Control QCT_CTL_QUIET = Control::kQuiet;

/// Without `kAbsolute` or `kAtLeast`, the argument of an extension is added to the size.
enum class Extend : std::uint16_t {
  kZeroFill = 0x1,     ///< Write zeros over the whole new range, not just its last byte.
  kAbsolute = 0x2,     ///< The argument is the new size.
  kAtLeast = 0x4,      ///< The argument is the new size unless the file is longer.
  kLogicalOnly = 0x8,  ///< A cached file is not written before its next flush.
};
ZUM_FLAG_SET(ExtendFlags, Extend)

enum class SeekOrigin : std::int32_t { kStart = 0, kCurrent = 1, kFileEnd = 2 };

/// What happens to a pinned block when it is released.
enum class BlockFlag : std::uint16_t {
  kDrop = 0x0001,     ///< It leaves the cache.
  kDiscard = 0x0002,  ///< It leaves the cache unwritten, and the file's size stays.
  kWriteNow = 0x0004,
  kChanged = 0x0200,
  kHold = 0x0400,  ///< While it is changed, it is not evicted.
  kReleaseHold = 0x0800,
};
ZUM_FLAG_SET(BlockFlags, BlockFlag)

/// `kBlockBytes` bytes of a file, which stay in place until they are released.
struct PinnedBlock {
  std::uint8_t* data = nullptr;
  void* token = nullptr;  ///< The driver's own.
};

/// One element of a vector transfer.
struct IoVector {
  std::int32_t offset = 0;
  std::int32_t length = 0;
  void* buffer = nullptr;
  void* alternate = nullptr;  ///< Used when `buffer` is null.
};

/// Sums up the bytes that a series of reads has delivered.
struct ReadRequest {
  std::int32_t byte_count = 0;
};

}  // namespace zum

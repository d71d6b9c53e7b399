// A container is a row of 1024-byte blocks, of which block 0 is the header. Numbers are little-endian.
//
// The header starts with four bytes that tell the layout:
//
//   "tWbc", "tWbd"   block maps. 16 entries of 60 bytes from offset 64: name[4], u32 size, 4 reserved, u16 map[24]
//   "\x14Wbe"        extents. 49 entries of 20 bytes from offset 44: name[4], u32 size, u32 offset, 8 reserved
//
// A name is padded with zeros, and an empty one marks a free entry. A map holds block numbers, 0 for a hole: words 0-14
// those of the member's first blocks, words 15-22 those of index blocks with 512 further numbers each, and word 23 that
// of an index block of index blocks. When word 0 is 0xFFFF, the member instead lies in one piece from block word 1 on.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/base/bytes.h"
#include "storage/channels/container.h"
#include "storage/channels/scoped_block.h"

namespace zum {

inline constexpr std::int32_t kMaxContainerBlocks = 65520;
inline constexpr std::int32_t kMagicBytes = 4;

constexpr std::int32_t BlocksFor(std::int32_t bytes) {
  return bytes / kBlockBytes + (bytes % kBlockBytes != 0 ? 1 : 0);
}

/// One entry, in place in a header.
class MemberEntry {
 public:
  MemberEntry(std::uint8_t* bytes, ContainerLayout layout) : bytes_(bytes), layout_(layout) {}

  bool is_free() const { return bytes_[0] == 0; }
  std::string_view name() const;
  /// Keeps the first `kMaxMemberName` characters.
  void set_name(std::string_view name) const;

  std::int32_t size() const { return static_cast<std::int32_t>(LoadU32(bytes_ + kSizeField)); }
  void set_size(std::int32_t size) const { StoreU32(bytes_ + kSizeField, static_cast<std::uint32_t>(size)); }

  /// Whether the member lies in one piece, and so cannot grow.
  bool is_contiguous() const { return layout_ == ContainerLayout::kExtents || LoadU16(map_word(0)) == kContiguousMark; }
  /// Where the member's first byte lies in the container.
  std::int32_t offset() const;
  /// Makes this the entry of a packed member.
  void set_extent(std::string_view name, std::int32_t size, std::int32_t offset) const;
  /// Whether the size and the offset are possible ones.
  bool is_sound() const;

  std::uint8_t* map_word(int index) const { return bytes_ + kMapField + 2 * index; }

 private:
  static constexpr int kSizeField = 4;
  static constexpr int kOffsetField = 8;
  static constexpr int kMapField = 12;
  static constexpr std::uint16_t kContiguousMark = 0xFFFF;

  std::uint8_t* bytes_;
  ContainerLayout layout_;
};

/// A view of the `kBlockBytes` bytes of a header.
class ContainerHeader {
 public:
  static constexpr int kNoEntry = -1;

  explicit ContainerHeader(std::uint8_t* bytes) : bytes_(bytes), layout_(QDIR_kind({bytes, kMagicBytes})) {}
  /// Writes the magic of `layout` into zeroed bytes.
  static ContainerHeader format(std::uint8_t* bytes, ContainerLayout layout);

  ContainerLayout layout() const { return layout_; }
  /// 0 when this is no container.
  int entry_count() const;
  MemberEntry entry(int index) const;
  /// The index of the first entry of that name, or `kNoEntry`. The empty name finds a free entry.
  int find(std::string_view name) const;

 private:
  std::uint8_t* bytes_;
  ContainerLayout layout_;
};

/// Pins the header of `container` in `block`, and reports when that fails or the file is no container.
[[nodiscard]] StatusCode PinContainerHeader(GlobalState* gsv, ChannelHandle container, ScopedBlock* block);

}  // namespace zum

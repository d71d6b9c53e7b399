/*
 * Reads and edits the header block of a container in place. QDIR_kind turns the first four bytes
 * into a layout, and that layout picks the row of kShapes by which entries are placed and counted.
 * ContainerHeader hands out MemberEntry views of the same bytes, so a setter changes the caller's
 * block at once, and the caller must see to it that the block is marked and written back.
 */
#include "storage/channels/container_format.h"

#include <algorithm>
#include <array>

#include "storage/channels/driver.h"
#include "storage/channels/open_file_cache.h"

namespace zum {
namespace {

// The row for kNone is all zeros, so a header of no known kind has no entries and find() ends at
// once.
struct LayoutShape {
  std::array<std::uint8_t, kMagicBytes> magic;
  int first_entry;
  int entry_bytes;
  int entry_count;
};

// Indexed by `ContainerLayout`.
constexpr std::array<LayoutShape, 4> kShapes = {{
    {},
    {{'t', 'W', 'b', 'c'}, 64, 60, 16},
    {{'t', 'W', 'b', 'd'}, 64, 60, 16},
    {{0x14, 'W', 'b', 'e'}, 44, 20, kMaxContainerMembers},
}};

const LayoutShape& ShapeOf(ContainerLayout layout) { return kShapes[ToNumber(layout)]; }

}  // namespace

ContainerLayout QDIR_kind(std::span<const std::uint8_t> header) {
  if (header.size() < kMagicBytes) return ContainerLayout::kNone;
  for (const auto layout : {ContainerLayout::kBlockMaps, ContainerLayout::kContiguous, ContainerLayout::kExtents}) {
    if (LoadU32(header.data()) == LoadU32(ShapeOf(layout).magic.data())) return layout;
  }
  return ContainerLayout::kNone;
}

std::string_view MemberEntry::name() const {
  const std::string_view field(reinterpret_cast<const char*>(bytes_), kMaxMemberName);
  // A name that fills all four bytes has no terminator: find() then gives npos, and substr() keeps
  // the whole field.
  return field.substr(0, field.find('\0'));
}

void MemberEntry::set_name(std::string_view name) const {
  std::fill_n(bytes_, kSizeField, 0);
  name = name.substr(0, kMaxMemberName);
  std::copy(name.begin(), name.end(), bytes_);
}

std::int32_t MemberEntry::offset() const {
  if (layout_ == ContainerLayout::kExtents) return static_cast<std::int32_t>(LoadU32(bytes_ + kOffsetField));
  // A block number times 1024, so a word of 3 gives 3072.
  return LoadU16(map_word(is_contiguous() ? 1 : 0)) * kBlockBytes;
}

void MemberEntry::set_extent(std::string_view name, std::int32_t size, std::int32_t offset) const {
  std::fill_n(bytes_, ShapeOf(layout_).entry_bytes, 0);
  set_name(name);
  set_size(size);
  StoreU32(bytes_ + kOffsetField, static_cast<std::uint32_t>(offset));
}

bool MemberEntry::is_sound() const {
  // A stored size above INT32_MAX reads as negative and is refused, while an empty member is sound
  // whatever its offset.
  if (size() <= 0) return size() == 0;
  // Offset 0 would be the header itself.
  if (is_contiguous()) return offset() > 0 && RangeFits(offset(), size());
  return size() < kMaxContainerBlocks * kBlockBytes;
}

ContainerHeader ContainerHeader::format(std::uint8_t* bytes, ContainerLayout layout) {
  std::copy_n(ShapeOf(layout).magic.begin(), kMagicBytes, bytes);
  return ContainerHeader(bytes);
}

int ContainerHeader::entry_count() const { return ShapeOf(layout_).entry_count; }

MemberEntry ContainerHeader::entry(int index) const {
  // With block maps, entry 15 starts at 64 + 15 * 60 = 964 and ends exactly with the block.
  return {bytes_ + ShapeOf(layout_).first_entry + index * ShapeOf(layout_).entry_bytes, layout_};
}

int ContainerHeader::find(std::string_view name) const {
  for (int index = 0; index < entry_count(); ++index) {
    if (entry(index).name() == name) return index;
  }
  return kNoEntry;
}

StatusCode PinContainerHeader(GlobalState* gsv, ChannelHandle container, ScopedBlock* block) {
  if (block->pin(0) != kOk) return ReportError(gsv, msg::kContainerUnreadable, QDEV_handle_name(gsv, container));
  if (ContainerHeader(block->data()).layout() != ContainerLayout::kNone) return kOk;
  return ReportError(gsv, msg::kNotAContainer, QDEV_handle_name(gsv, container));
}

}  // namespace zum

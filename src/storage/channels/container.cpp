/*
 * Builds, extends, lists and resets containers, whose first block is a header that names the
 * members. Packed containers are written data first and header last, so an entry is stored only
 * after its bytes. Member data goes through the uncached handle, while the header goes through the
 * ordinary one. A reset prepares the new header in memory, brings the cached members in line with
 * it, and only then empties and rewrites the file.
 */
#include "storage/channels/container.h"

#include <algorithm>
#include <vector>

#include "core/base/global_state.h"
#include "core/runtime/heap.h"
#include "storage/channels/block_cache.h"
#include "storage/channels/container_format.h"
#include "storage/channels/driver.h"
#include "storage/channels/open_file_cache.h"
#include "storage/channels/scoped_channel.h"

namespace zum {
namespace {

using HeaderBytes = std::array<std::uint8_t, kBlockBytes>;

// A whole number of blocks, so each piece of a member starts on a block boundary, as the member
// itself does.
constexpr std::int32_t kCopyBytes = 31 * kBlockBytes;

StatusCode ReportAbout(GlobalState* gsv, Message<'s'> message, ChannelHandle container) {
  return ReportError(gsv, message, QDEV_handle_name(gsv, container));
}

/// Copies the first `size` bytes of `source` to the first block boundary from `end` on, and gives that offset. Like all
/// member data, they go past the container's cache.
StatusCode AppendExtent(GlobalState* gsv, ChannelHandle container, std::int32_t end, ChannelHandle source,
                        std::int32_t size, std::int32_t* offset) {
  // Computed in 64 bits and tested before the offset is narrowed to 32, where a container near the
  // size limit could overflow.
  if (std::int64_t{BlocksFor(end)} * kBlockBytes + size > kMaxFileSize) {
    return ReportAbout(gsv, msg::kPackWriteFailed, container);
  }
  *offset = BlocksFor(end) * kBlockBytes;
  std::vector<std::uint8_t> buffer(std::min(size, kCopyBytes));
  for (std::int32_t done = 0; done < size;) {
    const std::int32_t piece = std::min(size - done, kCopyBytes);
    if (QCT_read(gsv, source, done, piece, buffer.data()) != piece) {
      return ReportAbout(gsv, msg::kPackReadFailed, container);
    }
    // A failure can leave pieces behind in the container, but the callers have not yet made an
    // entry that points to them.
    if (QCT_write(gsv, Uncached(container), *offset + done, piece, buffer.data()) != piece) {
      return ReportAbout(gsv, msg::kPackWriteFailed, container);
    }
    done += piece;
  }
  return kOk;
}

void ListEntries(const ContainerHeader& header, QdirList* list) {
  list->layout = header.layout();
  for (int index = 0; index < header.entry_count(); ++index) {
    const MemberEntry entry = header.entry(index);
    // Free entries are skipped, so a position in the list need not be the member's index in the
    // header.
    if (entry.is_free()) continue;
    // Copies three characters at most into a zeroed array of four, which leaves the name
    // terminated.
    entry.name().copy(list->names[list->count].data(), kMaxMemberName);
    list->sizes[list->count] = entry.size();
    list->offsets[list->count] = entry.offset();
    ++list->count;
  }
}

StatusCode PackMembers(GlobalState* gsv, ChannelHandle target, ChannelHandle source, const ContainerHeader& packed) {
  QdirList list;
  {
    // The scope ends the pin on the source's header before the members are opened; from then on
    // the copied list is used.
    ScopedBlock header(gsv, source);
    if (header.pin(0) != kOk) return ReportAbout(gsv, msg::kPackReadFailed, target);
    ListEntries(ContainerHeader(header.data()), &list);
  }
  if (list.layout == ContainerLayout::kNone) return ReportAbout(gsv, msg::kNotAContainer, target);

  // Block 0 is kept for the header. Members of 100 and 50 bytes then start at `kBlockBytes` and `2
  // * kBlockBytes`, since `AppendExtent` rounds `end` up each time.
  std::int32_t end = kBlockBytes;
  for (int i = 0; i < list.count; ++i) {
    ScopedChannel member(gsv);
    if (member.open_member(source, list.names[i].data(), OpenMode::kRead, ChannelFlag::kSequential) != kOk) {
      return ReportAbout(gsv, msg::kPackOpenFailed, target);
    }
    const std::int32_t size = QCT_size(gsv, member.get());
    std::int32_t offset = 0;
    // An empty member takes no room and is entered with offset 0.
    if (size > 0) {
      ZUM_TRY(AppendExtent(gsv, target, end, member.get(), size, &offset));
      end = offset + size;
    }
    // Fills the entries by list position, so gaps between the source's members disappear. This
    // changes only the caller's header in memory.
    packed.entry(i).set_extent(list.names[i].data(), size, offset);
  }
  return kOk;
}

/// Puts into `fresh` the header and, when there is a marker, the one block that a reset container has. Returns the
/// bytes used, or a negative status.
std::int32_t BuildResetImage(GlobalState* gsv, ChannelHandle container, const ContainerHeader& old,
                             std::span<std::uint8_t, 2 * kBlockBytes> fresh) {
  // Names keep their index, because `MemberHandle` is made from the index and cached members are
  // looked up by it.
  const ContainerHeader header = ContainerHeader::format(fresh.data(), ContainerLayout::kBlockMaps);
  for (int index = 0; index < old.entry_count(); ++index)
    header.entry(index).set_name(old.entry(index).name());

  const int marker = old.find(kMarkerMember);
  if (marker == ContainerHeader::kNoEntry || old.entry(marker).offset() == 0) return kBlockBytes;
  // A short read is enough; the rest of the block stays zero from the caller's image.
  if (QCT_read(gsv, Uncached(container), old.entry(marker).offset(), kMarkerMemberBytes, &fresh[kBlockBytes]) <= 0) {
    return kFailed;
  }
  header.entry(marker).set_size(kMarkerMemberBytes);
  // The marker's first block is block 1 of the container, which is where the second half of the
  // image will be written.
  StoreU16(header.entry(marker).map_word(0), 1);
  return 2 * kBlockBytes;
}

/// Makes the cache forget the members' blocks and take their sizes from `header`.
void ResetCachedMembers(GlobalState* gsv, ChannelHandle container, const ContainerHeader& header) {
  for (int index = 0; index < header.entry_count(); ++index) {
    CacheFile* member = BCACHE_find_file(gsv->block_cache, MemberHandle(container, index));
    if (member == nullptr) continue;
    DropBlocks(gsv->block_cache, member);
    // Both sizes must change together with the dropped blocks, or the cache would go on using the
    // old length. The marker, if kept, gets 256.
    member->cached_size = member->stored_size = header.entry(index).size();
  }
}

}  // namespace

bool QDIR_is_container(GlobalState* gsv, ChannelHandle handle) {
  std::array<std::uint8_t, kMagicBytes> magic{};
  // A file too short to hold the magic bytes is no container, and neither is one that cannot be
  // read.
  return QCT_read(gsv, handle, 0, kMagicBytes, magic.data()) == kMagicBytes &&
         QDIR_kind(magic) != ContainerLayout::kNone;
}

StatusCode QDIR_pack(GlobalState* gsv, ChannelHandle target, ChannelHandle source) {
  HeaderBytes bytes{};
  const ContainerHeader header = ContainerHeader::format(bytes.data(), ContainerLayout::kExtents);
  if (source != kNoChannel) ZUM_TRY(PackMembers(gsv, target, source, header));
  // The header goes out last, so a pack that fails on a member does not write one. Without a
  // source this single block is the whole container.
  if (QCT_write(gsv, target, 0, kBlockBytes, bytes.data()) == kBlockBytes) return kOk;
  return ReportAbout(gsv, msg::kPackWriteFailed, target);
}

StatusCode QDIR_add(GlobalState* gsv, ChannelHandle container, ChannelHandle source, const char* name) {
  // Taken before anything is appended, as the new member goes to the first block boundary from
  // here on. An empty file has no header and is refused.
  const std::int32_t end = QCT_size(gsv, container);
  ScopedBlock block(gsv, container);
  if (end <= 0 || block.pin(0) != kOk) return ReportAbout(gsv, msg::kPackReadFailed, container);
  const ContainerHeader header(block.data());
  if (header.layout() != ContainerLayout::kExtents) return ReportAbout(gsv, msg::kNotAContainer, container);
  // The name is cut before the search, so "abcd" is stored as "abc" and gives `kMemberExists` if
  // "abc" is there.
  const std::string_view stored_name = std::string_view(name).substr(0, kMaxMemberName);
  if (header.find(stored_name) != ContainerHeader::kNoEntry) return kMemberExists;
  // A free entry is one whose name is empty.
  const int index = header.find("");
  if (index == ContainerHeader::kNoEntry) return ReportAbout(gsv, msg::kContainerHasNoFreeEntry, container);

  const std::int32_t size = QCT_size(gsv, source);
  if (size < 0) return ReportAbout(gsv, msg::kPackReadFailed, container);
  std::int32_t offset = 0;
  // The data comes before the entry. If it fails, the header block has not been changed and the
  // old members are still described correctly.
  ZUM_TRY(AppendExtent(gsv, container, end, source, size, &offset));
  header.entry(index).set_extent(stored_name, size, offset);
  block.mark_changed();
  return block.release() == kOk ? kOk : ReportAbout(gsv, msg::kPackWriteFailed, container);
}

StatusCode QDIR_list(GlobalState* gsv, ChannelHandle container, QdirList** out) {
  *out = nullptr;
  ScopedBlock header(gsv, container);
  if (header.pin(0) != kOk) return ReportAbout(gsv, msg::kContainerUnreadable, container);
  *out = HeapNew<QdirList>(gsv, gsv->root_heap);
  if (*out == nullptr) return ReportError(gsv, msg::kChannelOutOfMemory);
  // A header without a known layout is no error here; the caller tells by `layout` and frees the
  // list with `QDIR_list_free`.
  ListEntries(ContainerHeader(header.data()), *out);
  return kOk;
}

void QDIR_list_free(GlobalState* gsv, QdirList* list) { HeapDelete(gsv, gsv->root_heap, list); }

StatusCode QDIR_reset(GlobalState* gsv, ChannelHandle container) {
  std::array<std::uint8_t, 2 * kBlockBytes> image{};
  std::int32_t length = 0;
  {
    // The pin has to end with this scope, because the control call further down drops the
    // container's blocks.
    ScopedBlock block(gsv, container);
    if (block.pin(0) != kOk) return ReportAbout(gsv, msg::kContainerUnreadable, container);
    const ContainerHeader old(block.data());
    if (old.layout() != ContainerLayout::kBlockMaps) return ReportAbout(gsv, msg::kContainerNotResettable, container);
    length = BuildResetImage(gsv, container, old, image);
  }
  // Up to here the file is unchanged, so a marker that cannot be read leaves the container as it
  // was.
  if (length < 0) return ReportAbout(gsv, msg::kContainerCreateFailed, container);

  ResetCachedMembers(gsv, container, ContainerHeader(image.data()));
  // Each step runs only if the one before succeeded: the old content is emptied and dropped, the
  // image of one or two blocks is written, and the flush brings it to the file.
  if (QCT_control(gsv, container, QCT_CTL_EMPTY | QCT_CTL_DROP | QCT_CTL_DISCARD) != kOk ||
      QCT_write(gsv, container, 0, length, image.data()) != length ||
      QCT_control(gsv, container, QCT_CTL_FLUSH | QCT_CTL_DROP) != kOk) {
    return ReportAbout(gsv, msg::kContainerCreateFailed, container);
  }
  return kOk;
}

}  // namespace zum

// The member driver, "QDIR". A container's header and index blocks go through its own handle, and so through the block
// cache when it has one; the members' data goes past that cache, since each member is cached as a file of its own.

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "core/base/global_state.h"
#include "core/containers/item_pool.h"
#include "storage/channels/block_cache.h"
#include "storage/channels/channel_state.h"
#include "storage/channels/driver.h"
#include "storage/channels/member_map.h"
#include "storage/channels/open_file_cache.h"

namespace zum {
namespace {

using Holes = MemberMap::Holes;
using Run = MemberMap::Run;

CacheFile* FindCacheFile(GlobalState* gsv, ChannelHandle handle) { return BCACHE_find_file(gsv->block_cache, handle); }

StatusCode ReportMissing(GlobalState* gsv, const OpenRequest& request, ChannelHandle container) {
  if (ModeHas(request.mode, OpenMode::kQuiet)) return kFailed;
  return ReportFailure(gsv, msg::kMemberNotFound, request.name, QDEV_handle_name(gsv, container));
}

StatusCode MakeContainer(GlobalState* gsv, ChannelHandle container) {
  std::array<std::uint8_t, kBlockBytes> header{};
  ContainerHeader::format(header.data(), ContainerLayout::kBlockMaps);
  if (QCT_write(gsv, container, 0, kBlockBytes, header.data()) == kBlockBytes) return kOk;
  return ReportError(gsv, msg::kContainerCreateFailed, QDEV_handle_name(gsv, container));
}

/// Finds the member's entry, or makes it when the mode and the layout allow that.
StatusCode FindEntry(GlobalState* gsv, const OpenRequest& request, ChannelHandle container, int* index) {
  const std::string_view name = request.name;
  const bool reading = AccessOf(request.mode) == OpenMode::kRead;
  const std::int32_t size = QCT_size(gsv, container);
  if (size < 0) return kFailed;
  if (name.empty() || name.size() > kMaxMemberName || (size < kBlockBytes && reading)) {
    return ReportMissing(gsv, request, container);
  }
  if (size < kBlockBytes) ZUM_TRY(MakeContainer(gsv, container));

  ScopedBlock block(gsv, container);
  ZUM_TRY(PinContainerHeader(gsv, container, &block));
  const ContainerHeader header(block.data());
  *index = header.find(name);
  if (*index != ContainerHeader::kNoEntry) return kOk;
  if (reading || header.layout() == ContainerLayout::kExtents) return ReportMissing(gsv, request, container);

  *index = header.find("");
  if (*index == ContainerHeader::kNoEntry) return kFailed;
  // Only the name is written. An entry freed by ApplyControl has size 0 but keeps its map, so the
  // new member takes over the old blocks, and WriteMember has to clear any gap it leaves in them.
  header.entry(*index).set_name(name);
  block.mark_changed();
  return block.release();
}

/// Empties the member when it is to be created, and gives its size.
StatusCode PrepareEntry(GlobalState* gsv, ChannelHandle member, bool create, std::int32_t* size) {
  MemberMap map(gsv, member);
  ZUM_TRY(map.open());
  if (create && map.entry().size() != 0) {
    // Such a member could never take its data back.
    if (map.entry().is_contiguous()) {
      return ReportError(gsv, msg::kPackedMemberNotEmptied, map.entry().name(), QDEV_handle_name(gsv, map.container()));
    }
    map.changed_entry().set_size(0);
  }
  *size = map.entry().size();
  return map.close();
}

StatusCode Register(GlobalState* gsv, ChannelHandle member, std::int32_t size, ChannelFlags flags) {
  std::int32_t number = 0;
  void* item = MPOOL_alloc(gsv, gsv->channels->member_files, &number);
  if (item == nullptr) return ReportError(gsv, msg::kChannelOutOfMemory);
  BCACHE_add_file(gsv, new (item) CacheFile{
                           .handle = member, .stored_size = size, .flags = flags, .users = 1, .pool_number = number});
  return kOk;
}

StatusCode Open(GlobalState* gsv, const OpenRequest& request, ChannelHandle* out) {
  const ChannelHandle container = request.option(ChannelOptionKey::kContainer, kNoChannel);
  // A handle has room for one member index, so a member cannot itself serve as a container.
  if (container == kNoChannel || IsMemberChannel(container)) return kFailed;
  int index = 0;
  ZUM_TRY(FindEntry(gsv, request, container, &index));

  // Index 3 in the cached container 0x41000002 gives 0x31030002: the container's cache bit moves
  // from bit 30 to bit 29, and the member's own bit 30 stays clear.
  const ChannelHandle member = MemberHandle(container, index);
  CacheFile* file = FindCacheFile(gsv, member);
  std::int32_t size = 0;
  // A member that already has a cache record is not emptied, even by a creating open, since other
  // opens share that record.
  ZUM_TRY(PrepareEntry(gsv, member, file == nullptr && AccessOf(request.mode) == OpenMode::kCreate, &size));
  if (request.flags.has(ChannelFlag::kCached)) {
    if (file == nullptr) {
      ZUM_TRY(Register(gsv, member, size, request.flags));
    } else {
      ++file->users;
      file->stored_size = size;
    }
  }
  *out = member;
  return kOk;
}

// An uncached open holds nothing. The cache driver counts the users of a cached member.
StatusCode Close(GlobalState* /*gsv*/, ChannelHandle /*member*/) { return kOk; }

// Fills all run.length bytes of the output or fails. A hole never touches the file: its count is
// 0, so the memset covers the whole run.
StatusCode ReadRun(GlobalState* gsv, const MemberMap& map, const Run& run, std::uint8_t* out) {
  const ChannelHandle container = map.container();
  const std::int32_t count =
      run.is_hole() ? 0 : QCT_read(gsv, Uncached(container), run.container_offset, run.length, out);
  if (count < 0) return kFailed;
  if (count == run.length) return kOk;

  // A block that was allocated since the container's last flush may still lie beyond the end of the file.
  const bool all_zero =
      run.is_hole() || (!map.entry().is_contiguous() && run.container_offset + run.length <= QCT_size(gsv, container));
  // The size was asked of the container's own handle, while the data was read past the cache. If
  // 1024 of 2048 bytes arrive from offset 5120, a container size of 7168 covers the run and the
  // other 1024 become zeros; a smaller size makes it an error.
  if (!all_zero) {
    return ReportError(gsv, msg::kBlockReadShort, QDEV_handle_name(gsv, container), run.container_offset, count,
                       run.length);
  }
  std::memset(out + count, 0, run.length - count);
  return kOk;
}

std::int32_t Read(GlobalState* gsv, ChannelHandle member, std::int32_t offset, std::int32_t length, void* buffer) {
  // The driver keeps no position, so kCurrentPosition, being negative, is refused here too.
  if (offset < 0) return ReportBadOffset(gsv, member, offset);
  MemberMap map(gsv, member);
  if (map.open() != kOk) return kFailed;
  // With size 100, offset 80 and length 50 this gives 20; from offset 120 it gives 0.
  length = std::clamp(map.entry().size() - offset, 0, length);
  const StatusCode status = map.for_each_run(offset, length, Holes::kKeep, [&](const Run& run) {
    return ReadRun(gsv, map, run, static_cast<std::uint8_t*>(buffer) + (run.member_offset - offset));
  });
  return status == kOk ? length : kFailed;
}

// The order keeps the entry truthful: limits are checked before any data is written, then the gap
// is cleared, the data written, and the size raised last. A failure on the way returns before the
// stored size is touched.
StatusCode WriteMember(GlobalState* gsv, ChannelHandle member, std::int32_t offset, std::int32_t length,
                       const std::uint8_t* bytes) {
  MemberMap map(gsv, member);
  ZUM_TRY(map.open());
  const std::int64_t end = std::int64_t{offset} + length;
  const std::int32_t size = map.entry().size();
  if (map.entry().is_contiguous() && end > size) {
    return ReportError(gsv, msg::kMemberSizeFixed, map.entry().name(), QDEV_handle_name(gsv, map.container()));
  }
  // The same bound as in is_sound(): a size must stay below 65520 * 1024 = 67092480, or the entry
  // would no longer pass as sound.
  if (!map.entry().is_contiguous() && end >= kMaxContainerBlocks * kBlockBytes) {
    return ReportError(gsv, msg::kMemberRangeTooLarge);
  }

  // A member that was emptied or deleted has left its blocks in the map, with the old bytes in them.
  const ChannelHandle data = Uncached(map.container());
  // With size 1000 and offset 3000, the 2000 bytes from 1000 on are cleared. Holes are left alone
  // because ReadRun gives zeros for them anyway.
  ZUM_TRY(map.for_each_run(size, offset - size, Holes::kKeep, [&](const Run& run) {
    return run.is_hole() ? kOk : WriteZeros(gsv, data, run.container_offset, run.length);
  }));
  ZUM_TRY(map.for_each_run(offset, length, Holes::kFill, [&](const Run& run) {
    const std::uint8_t* piece = bytes + (run.member_offset - offset);
    return QCT_write(gsv, data, run.container_offset, run.length, piece) == run.length ? kOk : kFailed;
  }));
  // A write inside the member leaves its size alone. The sum cannot overflow here, as the checks
  // above hold the end below 67092480.
  if (end > map.entry().size()) map.changed_entry().set_size(offset + length);
  return map.close();
}

std::int32_t Write(GlobalState* gsv, ChannelHandle member, std::int32_t offset, std::int32_t length,
                   const void* buffer) {
  if (offset < 0) return ReportBadOffset(gsv, member, offset);
  // A failure can come after some runs were written, so kFailed does not mean that the member's
  // data is unchanged.
  return WriteMember(gsv, member, offset, length, static_cast<const std::uint8_t*>(buffer)) == kOk ? length : kFailed;
}

std::int32_t Size(GlobalState* gsv, ChannelHandle member) {
  MemberMap map(gsv, member);
  return map.open() == kOk ? map.entry().size() : kFailed;
}

StatusCode SetMode(GlobalState* gsv, ChannelHandle member, OpenMode mode, ChannelFlags flags, FlagChange change) {
  // The flags live in the cache record, so only a registered member can change them. The mode
  // belongs to the container's file and goes to its handle.
  if (!flags.empty()) {
    CacheFile* file = FindCacheFile(gsv, member);
    if (file == nullptr) return kFailed;
    file->change_flags(flags, change);
  }
  return mode == OpenMode::kUnchanged ? kOk : QCT_set_mode(gsv, ContainerOf(member), mode);
}

/// Has the header read anew, unless the cache holds changes of the container, which are newer than the file.
StatusCode RefreshHeader(GlobalState* gsv, ChannelHandle container) {
  ScopedBlock header(gsv, container);
  if (header.pin(0) != kOk) return ReportError(gsv, msg::kContainerUnreadable, QDEV_handle_name(gsv, container));
  const CacheFile* file = FindCacheFile(gsv, Uncached(container));
  // Dropping the block while changes wait would lose entries not yet written, such as a name that
  // FindEntry has just set.
  return header.release(file != nullptr && file->changed_blocks > 0 ? BlockFlags() : BlockFlag::kDrop);
}

StatusCode ApplyControl(GlobalState* gsv, ChannelHandle member, ControlFlags flags) {
  const bool empty = flags.has(QCT_CTL_EMPTY);
  if (!empty && flags.has(QCT_CTL_REFRESH)) return RefreshHeader(gsv, ContainerOf(member));
  // Emptying goes before the other requests, and refreshing before deleting. Any other flag, such
  // as QCT_CTL_FLUSH alone, does nothing here.
  if (!empty && !flags.has(QCT_CTL_DELETE)) return kOk;

  MemberMap map(gsv, member);
  ZUM_TRY(map.open());
  if (map.layout() == ContainerLayout::kExtents) {
    return ReportError(gsv, empty ? msg::kPackedMemberNotEmptied : msg::kPackedMemberNotDeleted, map.entry().name(),
                       QDEV_handle_name(gsv, map.container()));
  }
  map.changed_entry().set_size(0);
  // Clearing the name frees the entry for FindEntry. The size has to be 0 as well, since set_name
  // touches just the four name bytes and the next member would inherit the old size.
  if (!empty) map.changed_entry().set_name("");
  return map.close();
}

}  // namespace

// Plain and direct transfers share their routines, because member data goes past the container's
// cache in both. Slots not named here, such as seek and extend, are null.
constinit const ChannelDriver kMemberDriver = {
    .name = "QDIR",
    .open = Open,
    .close = Close,
    .read = Read,
    .write = Write,
    .read_direct = Read,
    .write_direct = Write,
    .size = Size,
    .set_mode = SetMode,
    .control = ApplyControl,
};

}  // namespace zum

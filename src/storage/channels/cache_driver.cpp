// The driver "Cache", which serves every handle that was opened through the block cache.

#include <algorithm>
#include <cstring>

#include "core/base/global_state.h"
#include "core/containers/item_pool.h"
#include "storage/channels/block_cache.h"
#include "storage/channels/channel_state.h"
#include "storage/channels/driver.h"
#include "storage/channels/open_file_cache.h"

namespace zum {
namespace {

// Transfers from these lengths on go past the cache.
constexpr std::int32_t kLongRead = 4096;
// Even after a head of 1023 bytes, a write this long leaves 9218, so the middle that `WriteLong`
// cuts out is at least nine whole blocks.
constexpr std::int32_t kLongWrite = 10241;

/// Null, after an internal error, when the handle is not registered.
CacheFile* FindFile(GlobalState* gsv, ChannelHandle handle) {
  CacheFile* file = BCACHE_find_file(gsv->block_cache, Uncached(handle));
  if (file == nullptr) MSG_internal_code(gsv, msg::kFileNotInCache);
  return file;
}

// `offset` must be the start of a block. `content` counts only on a miss; a block found in the
// cache is returned as it is.
CacheBlock* FetchBlock(GlobalState* gsv, CacheFile* file, std::int32_t offset, BlockContent content) {
  CacheBlock* block = gsv->block_cache->use(file, offset);
  return block != nullptr ? block : BlockLoad(gsv, file, offset, content);
}

// Moves the bytes straight from the file to the caller's buffer. `Read` has checked that the range
// ends within `stored_size`, so a short count is a failure here and not the end of the file.
std::int32_t ReadPastCache(GlobalState* gsv, CacheFile* file, std::int32_t offset, std::int32_t length, void* buffer) {
  const ScopedDriverCall call(gsv->block_cache);
  const std::int32_t count = QCT_read(gsv, file->handle, offset, length, buffer);
  if (count < 0) return count;
  if (count < length) {
    return ReportFailure(gsv, msg::kBlockReadShort, QDEV_handle_name(gsv, file->handle), offset, count, length);
  }
  file->position = offset + count;
  return count;
}

std::int32_t Read(GlobalState* gsv, ChannelHandle handle, std::int32_t offset, std::int32_t length, void* buffer) {
  CacheFile* file = FindFile(gsv, handle);
  if (file == nullptr) return kFailed;
  if (offset == kCurrentPosition) offset = file->position;
  // With a size of 5000, 1000 bytes at 4500 become 500; at 6000 the length turns negative and the
  // read returns 0.
  length = std::min(length, file->cached_size - offset);
  if (length <= 0) return 0;

  const std::int32_t end = offset + length;
  // The file itself may answer only when it is as new as the cache: a changed block would be
  // missed, and bytes beyond `stored_size` may exist in the cache alone.
  if (length >= kLongRead && file->flags.has(ChannelFlag::kReadOnly) && file->changed_blocks == 0 &&
      end <= file->stored_size) {
    return ReadPastCache(gsv, file, offset, length, buffer);
  }

  auto* out = static_cast<std::uint8_t*>(buffer);
  // 100 bytes at offset 1000 take two rounds: 24 from the block at 0, then 76 from the block at
  // 1024.
  while (offset < end) {
    const std::int32_t within = offset % kBlockBytes;
    const std::int32_t piece = std::min(end - offset, kBlockBytes - within);
    const CacheBlock* block = gsv->block_cache->use(file, offset - within);
    if (block == nullptr) block = BlockLoadRun(gsv, file, offset - within, end);
    if (block == nullptr) return kFailed;
    std::memmove(out, block->data + within, piece);
    out += piece;
    offset += piece;
  }
  file->position = end;
  return length;
}

StatusCode WriteIntoCache(GlobalState* gsv, CacheFile* file, std::int32_t offset, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const std::int32_t within = offset % kBlockBytes;
    const std::int32_t piece = std::min(static_cast<std::int32_t>(bytes.size()), kBlockBytes - within);
    // A piece of 1024 bytes replaces the whole block, so the old bytes matter only for a smaller
    // one.
    CacheBlock* block = FetchBlock(gsv, file, offset - within,
                                   piece == kBlockBytes ? BlockContent::kToBeOverwritten : BlockContent::kRead);
    if (block == nullptr) return kFailed;
    std::memmove(block->data + within, bytes.data(), piece);
    block->set_changed(true);
    bytes = bytes.subspan(piece);
    offset += piece;
    // The size grows with each piece, so that after a later failure it still covers the pieces
    // already copied.
    file->cached_size = std::max(file->cached_size, offset);
  }
  return kOk;
}

/// Writes whole blocks to the file itself, once no copy of them is left in the cache.
StatusCode WritePastCache(GlobalState* gsv, CacheFile* file, std::int32_t offset, std::span<const std::uint8_t> bytes) {
  // Changes are written before the drop, which would lose them.
  ZUM_TRY(WriteChangedBlocks(gsv, file));
  DropBlocks(gsv->block_cache, file);
  // Pinned blocks survive the drop. Writing around one would leave its holder and later reads with
  // old bytes, so the cache takes the write instead.
  const bool has_pinned_blocks = file->blocks != nullptr;
  if (has_pinned_blocks) return WriteIntoCache(gsv, file, offset, bytes);

  const auto length = static_cast<std::int32_t>(bytes.size());
  const ScopedDriverCall call(gsv->block_cache);
  if (QCT_write(gsv, file->handle, offset, length, bytes.data()) != length) return kFailed;
  file->note_stored(offset + length);
  return kOk;
}

// Splits the write at block boundaries. 12000 bytes at offset 1000 give a head of 24, a middle of
// 11 blocks or 11264 bytes, and a tail of 712. The length must not be less than the head's, which
// `kLongWrite` ensures.
StatusCode WriteLong(GlobalState* gsv, CacheFile* file, std::int32_t offset, std::span<const std::uint8_t> bytes) {
  const std::int32_t head = (kBlockBytes - offset % kBlockBytes) % kBlockBytes;
  const std::int32_t middle = (static_cast<std::int32_t>(bytes.size()) - head) / kBlockBytes * kBlockBytes;
  ZUM_TRY(WriteIntoCache(gsv, file, offset, bytes.first(head)));
  // A head is a changed block by now, so this step also writes it to the file before dropping the
  // blocks. The tail comes last and goes into the cache.
  ZUM_TRY(WritePastCache(gsv, file, offset + head, bytes.subspan(head, middle)));
  return WriteIntoCache(gsv, file, offset + head + middle, bytes.subspan(head + middle));
}

std::int32_t Write(GlobalState* gsv, ChannelHandle handle, std::int32_t offset, std::int32_t length,
                   const void* buffer) {
  CacheFile* file = FindFile(gsv, handle);
  if (file == nullptr) return kFailed;
  if (offset == kCurrentPosition) offset = file->position;
  if (!RangeFits(offset, length)) return ReportBadOffset(gsv, handle, offset);

  const std::span bytes(static_cast<const std::uint8_t*>(buffer), static_cast<std::size_t>(length));
  // A file that holds its changes keeps them in the cache until a flush, so its long writes go
  // there too.
  const bool bypass = length >= kLongWrite && !file->flags.has(ChannelFlag::kHoldChanges);
  if ((bypass ? WriteLong(gsv, file, offset, bytes) : WriteIntoCache(gsv, file, offset, bytes)) != kOk) return kFailed;
  file->position = offset + length;
  return length;
}

// The caller gets a pointer into the cache itself, which the pin keeps in place. Each success
// needs one `ReleaseBlock`; a failure leaves `out` alone.
StatusCode GetBlock(GlobalState* gsv, ChannelHandle handle, std::int32_t offset, PinnedBlock* out) {
  CacheFile* file = FindFile(gsv, handle);
  CacheBlock* block = file != nullptr ? FetchBlock(gsv, file, offset, BlockContent::kRead) : nullptr;
  if (block == nullptr) return kFailed;
  ++block->pins;
  *out = {.data = block->data, .token = block};
  return kOk;
}

StatusCode ReleaseBlock(GlobalState* gsv, ChannelHandle handle, std::int32_t end, BlockFlags flags,
                        PinnedBlock pinned) {
  CacheFile* file = FindFile(gsv, handle);
  if (file == nullptr) return kFailed;
  auto* block = static_cast<CacheBlock*>(pinned.token);
  // The token must name a block of this very file that still has a pin, so a release too many is
  // reported.
  if (block == nullptr || block->file != file || block->pins == 0) return ReportBadHandle(gsv, handle);

  --block->pins;
  if (flags.has(BlockFlag::kChanged)) {
    block->set_changed(true);
    // `end` counts from the start of the block: 100 in the block at 2048 makes the file at least
    // 2148 bytes long.
    if (!flags.has(BlockFlag::kDiscard)) file->cached_size = std::max(file->cached_size, block->offset + end);
  }
  if (flags.has(BlockFlag::kHold | BlockFlag::kReleaseHold)) {
    block->flags.set(ChannelFlag::kHoldChanges, flags.has(BlockFlag::kHold));
  }
  if (!flags.has(BlockFlag::kWriteNow | BlockFlag::kDrop | BlockFlag::kDiscard)) return kOk;

  // Another holder still uses the block, so it is neither written nor freed. The caller's pin is
  // gone all the same.
  if (block->pins != 0) return MSG_internal_code(gsv, msg::kCacheBlockPinned);
  // Writing comes before freeing, and a failed write returns here, so the block stays in the
  // cache.
  if (flags.has(BlockFlag::kWriteNow) && block->changed) ZUM_TRY(WriteBlocks(gsv, {&block, 1}));
  if (flags.has(BlockFlag::kDrop | BlockFlag::kDiscard)) BlockFree(gsv->block_cache, block);
  return kOk;
}

std::int32_t Size(GlobalState* gsv, ChannelHandle handle) {
  const CacheFile* file = FindFile(gsv, handle);
  return file != nullptr ? file->cached_size : kFailed;
}

std::int32_t ExtendFile(GlobalState* gsv, ChannelHandle handle, std::int32_t size, ExtendFlags flags) {
  CacheFile* file = FindFile(gsv, handle);
  if (file == nullptr) return kFailed;
  const std::int32_t target = ExtendTarget(file->cached_size, size, flags);
  if (target < 0) {
    ReportError(gsv, msg::kChannelExtendFailed, QDEV_handle_name(gsv, handle), size);
  } else if (flags.has(Extend::kLogicalOnly) || target - file->cached_size < kSmallExtension ||
             file->flags.has(ChannelFlag::kHoldChanges)) {
    file->cached_size = target;
  } else {
    const ScopedDriverCall call(gsv->block_cache);
    // `target` is already a full size, so `kAtLeast` replaces the caller's way of counting, and
    // only `kZeroFill` is passed on.
    const std::int32_t reached = QCT_extend(gsv, file->handle, target, (flags & Extend::kZeroFill) | Extend::kAtLeast);
    file->note_stored(std::min(reached, target));
  }
  return file->cached_size;
}

// The position lives in the file's record, and opens that share a file have equal handles, so a
// seek moves it for all of them. A negative target leaves it alone.
std::int32_t Seek(GlobalState* gsv, ChannelHandle handle, std::int32_t offset, SeekOrigin origin) {
  CacheFile* file = FindFile(gsv, handle);
  if (file == nullptr) return kFailed;
  const std::int32_t target = SeekTarget(file->position, file->cached_size, offset, origin);
  if (target >= 0) file->position = target;
  return target;
}

/// Forgets what the cache knew of a file that has changed behind it.
StatusCode TakeSizeFromFile(GlobalState* gsv, CacheFile* file) {
  DropBlocks(gsv->block_cache, file);
  const std::int32_t size = QCT_size(gsv, file->handle);
  if (size < 0) return kFailed;
  file->cached_size = file->stored_size = size;
  return kOk;
}

StatusCode SetMode(GlobalState* gsv, ChannelHandle handle, OpenMode mode, ChannelFlags flags, FlagChange change) {
  CacheFile* file = FindFile(gsv, handle);
  if (file == nullptr) return kFailed;
  file->change_flags(flags, change);
  ZUM_TRY(QCT_set_mode(gsv, file->handle, mode));
  // `kCreate` empties the file, which outdates blocks and size. `kUnchanged` gives 0xFFFF & 3 = 3,
  // not `kCreate`, so a change of flags alone keeps the blocks.
  return AccessOf(mode) == OpenMode::kCreate ? TakeSizeFromFile(gsv, file) : kOk;
}

// The order matters: flush, release the holds, drop the blocks, then act on the file. A failed
// flush returns before anything is dropped.
StatusCode ApplyControl(GlobalState* gsv, ChannelHandle handle, ControlFlags flags) {
  CacheFile* file = FindFile(gsv, handle);
  if (file == nullptr) return kFailed;
  const ControlFlags for_the_file = flags.without(QCT_CTL_DROP | QCT_CTL_DISCARD | QCT_CTL_FLUSH);
  if (flags.has(QCT_CTL_FLUSH) && FlushCacheFile(gsv, file) != kOk) {
    return ReportError(gsv, msg::kCacheSyncFailed, QDEV_handle_name(gsv, handle), for_the_file.bits());
  }
  if (flags.has(Control::kReleaseHold)) {
    for (CacheBlock* block = file->blocks; block != nullptr; block = block->next_of_file) {
      block->flags.clear(ChannelFlag::kHoldChanges);
    }
  }

  const bool changes_file = flags.has(QCT_CTL_REFRESH | QCT_CTL_EMPTY | QCT_CTL_DELETE);
  if (changes_file || flags.has(QCT_CTL_DROP | QCT_CTL_DISCARD)) DropBlocks(gsv->block_cache, file);
  if (!changes_file) return kOk;
  const StatusCode controlled = QCT_control(gsv, file->handle, for_the_file);
  // The size is read again even when the control failed, since the file may have changed by then.
  return TakeSizeFromFile(gsv, file) == kOk && controlled == kOk ? kOk : kFailed;
}

int UseCount(GlobalState* gsv, ChannelHandle handle) {
  const CacheFile* file = FindFile(gsv, handle);
  return file != nullptr ? file->users : kFailed;
}

// A shared file's record is part of its node, and leaves the cache with that.
StatusCode Close(GlobalState* gsv, ChannelHandle handle) {
  CacheFile* file = FindFile(gsv, handle);
  if (file == nullptr) return kFailed;
  // Only a member's users are counted down here. The record leaves the cache before its pool item
  // is released, while it is still valid.
  if (IsMemberChannel(handle) && --file->users == 0) {
    BCACHE_remove_file(gsv, file);
    MPOOL_release(gsv->channels->member_files, file->pool_number);
  }
  return QCT_close(gsv, Uncached(handle));
}

}  // namespace

// `open` is refused because the driver below opens the file and `QCT_open` then adds the cached
// bit. The vector and request slots are left out, so `OwnOrCompound` uses the compound driver's
// routines for them.
constinit const ChannelDriver kCacheDriver = {
    .name = "Cache",
    .open = QCT_not_supported,
    .close = Close,
    .read = Read,
    .write = Write,
    .read_direct = Read,
    .write_direct = Write,
    .get_block = GetBlock,
    .release_block = ReleaseBlock,
    .size = Size,
    .extend = ExtendFile,
    .seek = Seek,
    .set_mode = SetMode,
    .control = ApplyControl,
    .use_count = UseCount,
};

}  // namespace zum

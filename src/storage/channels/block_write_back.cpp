// How changed blocks reach their files: at a flush, and when the cache needs room.

#include <algorithm>
#include <vector>

#include "core/base/global_state.h"
#include "core/base/scope_guard.h"
#include "storage/channels/block_cache.h"
#include "storage/channels/container.h"
#include "storage/channels/driver.h"
#include "storage/channels/open_file_cache.h"

namespace zum {
namespace {

/// The file's changed blocks that pass `test`, in the order of their offsets.
template <typename Test>
std::vector<CacheBlock*> ChangedBlocks(const CacheFile* file, Test test) {
  std::vector<CacheBlock*> blocks;
  // The count spares a walk over all blocks of an unchanged file.
  if (file->changed_blocks == 0) return blocks;
  blocks.reserve(file->changed_blocks);
  for (CacheBlock* block = file->blocks; block != nullptr; block = block->next_of_file) {
    if (block->changed && test(block)) blocks.push_back(block);
  }
  // A file's list is in no order, but `WriteBlocks` takes the last block for the one that reaches
  // furthest.
  std::sort(blocks.begin(), blocks.end(), [](const auto* a, const auto* b) { return a->offset < b->offset; });
  return blocks;
}

StatusCode WriteVector(GlobalState* gsv, ChannelHandle handle, std::span<const IoVector> vector) {
  const ScopedDriverCall call(gsv->block_cache);
  // One piece goes through the plain write, whose count is checked here. Several pieces, or none,
  // are left to the status of the vectored write.
  if (vector.size() != 1) return QCT_writev(gsv, handle, vector);
  const IoVector& only = vector.front();
  const std::int32_t count = QCT_write(gsv, handle, only.offset, only.length, only.buffer);
  if (count == only.length) return kOk;
  return ReportError(gsv, msg::kBlockWriteShort, QDEV_handle_name(gsv, handle), only.offset, std::max(count, 0),
                     only.length);
}

bool MayEvict(const BlockCache* cache, const CacheBlock* block) {
  // The null file must be tested first: a free block has no file to ask about below.
  if (block->file == nullptr || block->pins != 0 || block->flags.has(ChannelFlag::kResident)) return false;
  if (!block->changed) return true;
  // During a driver call, writing a member back could need the very container blocks being worked
  // on, so only its unchanged blocks may go.
  return !block->flags.has(ChannelFlag::kHoldChanges) && !(cache->nesting > 0 && IsMemberChannel(block->file->handle));
}

/// The block's age in the cache plus twice its age among the blocks of its file; never 0.
std::uint16_t Score(const BlockCache* cache, const CacheBlock* block) {
  // The bits of the priority flags serve as a shift count, so a higher value makes the block age
  // more slowly.
  const int priority = (block->flags & (ChannelFlag::kPriorityLow | ChannelFlag::kPriorityHigh)).bits();
  int age = static_cast<std::uint16_t>((cache->clock - block->last_use) >> priority);
  if (block->changed && block->flags.has(ChannelFlag::kTemporary)) age /= 2;
  int file_age = static_cast<std::uint16_t>(block->file->clock - block->file_last_use);
  if (block->flags.has(ChannelFlag::kSequential)) file_age *= 4;
  // A block 40 ticks old in the cache and 3 in its file scores 40 + 6 = 46, made 47 by the last
  // bit. With the sequential flag it is 40 + 24 = 64, made 65. The bit keeps the score from 0,
  // which stands for a block not to be evicted.
  return static_cast<std::uint16_t>((age + 2 * file_age) | 1);
}

/// Makes candidates of the blocks whose score is within a quarter of the highest.
void ChooseCandidates(BlockCache* cache) {
  std::uint16_t highest = 0;
  for (CacheBlock& block : cache->blocks) {
    block.score = MayEvict(cache, &block) ? Score(cache, &block) : 0;
    highest = std::max(highest, block.score);
  }
  // A highest score of 100 admits blocks from 75 up. If nothing may be evicted, the highest is 0
  // and the least 1, so no block is chosen.
  const int least = std::max(highest - highest / 4, 1);
  for (std::size_t i = cache->blocks.size(); i-- > 0 && cache->candidate_count < cache->candidates.size();) {
    if (cache->blocks[i].score >= least) cache->candidates[cache->candidate_count++] = &cache->blocks[i];
  }
}

/// Writes and frees the file's changed blocks, except the last one, to which more is likely to be appended.
StatusCode EvictChanges(GlobalState* gsv, const CacheFile* file) {
  BlockCache* cache = gsv->block_cache;
  std::vector<CacheBlock*> blocks = ChangedBlocks(file, [&](const auto* block) { return MayEvict(cache, block); });
  // With a single changed block nothing is written here; `Evict` then writes it alone if it is
  // still the one wanted.
  if (blocks.size() <= 1) return kOk;
  blocks.pop_back();
  ZUM_TRY(WriteBlocks(gsv, blocks));
  for (CacheBlock* block : blocks)
    BlockFree(cache, block);
  return kOk;
}

/// The same for all members of a container, whose header and index blocks are then at hand.
StatusCode EvictContainerChanges(GlobalState* gsv, ChannelHandle container) {
  for (int index = 0; index < kMaxContainerMembers; ++index) {
    const CacheFile* member = BCACHE_find_file(gsv->block_cache, MemberHandle(container, index));
    if (member != nullptr) ZUM_TRY(EvictChanges(gsv, member));
  }
  return kOk;
}

StatusCode Evict(GlobalState* gsv, CacheBlock* block) {
  BlockCache* cache = gsv->block_cache;
  // Candidates outlast the call that chose them, so one may since have been used, pinned or freed.
  // Use and freeing set the score to 0, and `MayEvict` sees the pins.
  const auto still_wanted = [&] { return block->score != 0 && MayEvict(cache, block); };
  if (still_wanted() && block->changed) {
    const ChannelHandle handle = block->file->handle;
    ZUM_TRY(IsMemberChannel(handle) ? EvictContainerChanges(gsv, ContainerOf(handle)) : EvictChanges(gsv, block->file));
  }
  // Asked again because the writing above may have freed this block along with its neighbours, or
  // used it. Returning without a freed block is fine, as `MakeRoom` counts again.
  if (!still_wanted()) return kOk;
  if (block->changed) ZUM_TRY(WriteBlocks(gsv, {&block, 1}));
  BlockFree(cache, block);
  return kOk;
}

}  // namespace

StatusCode WriteBlocks(GlobalState* gsv, std::span<CacheBlock* const> blocks) {
  if (blocks.empty()) return kOk;
  CacheFile* file = blocks.front()->file;
  std::vector<IoVector> vector;
  vector.reserve(blocks.size());
  for (const CacheBlock* block : blocks) {
    // Bytes past the file's cached size are not written: if the file ends 300 bytes into the
    // block, the length is 300. A block wholly past the end adds nothing, but still becomes
    // unchanged below.
    const std::int32_t length = std::min(file->cached_size - block->offset, kBlockBytes);
    if (length > 0) vector.push_back({.offset = block->offset, .length = length, .buffer = block->data});
  }

  // Writing a member can load container blocks through this cache and so make room; the pins keep
  // these blocks and their buffers in place meanwhile.
  for (CacheBlock* block : blocks)
    ++block->pins;
  const ScopeGuard unpin([&] {
    for (CacheBlock* block : blocks)
      --block->pins;
  });
  if (const StatusCode status = WriteVector(gsv, file->handle, vector); status != kOk) {
    // Were they to stay the oldest, every eviction would pick them again and fail, for other files' sake too.
    for (const CacheBlock* block = file->blocks; block != nullptr; block = block->next_of_file) {
      if (block->changed) gsv->block_cache->use(file, block->offset);
    }
    return status;
  }

  // Only after success, so that a failed write leaves the changes to be tried again.
  for (CacheBlock* block : blocks)
    block->set_changed(false);
  if (!vector.empty()) file->note_stored(vector.back().offset + vector.back().length);
  return kOk;
}

StatusCode WriteChangedBlocks(GlobalState* gsv, CacheFile* file) {
  // Takes pinned blocks and those with held changes too, which eviction would pass over.
  return WriteBlocks(gsv, ChangedBlocks(file, [](const CacheBlock*) { return true; }));
}

StatusCode FlushCacheFile(GlobalState* gsv, CacheFile* file) {
  ZUM_TRY(WriteChangedBlocks(gsv, file));
  const std::int32_t size = file->cached_size;
  // Writing the blocks may not reach the cached size, as an extension need not have left a changed
  // block at the end.
  if (file->stored_size >= size) return kOk;

  ExtendFlags flags = Extend::kAtLeast;
  // Going from 1000 stored bytes to 3000 adds 2000, within the limit of 4096, so zeros are asked
  // for; going to 10000 does not ask for them.
  flags.set(Extend::kZeroFill, size - file->stored_size <= kSmallExtension);
  const ScopedDriverCall call(gsv->block_cache);
  if (QCT_extend(gsv, file->handle, size, flags) < size) return kFailed;
  file->note_stored(size);
  return kOk;
}

StatusCode MakeRoom(GlobalState* gsv, std::int32_t wanted) {
  BlockCache* cache = gsv->block_cache;
  while (cache->free_count < wanted) {
    // Scoring walks the whole cache, so the list is used up before a new one is made.
    if (cache->candidate_count == 0) ChooseCandidates(cache);
    if (cache->candidate_count == 0) {
      return ReportError(gsv, cache->nesting > 0 ? msg::kCacheFullWhileWriting : msg::kCacheFull);
    }
    // The candidate is taken off the list before the call, because evicting can come back here and
    // draw from the same list.
    ZUM_TRY(Evict(gsv, cache->candidates[--cache->candidate_count]));
  }
  return kOk;
}

}  // namespace zum

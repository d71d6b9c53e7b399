/*
 * Sets up and tears down the block cache and moves blocks between the free list and the files that
 * they belong to. A loaded block leaves the free list, is filled, and is then linked into both a
 * hash bucket and its file's list; freeing it undoes both links. When too few blocks are free,
 * loading first asks for room, which can write changed blocks and call back into this cache. So
 * after making room, a caller must look again for what it was about to load.
 */
#include "storage/channels/block_cache.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>

#include "core/base/global_state.h"
#include "core/runtime/heap.h"
#include "storage/channels/channel_state.h"
#include "storage/channels/driver.h"
#include "storage/channels/open_file_cache.h"

namespace zum {
namespace {

constexpr std::int32_t kDefaultBlocks = 1024;
// Bounds only what is asked for: a request for 10 becomes 32, yet a shortage of memory can still
// bring the count down to 16.
constexpr std::int32_t kMinRequestedBlocks = 32;
constexpr std::size_t kMinBlocks = 16;
/// The block itself, and room for the header and the index blocks that lead to it.
constexpr std::int32_t kRoomForMemberBlock = 5;
/// The most blocks that one read brings in.
constexpr std::int32_t kMostRunBlocks = 8;

// A failed allocation gives an empty span, which is how `AllocateArrays` notices it.
template <typename T>
std::span<T> NewSpan(GlobalState* gsv, std::size_t count) {
  T* items = HeapNewArray<T>(gsv, gsv->root_heap, count);
  return {items, items != nullptr ? count : 0};
}

void FreeArrays(GlobalState* gsv, const BlockCache* cache) {
  for (const void* array : std::initializer_list<const void*>{cache->pages, cache->blocks.data(),
                                                              cache->block_buckets.data(), cache->candidates.data()}) {
    if (array != nullptr) HEAP_free_huge(gsv, gsv->root_heap, array);
  }
}

bool AllocateArrays(GlobalState* gsv, BlockCache* cache, std::size_t count) {
  // The pages are left unfilled: a block is always read or wholly overwritten before it is used, and leaving
  // them alone spares a session's start touching a megabyte that a short session never needs.
  cache->pages =
      HeapNewArray<std::uint8_t>(gsv, gsv->root_heap, count * kBlockBytes, HeapColor::kNone, MemoryFill::kNone);
  if (cache->pages == nullptr) return false;
  cache->blocks = NewSpan<CacheBlock>(gsv, count);
  // The lookup masks with the size less one, so the size must be a power of two: 1000 blocks get
  // 4096 buckets.
  cache->block_buckets = NewSpan<CacheBlock*>(gsv, std::bit_ceil(count) * 4);
  cache->candidates = NewSpan<CacheBlock*>(gsv, count / 4);
  if (!cache->blocks.empty() && !cache->block_buckets.empty() && !cache->candidates.empty()) return true;
  FreeArrays(gsv, cache);
  return false;
}

// Resets every field but `data`, which ties the block to its page for good. The null file and the
// zero score also keep eviction away from a free block.
void PushFree(BlockCache* cache, CacheBlock* block) {
  *block = {.next = cache->free_list, .data = block->data};
  cache->free_list = block;
  ++cache->free_count;
}

// The block must already be off the free list, since `next` changes from the free list's link to
// the bucket's. `previous_of_file` is still null from `PushFree`, as befits the new head of the
// file's list.
void Attach(BlockCache* cache, CacheBlock* block, CacheFile* file, std::int32_t offset) {
  block->file = file;
  block->offset = offset;
  block->flags = file->flags;
  block->last_use = ++cache->clock;
  block->file_last_use = ++file->clock;
  block->next = std::exchange(cache->block_bucket(file, offset), block);
  block->next_of_file = std::exchange(file->blocks, block);
  if (block->next_of_file != nullptr) block->next_of_file->previous_of_file = block;
}

StatusCode ReadBlock(GlobalState* gsv, const CacheFile* file, std::int32_t offset, std::uint8_t* data) {
  // With 100 stored bytes left after `offset`, 100 are read and the rest of the block is zeroed.
  // At or past the stored end, `wanted` is 0 and the whole block is zeros, which is what an
  // extension not yet written must read as.
  const std::int32_t wanted = std::clamp(file->stored_size - offset, 0, kBlockBytes);
  std::memset(data + wanted, 0, kBlockBytes - wanted);
  const ScopedDriverCall call(gsv->block_cache);
  const std::int32_t count = QCT_read(gsv, file->handle, offset, wanted, data);
  if (count == wanted) return kOk;
  return ReportError(gsv, msg::kBlockReadShort, QDEV_handle_name(gsv, file->handle), offset, std::max(count, 0),
                     wanted);
}

}  // namespace

void CacheFile::change_flags(ChannelFlags changed, FlagChange change) {
  flags.set(changed, change == FlagChange::kSet);
  if (changed.empty()) return;
  // Each block has its own copy of the flags, and eviction looks at that copy, so both must change
  // together.
  for (CacheBlock* block = blocks; block != nullptr; block = block->next_of_file) {
    block->flags.set(changed, change == FlagChange::kSet);
  }
}

StatusCode BCACHE_init(GlobalState* gsv, std::int32_t block_count) {
  BCACHE_term(gsv);
  auto* cache = HeapNew<BlockCache>(gsv, gsv->root_heap);
  if (cache == nullptr) return kFailed;

  std::size_t count = block_count == 0 ? kDefaultBlocks : std::max(block_count, kMinRequestedBlocks);
  // Halves the count until all arrays fit: from 100 it tries 50, 25 and then 16, where a failure
  // is final.
  while (!AllocateArrays(gsv, cache, count)) {
    if (count == kMinBlocks) {
      HeapDelete(gsv, gsv->root_heap, cache);
      return kFailed;
    }
    count = std::max(count / 2, kMinBlocks);
  }
  // Pushing the last block first leaves block 0 at the head, so the pages are taken into use from
  // the lowest up.
  for (std::size_t i = count; i-- > 0;) {
    cache->blocks[i].data = cache->pages + i * kBlockBytes;
    PushFree(cache, &cache->blocks[i]);
  }
  gsv->block_cache = cache;
  return kOk;
}

StatusCode BCACHE_term(GlobalState* gsv) {
  BlockCache* cache = gsv->block_cache;
  if (cache == nullptr) return kOk;

  StatusCode status = kOk;
  // Members go first, because writing them changes their containers.
  for (const bool members : {true, false}) {
    for (CacheFile* bucket : cache->file_buckets) {
      while (bucket != nullptr) {
        // The next file is fetched before this one is unlinked from the bucket.
        CacheFile* file = std::exchange(bucket, bucket->next_in_bucket);
        if (IsMemberChannel(file->handle) != members) continue;
        // A failed flush does not stop the loop: the file is still removed, its unwritten changes
        // are lost, and the failure is returned at the end.
        if (FlushCacheFile(gsv, file) != kOk) status = kFailed;
        BCACHE_remove_file(gsv, file);
      }
    }
  }
  FreeArrays(gsv, cache);
  HeapDelete(gsv, gsv->root_heap, std::exchange(gsv->block_cache, nullptr));
  return status;
}

void BCACHE_add_file(GlobalState* gsv, CacheFile* file) {
  file->cached_size = file->stored_size;
  file->registered = true;
  file->next_in_bucket = std::exchange(gsv->block_cache->file_bucket(file->handle), file);
}

void BCACHE_remove_file(GlobalState* gsv, CacheFile* file) {
  if (!file->registered) {
    MSG_internal_code(gsv, msg::kFileNotInCache);
    return;
  }
  BlockCache* cache = gsv->block_cache;
  // Each call unlinks the head of the list, so the loop ends. No block may outlive this, as it
  // would still point to the file.
  while (file->blocks != nullptr)
    BlockFree(cache, file->blocks);
  CacheFile** link = &cache->file_bucket(file->handle);
  while (*link != file)
    link = &(*link)->next_in_bucket;
  *link = file->next_in_bucket;
  file->registered = false;
}

CacheBlock* BlockLoad(GlobalState* gsv, CacheFile* file, std::int32_t offset, BlockContent content) {
  BlockCache* cache = gsv->block_cache;
  // The handle must be of the uncached kind, and the block must not be in the cache yet. A member
  // needs 5 free blocks although it takes one, because reading it can load blocks of its
  // container.
  const std::int32_t room = IsMemberChannel(file->handle) ? kRoomForMemberBlock : 1;
  if (cache->free_count < room) {
    if (MakeRoom(gsv, room) != kOk) return nullptr;
    // Writing a member back may have brought in this very block of its container.
    if (CacheBlock* loaded = cache->use(file, offset)) return loaded;
  }

  CacheBlock* block = std::exchange(cache->free_list, cache->free_list->next);
  --cache->free_count;
  ++gsv->channels->block_loads;
  // Until `Attach`, the block is in neither the free list nor a bucket and has no file. Loads
  // nested in the read can therefore neither take nor evict it, and a failed read just puts it
  // back.
  if (content == BlockContent::kRead && ReadBlock(gsv, file, offset, block->data) != kOk) {
    PushFree(cache, block);
    return nullptr;
  }
  Attach(cache, block, file, offset);
  return block;
}

CacheBlock* BlockLoadRun(GlobalState* gsv, CacheFile* file, std::int32_t offset, std::int32_t end) {
  BlockCache* cache = gsv->block_cache;
  std::int32_t count = 1;
  // Only the file's own blocks could differ from its bytes on the disk, and a file opened for reading has none.
  if (file->flags.has(ChannelFlag::kReadOnly) && file->changed_blocks == 0) {
    // The run stops at `end`, at 8 blocks, or before the first block already cached, which is thus
    // never loaded twice.
    while (count < kMostRunBlocks && offset + count * kBlockBytes < end &&
           !cache->holds(file, offset + count * kBlockBytes)) {
      ++count;
    }
  }
  if (count == 1) return BlockLoad(gsv, file, offset, BlockContent::kRead);

  // The run is read into a buffer of its own, since cache blocks taken from the free list need not
  // be neighbours in memory.
  std::array<std::uint8_t, kMostRunBlocks * kBlockBytes> bytes;
  const std::int32_t wanted = std::clamp(file->stored_size - offset, 0, count * kBlockBytes);
  std::memset(bytes.data() + wanted, 0, count * kBlockBytes - wanted);
  std::int32_t read = 0;
  {
    const ScopedDriverCall call(cache);
    read = QCT_read(gsv, file->handle, offset, wanted, bytes.data());
  }
  if (read < 0) {
    ReportError(gsv, msg::kBlockReadShort, QDEV_handle_name(gsv, file->handle), offset, 0,
                std::min(wanted, kBlockBytes));
    return nullptr;
  }
  // The file has shrunk: the first block alone tells how far it still reaches.
  if (read != wanted) return BlockLoad(gsv, file, offset, BlockContent::kRead);

  // The last first: making room for a later block could otherwise evict the first, which the caller is given.
  CacheBlock* block = nullptr;
  for (std::int32_t i = count; i-- > 0;) {
    block = BlockLoad(gsv, file, offset + i * kBlockBytes, BlockContent::kToBeOverwritten);
    // Blocks loaded before the failure may stay, because each was filled right after its load.
    if (block == nullptr) return nullptr;
    std::memcpy(block->data, bytes.data() + i * kBlockBytes, kBlockBytes);
  }
  return block;
}

void BlockFree(BlockCache* cache, CacheBlock* block) {
  // Must come while `file` is still set, for it corrects the file's count of changed blocks.
  block->set_changed(false);
  // The block must be in its bucket: the search has no check for the end of the chain.
  CacheBlock** link = &cache->block_bucket(block->file, block->offset);
  while (*link != block)
    link = &(*link)->next;
  *link = block->next;

  CacheBlock* previous = block->previous_of_file;
  (previous != nullptr ? previous->next_of_file : block->file->blocks) = block->next_of_file;
  if (block->next_of_file != nullptr) block->next_of_file->previous_of_file = previous;
  PushFree(cache, block);
}

void DropBlocks(BlockCache* cache, CacheFile* file) {
  for (CacheBlock* next = file->blocks; next != nullptr;) {
    // The successor is read first, because freeing the block clears its links.
    CacheBlock* block = std::exchange(next, next->next_of_file);
    if (block->pins == 0) BlockFree(cache, block);
  }
}

}  // namespace zum

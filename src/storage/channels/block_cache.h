// The block cache keeps blocks of all cached files in memory and writes their changes back late and in order.
//
// Writing back or reading a member's block needs the container's header and index blocks, which come through this same
// cache. Two rules keep that from going round in circles: a member's block is loaded only when it leaves room for
// those, and while the cache is calling a file's driver it evicts no changed block of a member.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "core/base/status.h"
#include "storage/channels/channel_types.h"

namespace zum {

struct CacheBlock;
struct GlobalState;

struct CacheFile {
  CacheFile* next_in_bucket = nullptr;
  ChannelHandle handle = kNoChannel;  ///< Past the cache.
  std::int32_t cached_size = 0;       ///< Including the changes that are not written yet.
  std::int32_t stored_size = 0;
  std::int32_t position = 0;
  ChannelFlags flags;
  std::uint16_t clock = 0;
  std::int32_t users = 0;
  std::int32_t pool_number = 0;  ///< Of a member's record.
  bool registered = false;
  CacheBlock* blocks = nullptr;  ///< In no order.
  std::int32_t changed_blocks = 0;

  /// Takes note that the file behind the cache reaches to `end`.
  void note_stored(std::int32_t end) {
    stored_size = std::max(stored_size, end);
    cached_size = std::max(cached_size, end);
  }
  /// Changes the flags of the file and of the blocks that it has in the cache.
  void change_flags(ChannelFlags changed, FlagChange change);
};

struct CacheBlock {
  CacheBlock* next = nullptr;  ///< In the hash bucket or in the free list.
  CacheFile* file = nullptr;   ///< Null while the block is free.
  std::uint8_t* data = nullptr;
  std::int32_t offset = 0;
  std::uint32_t last_use = 0;
  std::uint16_t file_last_use = 0;
  std::uint16_t score = 0;  ///< How gladly it is evicted; 0 once it has been used again.
  std::uint16_t pins = 0;
  ChannelFlags flags;
  bool changed = false;
  CacheBlock* previous_of_file = nullptr;
  CacheBlock* next_of_file = nullptr;

  void set_changed(bool now) {
    file->changed_blocks += static_cast<int>(now) - static_cast<int>(changed);
    changed = now;
  }
};

struct BlockCache {
  std::array<CacheFile*, 256> file_buckets{};
  std::span<CacheBlock> blocks;
  std::uint8_t* pages = nullptr;
  CacheBlock* free_list = nullptr;
  std::int32_t free_count = 0;
  std::span<CacheBlock*> block_buckets;  ///< A power of two of them.
  std::uint32_t clock = 0;
  std::span<CacheBlock*> candidates;
  std::size_t candidate_count = 0;
  int nesting = 0;  ///< The calls into a file's driver that are under way.

  CacheFile*& file_bucket(ChannelHandle handle) { return file_buckets[(handle ^ handle >> 12) & 0xFF]; }

  // Consecutive blocks of a file lie in consecutive buckets.
  CacheBlock*& block_bucket(const CacheFile* file, std::int32_t offset) {
    constexpr std::uint64_t kGoldenRatio = 0x9E3779B97F4A7C15;
    const std::size_t start = file->handle * kGoldenRatio >> 40;
    return block_buckets[(start + static_cast<std::uint32_t>(offset) / kBlockBytes) & (block_buckets.size() - 1)];
  }

  /// Whether the block is in the cache. Asking does not count as a use.
  bool holds(const CacheFile* file, std::int32_t offset) {
    CacheBlock* block = block_bucket(file, offset);
    while (block != nullptr && (block->offset != offset || block->file != file))
      block = block->next;
    return block != nullptr;
  }

  /// The block, noted as used; null when it is not in the cache.
  CacheBlock* use(CacheFile* file, std::int32_t offset) {
    CacheBlock* block = block_bucket(file, offset);
    while (block != nullptr && (block->offset != offset || block->file != file))
      block = block->next;
    if (block == nullptr) return nullptr;

    // Going to and fro between a few blocks does not age all the others.
    constexpr std::uint32_t kRecentTicks = 4;
    if (clock - block->last_use > kRecentTicks) block->last_use = ++clock;
    if (static_cast<std::uint16_t>(file->clock - block->file_last_use) > 1) block->file_last_use = ++file->clock;
    block->score = 0;
    return block;
  }
};

/// Marks a call from the cache into a file's driver.
class [[nodiscard]] ScopedDriverCall {
 public:
  explicit ScopedDriverCall(BlockCache* cache) : cache_(cache) { ++cache_->nesting; }
  ~ScopedDriverCall() { --cache_->nesting; }
  ScopedDriverCall(const ScopedDriverCall&) = delete;
  ScopedDriverCall& operator=(const ScopedDriverCall&) = delete;

 private:
  BlockCache* cache_;
};

/// A count of 0 means 1024, and the least is 32. When memory is short the cache makes do with as few as 16 blocks.
[[nodiscard]] StatusCode BCACHE_init(GlobalState* gsv, std::int32_t block_count);
/// Writes every change and frees the cache.
StatusCode BCACHE_term(GlobalState* gsv);

/// Registers a file whose handle, flags and stored size are set.
void BCACHE_add_file(GlobalState* gsv, CacheFile* file);
/// Takes the file out of the cache. Its blocks go unwritten.
void BCACHE_remove_file(GlobalState* gsv, CacheFile* file);

/// The registered file of an uncached handle, or null.
inline CacheFile* BCACHE_find_file(BlockCache* cache, ChannelHandle handle) {
  CacheFile* file = cache->file_bucket(handle);
  while (file != nullptr && file->handle != handle)
    file = file->next_in_bucket;
  return file;
}

enum class BlockContent { kRead, kToBeOverwritten };

/// Brings in a block that is not in the cache. Null after a reported failure.
CacheBlock* BlockLoad(GlobalState* gsv, CacheFile* file, std::int32_t offset, BlockContent content);
/// `BlockLoad` for reading, which also brings in, in the same read, the blocks that follow up to `end` while they are
/// not in the cache.
CacheBlock* BlockLoadRun(GlobalState* gsv, CacheFile* file, std::int32_t offset, std::int32_t end);
/// Frees a block, changed or not.
void BlockFree(BlockCache* cache, CacheBlock* block);
/// Frees every block of the file that is not pinned, changed or not.
void DropBlocks(BlockCache* cache, CacheFile* file);

/// Writes changed blocks of one file, given in the order of their offsets. After a failure they are still changed.
[[nodiscard]] StatusCode WriteBlocks(GlobalState* gsv, std::span<CacheBlock* const> blocks);
/// Writes all the file's changed blocks.
[[nodiscard]] StatusCode WriteChangedBlocks(GlobalState* gsv, CacheFile* file);
/// Writes all the file's changed blocks and brings it to its cached size.
[[nodiscard]] StatusCode FlushCacheFile(GlobalState* gsv, CacheFile* file);

/// Evicts blocks until `wanted` are free.
[[nodiscard]] StatusCode MakeRoom(GlobalState* gsv, std::int32_t wanted);

/// An extension by less than this changes only the cached size; a flush then writes the zeros out.
inline constexpr std::int32_t kSmallExtension = 4096;

}  // namespace zum

// The records of the open-file cache, and what its driver, "QDEV", needs of them.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "core/base/function_ref.h"
#include "core/base/status.h"
#include "storage/channels/block_cache.h"
#include "storage/channels/channel_types.h"

namespace zum {

struct ItemPool;

/// One shared file, from its first open to its last close.
struct QdevNode {
  CacheFile file;  ///< Its stored size, flags and users are the node's, whether it is cached or not.
  char* name = nullptr;
  ChannelHandle physical = kNoChannel;
  std::int32_t position = 0;  ///< Of uncached transfers.
  QdevNode* newer = nullptr;  ///< In the open list.
  QdevNode* older = nullptr;
  QdevNode* next_in_bucket = nullptr;
  OpenMode mode = OpenMode::kRead;  ///< For the next physical open.
  std::uint16_t last_use = 0;
  std::uint16_t closing_score = 0;  ///< Set when the node becomes a candidate, cleared by every access.
  std::uint16_t name_hash = 0;
  ChannelClass physical_class = ChannelClass::kDirect;
  bool pinned = false;    ///< The physical file cannot be closed; it is outside the open list and its count.
  bool detached = false;  ///< The name no longer leads to this file. Such a node is pinned for good.
  bool written = false;   ///< Since the last sync.
};

struct QdevTable {
  static constexpr std::size_t kNameBuckets = 256;
  static constexpr std::size_t kDetachedBucket = kNameBuckets;

  ItemPool* nodes = nullptr;  ///< An item's number is that of its handle.
  int candidate_count = 0;
  std::array<QdevNode*, 10> candidates{};
  std::int32_t maximum = 0;
  bool maximum_is_fixed = false;
  std::int32_t open_count = 0;
  std::uint16_t clock = 0;
  QdevNode* newest_open = nullptr;
  std::array<QdevNode*, kNameBuckets + 1> buckets{};
  std::array<char, 160> name_buffer{};
};

/// Both give null when there is no such node.
QdevNode* NodeByName(const QdevTable* table, std::string_view name);
QdevNode* NodeByHandle(const QdevTable* table, ChannelHandle handle);
/// `visit` may free the node that it is given.
void ForEachNode(const QdevTable* table, FunctionRef<void(QdevNode*)> visit);

/// A node with one user and no physical file yet; null after a reported failure.
QdevNode* NodeNew(GlobalState* gsv, std::string_view name);
/// Syncs what was written and closes the physical file. The node is gone even when that fails.
StatusCode NodeFree(GlobalState* gsv, QdevNode* node);

/// Readies the node for an access, opening its physical file when that is closed.
[[nodiscard]] StatusCode NodeOpenPhysical(GlobalState* gsv, QdevNode* node);
/// Leaves the file of a pinned node open.
StatusCode NodeClosePhysical(GlobalState* gsv, QdevNode* node);
[[nodiscard]] StatusCode NodeSync(GlobalState* gsv, QdevNode* node);

}  // namespace zum

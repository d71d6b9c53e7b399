// The nodes of a `Btree`: a sequence of fixed-size entries addressed by position, which knows nothing of their order.
// Private to the tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "core/base/function_ref.h"
#include "core/base/status.h"
#include "core/btree/btree.h"

namespace zum {

struct BtreeChild {
  BtreeNode* node;
  std::uint32_t size;  ///< The entries in its subtree.
};

/// Its items follow it in the same block: entries in a leaf, else `BtreeChild` records. No node of a tree is empty.
struct BtreeNode {
  BtreeNode* next = nullptr;  ///< Leaves are chained in order.
  BtreeNode* previous = nullptr;
  std::uint16_t count = 0;
  std::uint8_t item_size = 0;
  bool is_leaf = false;

  std::uint8_t* item(std::size_t index) { return reinterpret_cast<std::uint8_t*>(this + 1) + index * item_size; }
  const std::uint8_t* item(std::size_t index) const { return const_cast<BtreeNode*>(this)->item(index); }
  std::span<BtreeChild> children() { return {reinterpret_cast<BtreeChild*>(this + 1), count}; }
  std::span<const BtreeChild> children() const { return const_cast<BtreeNode*>(this)->children(); }
};

inline std::uint32_t BtreeEntryId(const std::uint8_t* entry) {
  std::uint32_t id;
  std::memcpy(&id, entry, sizeof id);
  return id;
}

struct BtreeNodes {
  BtreeNode* root = nullptr;
  std::uint32_t count = 0;
  std::uint16_t levels = 0;
  std::uint8_t entry_size = 0;
};

/// The place before the entry at `position`, or the end of the last leaf for the count.
BtreeCursor NodesLocate(const BtreeNodes& nodes, std::uint32_t position);

/// Puts each of the entries before the one that is now at its position. The positions do not decrease. When memory
/// runs out, a first part of the entries has gone in and the nodes are sound.
[[nodiscard]] StatusCode NodesInsert(GlobalState* gsv, BtreeNodes* nodes, const std::uint8_t* entries,
                                     std::span<const std::uint32_t> positions);
/// Removes those entries at the positions [begin, end) whose ids `doomed` accepts. Takes nothing from the heaps.
void NodesRemove(GlobalState* gsv, BtreeNodes* nodes, std::uint32_t begin, std::uint32_t end,
                 FunctionRef<bool(std::uint32_t id)> doomed);

/// `out` is empty before, and may hold a part to be freed after a failure.
[[nodiscard]] StatusCode NodesCopy(GlobalState* gsv, const BtreeNodes& nodes, BtreeNodes* out);
void NodesFree(GlobalState* gsv, BtreeNodes* nodes);
void NodesPrint(GlobalState* gsv, const BtreeNodes& nodes);

}  // namespace zum

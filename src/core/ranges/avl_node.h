// The shape of an `AvlTree`: its nodes, and linking and unlinking them in balance. Private to the tree.
#pragma once

#include <array>
#include <cstdint>

#include "core/ranges/avl_tree.h"

namespace zum {

enum AvlSide : std::uint8_t { kLeftSide = 0, kRightSide = 1 };

/// The payload follows `span` in the same heap block.
struct AvlNode {
  std::array<AvlNode*, 2> child{};
  AvlNode* parent = nullptr;
  std::int16_t balance = 0;  ///< The height of the right subtree minus that of the left.
  AvlSide side = kLeftSide;  ///< Under the parent; left for the root.
  alignas(void*) AvlSpan span;
};

struct AvlTree {
  AvlNode* root = nullptr;
  AvlNode* cursor = nullptr;
  AvlSettings settings;
};

/// The last node of a subtree towards one side.
inline AvlNode* AvlOutermost(AvlNode* node, AvlSide side) {
  while (node->child[side] != nullptr) {
    node = node->child[side];
  }
  return node;
}

/// The next node in key order, or null.
inline AvlNode* AvlSuccessor(AvlNode* node) {
  if (node->child[kRightSide] != nullptr) return AvlOutermost(node->child[kRightSide], kLeftSide);
  while (node->side == kRightSide) {
    node = node->parent;
  }
  return node->parent;
}

/// Hangs a new node in a free place, which is the root when `parent` is null.
void AvlLink(AvlTree* tree, AvlNode* parent, AvlSide side, AvlNode* node);
void AvlUnlink(AvlTree* tree, AvlNode* node);
/// Puts a node that is in no tree in the place of `old`.
void AvlReplace(AvlTree* tree, AvlNode* old, AvlNode* node);

/// Under `Debug::kCheckTrees`, reports every node whose balance or links are wrong.
void AvlCheck(GlobalState* gsv, const AvlTree* tree, const char* label);

}  // namespace zum

/*
 * Keeps an AVL tree in balance while nodes are linked, unlinked and replaced, and can check and
 * print its structure. AvlLink and AvlUnlink change one place and then climb through the parent
 * links, calling Tilt at each step until a subtree keeps its former height. Nodes are relinked and
 * not copied, so a pointer to a node that stays in the tree remains valid. The tree's cursor is
 * not touched, so callers must not leave it on a node that they free.
 */
#include "core/ranges/avl_node.h"

#include <algorithm>
#include <cstdlib>

#include "core/base/global_state.h"
#include "core/runtime/console.h"
#include "core/runtime/message.h"
#include "messages/containers.h"

namespace zum {
namespace {

constexpr int kIndentPerLevel = 4;

constexpr AvlSide Opposite(AvlSide side) { return side == kLeftSide ? kRightSide : kLeftSide; }
// What one more level on a side adds to the balance.
constexpr int Weight(AvlSide side) { return side == kRightSide ? 1 : -1; }

// Sets the slot above the node together with the node's own parent and side, since AvlSuccessor
// climbs by those two. A null node just empties the slot.
void Attach(AvlTree* tree, AvlNode* parent, AvlSide side, AvlNode* node) {
  (parent != nullptr ? parent->child[side] : tree->root) = node;
  if (node == nullptr) return;
  node->parent = parent;
  node->side = side;
}

// Lifts the child on `side` above `node`, and returns it.
AvlNode* Rotate(AvlTree* tree, AvlNode* node, AvlSide side) {
  AvlNode* lifted = node->child[side];
  // The order matters: the first call needs the node's old parent and side, which the third
  // overwrites, and the second must move the inner subtree before the third takes its slot.
  Attach(tree, node->parent, node->side, lifted);
  Attach(tree, node, side, lifted->child[Opposite(side)]);
  Attach(tree, lifted, Opposite(side), node);

  const int weight = Weight(side);
  // Both balances follow from the old ones without measuring heights, and the second line needs
  // the node's new value. On the right side, 2 over 1 becomes 0 and 0, while 2 over 0 leaves the
  // node at 1 under a lifted node at -1.
  node->balance = static_cast<std::int16_t>(node->balance - weight * (1 + std::max(weight * lifted->balance, 0)));
  lifted->balance = static_cast<std::int16_t>(lifted->balance - weight * (1 - std::min(weight * node->balance, 0)));
  return lifted;
}

// Shifts a node's balance, rotates if that tips it over, and returns the top of its subtree.
AvlNode* Tilt(AvlTree* tree, AvlNode* node, int weight) {
  node->balance = static_cast<std::int16_t>(node->balance + weight);
  if (std::abs(node->balance) < 2) return node;
  const AvlSide heavy = node->balance > 0 ? kRightSide : kLeftSide;
  // A heavy child that leans the other way is rotated first. Lifting it as it is would turn 2 over
  // -1 into a top at -2.
  if (node->child[heavy]->balance * Weight(heavy) < 0) Rotate(tree, node->child[heavy], Opposite(heavy));
  return Rotate(tree, node, heavy);
}

std::uintptr_t Address(const AvlNode* node) { return reinterpret_cast<std::uintptr_t>(node); }

void PrintSubtree(GlobalState* gsv, const AvlNode* node, int indent, char mark) {
  if (node == nullptr) return;
  IO_printf(gsv, "%*s%c:: Key: %lu, Range: %lu, Node: 0x%lx, LL: 0x%lx, RL: 0x%lx, PL: 0x%lx, Bal: %d, Flag: 0x%x\n",
            indent, "", mark, node->span.key, node->span.range, Address(node), Address(node->child[kLeftSide]),
            Address(node->child[kRightSide]), Address(node->parent), node->balance, ToNumber(node->side));
  PrintSubtree(gsv, node->child[kLeftSide], indent + kIndentPerLevel, 'L');
  PrintSubtree(gsv, node->child[kRightSide], indent + kIndentPerLevel, 'R');
}

class Checker {
 public:
  Checker(GlobalState* gsv, const AvlTree* tree, const char* label) : gsv_(gsv), tree_(tree), label_(label) {}

  // Returns the height of the subtree.
  int check(const AvlNode* node, const AvlNode* above) const {
    if (node == nullptr) return 0;
    // Heights are measured from the leaves up and not taken from the balance fields, so that those
    // can be checked against them.
    const int left = check(node->child[kLeftSide], node);
    const int right = check(node->child[kRightSide], node);

    bool faulty = false;
    const auto fault = [&](auto message, auto... args) {
      MSG_report(gsv_, MessageLevel::kFatal, message, label_, args...);
      faulty = true;
    };
    if (std::abs(right - left) > 1) fault(msg::kAvlOutOfBalance, Address(node), left, right);
    if (node->balance != right - left) fault(msg::kAvlWrongBalance, node->balance, Address(node), left, right);
    if (above != nullptr && above->child[node->side] != node) {
      fault(msg::kAvlWrongSide, ToNumber(node->side), Address(node), Address(above), Address(above->child[kLeftSide]),
            Address(above->child[kRightSide]));
    }
    if (node->parent != above) {
      fault(msg::kAvlWrongParent, Address(node->parent), Address(node), Address(above), Address(node->child[kLeftSide]),
            Address(node->child[kRightSide]));
    }
    if (faulty) AvlPrint(gsv_, tree_);
    return 1 + std::max(left, right);
  }

 private:
  GlobalState* gsv_;
  const AvlTree* tree_;
  const char* label_;
};

}  // namespace

void AvlLink(AvlTree* tree, AvlNode* parent, AvlSide side, AvlNode* node) {
  Attach(tree, parent, side, node);
  // A subtree that ends up level has not grown.
  while (node->parent != nullptr) {
    node = Tilt(tree, node->parent, Weight(node->side));
    if (node->balance == 0) break;
  }
}

void AvlUnlink(AvlTree* tree, AvlNode* node) {
  const auto [left, right] = node->child;
  if (left != nullptr && right != nullptr) {
    AvlNode* predecessor = AvlOutermost(left, kRightSide);
    // The predecessor has no right child, so this call goes no deeper. It must come first, because
    // its rotations can change the node's balance and links, which AvlReplace then hands to the
    // predecessor.
    AvlUnlink(tree, predecessor);
    AvlReplace(tree, node, predecessor);
    return;
  }

  AvlNode* parent = node->parent;
  AvlSide side = node->side;
  Attach(tree, parent, side, left != nullptr ? left : right);
  // A subtree that ends up leaning has not shrunk.
  while (parent != nullptr) {
    // Losing a left child adds 1. A parent at 0 goes to 1 and the climb ends; one at -1 goes to 0
    // and is now shorter, so its own parent must be adjusted too.
    const AvlNode* top = Tilt(tree, parent, -Weight(side));
    if (top->balance != 0) break;
    parent = top->parent;
    side = top->side;
  }
}

void AvlReplace(AvlTree* tree, AvlNode* old, AvlNode* node) {
  node->balance = old->balance;
  Attach(tree, old->parent, old->side, node);
  Attach(tree, node, kLeftSide, old->child[kLeftSide]);
  Attach(tree, node, kRightSide, old->child[kRightSide]);
}

void AvlCheck(GlobalState* gsv, const AvlTree* tree, const char* label) {
  if (gsv->debug.has(Debug::kCheckTrees)) Checker(gsv, tree, label).check(tree->root, nullptr);
}

void AvlPrint(GlobalState* gsv, const AvlTree* tree) {
  if (tree->root == nullptr) IO_printf(gsv, "<Empty Tree>\n");
  PrintSubtree(gsv, tree->root, 0, ' ');
}

}  // namespace zum

/*
 * Keeps a sequence of fixed-size entries in a tree whose inner nodes record how many entries lie
 * below each child, so that a position is found by subtracting sizes on the way down. An insert
 * goes leaf by leaf: it merges new entries with one leaf, allocates what the whole path needs,
 * then rewrites the path from the leaf up. A removal recurses from the root, compacts leaves in
 * place and repacks underfull siblings on the way back. Any change has to keep the child sizes,
 * the chain of leaves and the level count in step.
 */
#include "core/btree/btree_nodes.h"

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

#include "core/base/global_state.h"
#include "core/runtime/builtin_messages.h"
#include "core/runtime/console.h"
#include "core/runtime/heap.h"
#include "core/runtime/message.h"

namespace zum {
namespace {

// With 4-byte entries a leaf holds 1012 / 4 = 253.
constexpr std::size_t kLeafBytes = 1012;
constexpr std::size_t kMaxChildren = 85;
// Nodes are built with room for this share of their items, so that later batches go in with few splits.
constexpr std::size_t kRoomPercent = 120;
constexpr int kIndentPerLevel = 4;

using Items = std::vector<std::uint8_t>;
using Children = std::vector<BtreeChild>;

std::size_t CapacityOf(const BtreeNode* node) { return node->is_leaf ? kLeafBytes / node->item_size : kMaxChildren; }
// With a capacity of 253, 126 items are too few and 127 are enough.
bool IsUnderfull(const BtreeNode* node) { return 2 * std::size_t{node->count} < CapacityOf(node); }

// Rounds up after adding the spare room: for a capacity of 253, 220 items count as 264 and get two
// nodes, though one could hold them. No items give no nodes. The result is at least what the items
// need, so an even spread fits.
std::size_t NodesToBuild(std::size_t items, std::size_t capacity) {
  return (items * kRoomPercent / 100 + capacity - 1) / capacity;
}
// A node that exists simply takes what fits.
std::size_t NodesToRefill(std::size_t items, std::size_t capacity) {
  return items <= capacity ? 1 : NodesToBuild(items, capacity);
}

std::uint32_t SizeOf(const BtreeNode* node) {
  if (node->is_leaf) return node->count;
  std::uint32_t size = 0;
  for (const BtreeChild& child : node->children()) {
    size += child.size;
  }
  return size;
}

// The block has room for the full capacity from the start, so a node need not move as items come
// and go. It begins with no items and no neighbours.
BtreeNode* NewNode(GlobalState* gsv, bool is_leaf, std::uint8_t entry_size) {
  const std::size_t bytes = is_leaf ? kLeafBytes : kMaxChildren * sizeof(BtreeChild);
  void* block = HEAP_alloc(gsv, gsv->root_heap, sizeof(BtreeNode) + bytes, HeapColor::kBtree);
  if (block == nullptr) {
    ReportError(gsv, msg::kOutOfMemory);
    return nullptr;
  }
  return new (block)
      BtreeNode{.item_size = is_leaf ? entry_size : std::uint8_t{sizeof(BtreeChild)}, .is_leaf = is_leaf};
}

void ChainAfter(BtreeNode* previous, BtreeNode* leaf) {
  leaf->previous = previous;
  leaf->next = std::exchange(previous->next, leaf);
  if (leaf->next != nullptr) leaf->next->previous = leaf;
}

// Closes the gap in the chain of leaves. Inner nodes are not chained, so both links are null for
// them.
void FreeNode(GlobalState* gsv, BtreeNode* node) {
  if (node->previous != nullptr) node->previous->next = node->next;
  if (node->next != nullptr) node->next->previous = node->previous;
  HEAP_free(gsv, gsv->root_heap, node);
}

// The children go first, because the list of them lies in the node's own block.
void FreeSubtree(GlobalState* gsv, BtreeNode* node) {
  if (!node->is_leaf) {
    for (const BtreeChild& child : node->children()) {
      FreeSubtree(gsv, child.node);
    }
  }
  FreeNode(gsv, node);
}

void Append(Items* items, const void* begin, const void* end) {
  items->insert(items->end(), static_cast<const std::uint8_t*>(begin), static_cast<const std::uint8_t*>(end));
}

// Lays items evenly into the nodes of `targets`. What is left over goes to the nodes from `first_fuller` on, one each.
void Spread(const Items& items, std::span<BtreeChild> targets, std::size_t first_fuller) {
  const std::size_t item_size = targets.front().node->item_size;
  const std::size_t count = items.size() / item_size;
  const std::uint8_t* source = items.data();
  for (std::size_t i = 0; i < targets.size(); ++i) {
    BtreeNode* node = targets[i].node;
    // The remainder is smaller than the number of targets: 7 items in 3 nodes with `first_fuller`
    // 1 give 2, 3 and 2.
    const bool fuller = i >= first_fuller && i - first_fuller < count % targets.size();
    node->count = static_cast<std::uint16_t>(count / targets.size() + (fuller ? 1 : 0));
    std::memcpy(node->item(0), source, node->count * item_size);
    source += node->count * item_size;
    // For an inner node this adds up the child records just copied, so the level below must be
    // finished first.
    targets[i].size = SizeOf(node);
  }
}

// The child that holds `*position`, which becomes relative to it. The last child holds the end too.
std::size_t ChildAt(const BtreeNode* node, std::uint32_t* position) {
  // With sizes 10, 20 and 5, position 12 gives child 1 and offset 2, position 10 gives child 1 and
  // offset 0, and the end, 35, gives child 2 and offset 5.
  const auto children = node->children();
  std::size_t index = 0;
  for (; index + 1 < children.size() && *position >= children[index].size; ++index) {
    *position -= children[index].size;
  }
  return index;
}

// One leaf's share of an insert. Every node that it needs is made before the first is changed.
class LeafInsert {
 public:
  // Records the path from the root to the leaf that holds `position`. An empty tree leaves
  // `levels_` empty, and `make_nodes` then builds the levels anew.
  LeafInsert(GlobalState* gsv, BtreeNodes* nodes, std::uint32_t position) : gsv_(gsv), nodes_(nodes) {
    if (nodes->root == nullptr) return;
    levels_.resize(nodes->levels);
    levels_.back().node = nodes->root;
    for (std::size_t level = levels_.size() - 1; level > 0; --level) {
      levels_[level].child = ChildAt(levels_[level].node, &position);
      levels_[level - 1].node = levels_[level].node->children()[levels_[level].child].node;
    }
    levels_.front().child = position;
  }
  // Frees the nodes that were made but not filled, which is what a failed allocation leaves
  // behind. Nodes already in the tree have a count above 0 and are spared.
  ~LeafInsert() {
    for (const Level& level : levels_) {
      for (const BtreeChild& piece : level.pieces) {
        if (piece.node != nullptr && piece.node->count == 0) FreeNode(gsv_, piece.node);
      }
    }
  }
  LeafInsert(const LeafInsert&) = delete;
  LeafInsert& operator=(const LeafInsert&) = delete;

  // Takes the leading entries that belong in the leaf, and counts them in `taken`.
  StatusCode run(const std::uint8_t* entries, std::span<const std::uint32_t> positions, std::size_t* taken) {
    Items items = merge(entries, positions, taken);
    // The only step here that returns a failure; the tree is still unchanged at this point.
    ZUM_TRY(make_nodes(items.size() / nodes_->entry_size));
    for (std::size_t level = 0; level < levels_.size(); ++level) {
      if (level > 0) items = children_of(level);
      Spread(items, levels_[level].pieces, levels_[level].node != nullptr ? 1 : 0);
    }
    const Children& leaves = levels_.front().pieces;
    // The first piece is the old leaf, if there was one, with its links intact. Each new leaf is
    // hooked in behind the piece before it.
    for (std::size_t i = 1; i < leaves.size(); ++i) {
      ChainAfter(leaves[i - 1].node, leaves[i].node);
    }
    // The top level has a single piece: the old root, or a new one if the tree grew or was empty.
    nodes_->root = levels_.back().pieces.front().node;
    nodes_->count = levels_.back().pieces.front().size;
    nodes_->levels = static_cast<std::uint16_t>(levels_.size());
    return kOk;
  }

 private:
  struct Level {
    BtreeNode* node = nullptr;  // On the path; null above the old root.
    std::size_t child = 0;      // Where the path goes on, or ends in the leaf.
    Children pieces;            // What takes the node's place, itself first.
  };

  // The distance of a position from the first one gives its place in the old leaf. Starting at
  // index 4 in a leaf of 10, positions 20, 22 and 30 give 4, 6 and 14, so the third waits for a
  // later round. The first entry fits in any case, so each round makes progress.
  Items merge(const std::uint8_t* entries, std::span<const std::uint32_t> positions, std::size_t* taken) const {
    const std::size_t size = nodes_->entry_size;
    if (levels_.empty()) {
      *taken = positions.size();
      return {entries, entries + positions.size() * size};
    }
    const BtreeNode* leaf = levels_.front().node;
    Items items;
    std::size_t copied = 0;
    for (*taken = 0; *taken < positions.size(); ++*taken, entries += size) {
      const std::size_t index = levels_.front().child + (positions[*taken] - positions.front());
      if (index > leaf->count) break;
      Append(&items, leaf->item(copied), leaf->item(index));
      Append(&items, entries, entries + size);
      copied = index;
    }
    Append(&items, leaf->item(copied), leaf->item(leaf->count));
    return items;
  }

  // Fills `pieces` from the leaf up without touching a node of the tree. Levels above an unsplit
  // node are visited too, because their child sizes change.
  StatusCode make_nodes(std::size_t entry_count) {
    std::size_t items = entry_count;
    for (std::size_t level = 0;; ++level) {
      if (level == levels_.size()) levels_.emplace_back();
      BtreeNode* old = levels_[level].node;
      Children& pieces = levels_[level].pieces;
      // The pieces from below replace one child. A full parent of 85 whose child became two has 86
      // to place and splits as well; if it was the root, the next turn adds a level above.
      if (level > 0 && old != nullptr) items += old->count - 1;

      const std::size_t capacity = level == 0 ? kLeafBytes / nodes_->entry_size : kMaxChildren;
      pieces.resize(old != nullptr ? NodesToRefill(items, capacity) : NodesToBuild(items, capacity));
      pieces.front().node = old;
      for (BtreeChild& piece : pieces) {
        if (piece.node == nullptr) piece.node = NewNode(gsv_, level == 0, nodes_->entry_size);
        if (piece.node == nullptr) return kFailed;
      }
      items = pieces.size();
      if (items == 1 && level + 1 == levels_.size()) return kOk;
    }
  }

  // The node's children, with the pieces of the level below in place of the one on the path.
  Items children_of(std::size_t level) const {
    // Needs the level below to have been through `Spread`, whose sizes these records carry upward.
    // Above the old root there is no node, and the pieces are the only children.
    const BtreeNode* node = levels_[level].node;
    const std::size_t child = levels_[level].child;
    const Children& below = levels_[level - 1].pieces;
    Items items;
    if (node != nullptr) Append(&items, node->item(0), node->item(child));
    Append(&items, below.data(), below.data() + below.size());
    if (node != nullptr) Append(&items, node->item(child + 1), node->item(node->count));
    return items;
  }

  GlobalState* gsv_;
  BtreeNodes* nodes_;
  std::vector<Level> levels_;  // From the leaf up.
};

// Packs the items of the children [begin, end) into as many of them as they need, and returns the end of those.
std::size_t Repack(GlobalState* gsv, BtreeNode* parent, std::size_t begin, std::size_t end) {
  const auto run = parent->children().subspan(begin, end - begin);
  Items items;
  for (const BtreeChild& child : run) {
    Append(&items, child.node->item(0), child.node->item(child.node->count));
  }
  const BtreeNode* sample = run.front().node;
  // Two leaves of 100 4-byte entries each become one, while 100 and 200 stay two with 150 each.
  // The spare room may ask for more nodes than the run has, but no node is made here, so the run's
  // length is the limit. Nothing left means that all are freed.
  const std::size_t kept = std::min(NodesToBuild(items.size() / sample->item_size, CapacityOf(sample)), run.size());
  if (kept > 0) Spread(items, run.first(kept), 0);
  for (const BtreeChild& child : run.subspan(kept)) {
    FreeNode(gsv, child.node);
  }
  // Closes the gap in the parent's records while its count still marks their old end.
  std::copy(run.data() + run.size(), parent->children().data() + parent->count, run.data() + kept);
  parent->count = static_cast<std::uint16_t>(parent->count - (run.size() - kept));
  return begin + kept;
}

// Joins each run of underfull children among [begin, end) with a neighbour.
void Rebalance(GlobalState* gsv, BtreeNode* parent, std::size_t begin, std::size_t end) {
  // Children before `settled` have been repacked and do not serve as a left neighbour again.
  // `after` counts the children past the range, which keeps its end right while the parent's count
  // shrinks.
  std::size_t settled = 0;
  const std::size_t after = parent->count - end;
  while (begin + after < parent->count) {
    std::size_t stop = begin;
    while (stop + after < parent->count && IsUnderfull(parent->children()[stop].node)) {
      ++stop;
    }
    if (stop == begin) {
      ++begin;
    } else if (begin > settled) {
      begin = settled = Repack(gsv, parent, begin - 1, stop);
    } else {
      // With no left neighbour to use, the right one joins if there is one, even from past the
      // range. An only child is repacked alone, which frees it when it is empty.
      begin = settled = Repack(gsv, parent, begin, std::min<std::size_t>(stop + 1, parent->count));
    }
  }
}

using Doomed = FunctionRef<bool(std::uint32_t id)>;

// Tests only [begin, end) and moves the rest down. With 6 entries, the range [1, 4) and entry 2
// doomed, entry 3 moves to 2, entries 4 and 5 move to 3 and 4, and 1 is returned.
std::uint32_t PruneLeaf(BtreeNode* leaf, std::uint32_t begin, std::uint32_t end, Doomed doomed) {
  std::uint32_t kept = begin;
  for (std::uint32_t i = begin; i < end; ++i) {
    if (doomed(BtreeEntryId(leaf->item(i)))) continue;
    if (kept != i) std::memcpy(leaf->item(kept), leaf->item(i), leaf->item_size);
    ++kept;
  }
  std::memmove(leaf->item(kept), leaf->item(end), std::size_t{leaf->count - end} * leaf->item_size);
  leaf->count = static_cast<std::uint16_t>(leaf->count - (end - kept));
  return end - kept;
}

// Returns how many entries went. The node itself may be left underfull or empty.
std::uint32_t Prune(GlobalState* gsv, BtreeNode* node, std::uint32_t begin, std::uint32_t end, Doomed doomed) {
  if (node->is_leaf) return PruneLeaf(node, begin, end, doomed);

  std::uint32_t removed = 0;
  std::size_t first_changed = node->count;
  std::size_t last_changed = 0;
  std::uint32_t start = 0;
  for (std::size_t i = 0; i < node->count && start < end; ++i) {
    BtreeChild& child = node->children()[i];
    // The range is cut to the child and made relative to it. With three children of 10, [5, 15)
    // becomes [5, 10) in the first and [0, 5) in the second; the third is not entered.
    const std::uint32_t from = std::max(begin, start) - start;
    const std::uint32_t to = std::min(end - start, child.size);
    // Adds the old size, before the removal lowers it, so that `start` keeps counting in the
    // positions of the given range.
    start += child.size;
    const std::uint32_t gone = from < to ? Prune(gsv, child.node, from, to, doomed) : 0;
    if (gone == 0) continue;
    child.size -= gone;
    removed += gone;
    first_changed = std::min(first_changed, i);
    last_changed = i;
  }
  // Waits for the end of the loop, because repacking moves the child records that the loop walks
  // through.
  if (removed > 0) Rebalance(gsv, node, first_changed, last_changed + 1);
  return removed;
}

// Whatever has been made hangs from `*out` even after a failure.
StatusCode CopySubtree(GlobalState* gsv, const BtreeNode* source, BtreeNode** last_leaf, BtreeNode** out) {
  BtreeNode* copy = *out = NewNode(gsv, source->is_leaf, source->item_size);
  if (copy == nullptr) return kFailed;
  if (source->is_leaf) {
    copy->count = source->count;
    std::copy(source->item(0), source->item(source->count), copy->item(0));
    // Leaves are copied from left to right, so the last one made is the left neighbour.
    if (*last_leaf != nullptr) ChainAfter(*last_leaf, copy);
    *last_leaf = copy;
    return kOk;
  }
  for (const BtreeChild& child : source->children()) {
    BtreeNode* below = nullptr;
    const StatusCode status = CopySubtree(gsv, child.node, last_leaf, &below);
    // A partly copied child is linked before the failure is passed on, so that freeing from the
    // top reaches it.
    if (below != nullptr) {
      ++copy->count;
      copy->children().back() = {below, child.size};
    }
    ZUM_TRY(status);
  }
  return kOk;
}

std::uintptr_t Address(const BtreeNode* node) { return reinterpret_cast<std::uintptr_t>(node); }

// Follows the first children down to a leaf, which must hold an entry.
std::uint32_t FirstId(const BtreeNode* node) {
  return node->is_leaf ? BtreeEntryId(node->item(0)) : FirstId(node->children().front().node);
}

void PrintLeaf(GlobalState* gsv, const BtreeNode* leaf) {
  IO_printf(gsv, "[%d %d 0x%lx 0x%lx] ", leaf->count, leaf->is_leaf, Address(leaf->next), Address(leaf->previous));
  for (std::size_t i = 0; i < leaf->count; ++i) {
    IO_printf(gsv, "{ ");
    for (std::size_t word = 0; word < leaf->item_size / sizeof(std::uint32_t); ++word) {
      IO_printf(gsv, "%ld ", BtreeEntryId(leaf->item(i) + word * sizeof(std::uint32_t)));
    }
    IO_printf(gsv, "} ");
  }
  IO_printf(gsv, "\n");
}

void PrintSubtree(GlobalState* gsv, const BtreeNode* node, int indent, const char* label) {
  IO_printf(gsv, "%*s%s (0x%lx):", indent, "", label, Address(node));
  if (node->is_leaf) return PrintLeaf(gsv, node);

  const BtreeChild& left = node->children().front();
  const auto others = node->children().subspan(1);
  IO_printf(gsv, "[%d, %d, 0x%lx, %ld] ", others.size(), node->is_leaf, Address(left.node), left.size);
  for (const BtreeChild& child : others) {
    IO_printf(gsv, "{%ld 0x%lx %ld} ", FirstId(child.node), Address(child.node), child.size);
  }
  IO_printf(gsv, "\n");

  PrintSubtree(gsv, left.node, indent + kIndentPerLevel, "Left");
  for (const BtreeChild& child : others) {
    // Room for the letter, the longest signed 32-bit number and the terminator.
    std::array<char, sizeof "K-2147483648"> key_label{};
    STR_snprintf(gsv, key_label.data(), key_label.size(), "K%ld", FirstId(child.node));
    PrintSubtree(gsv, child.node, indent + kIndentPerLevel, key_label.data());
  }
}

}  // namespace

// For a position equal to the count, `ChildAt` stays in the last child on each level, and the
// index becomes the last leaf's count.
BtreeCursor NodesLocate(const BtreeNodes& nodes, std::uint32_t position) {
  const BtreeNode* node = nodes.root;
  if (node == nullptr) return {};
  std::uint32_t offset = position;
  while (!node->is_leaf) {
    node = node->children()[ChildAt(node, &offset)].node;
  }
  return {.leaf = node, .index = static_cast<std::uint16_t>(offset), .position = position};
}

StatusCode NodesInsert(GlobalState* gsv, BtreeNodes* nodes, const std::uint8_t* entries,
                       std::span<const std::uint32_t> positions) {
  for (std::size_t done = 0; done < positions.size();) {
    std::size_t taken = 0;
    // The positions refer to the tree before the call, and each entry put in since has moved the
    // later ones by one. With positions 5, 5 and 9, a third entry left for a second round goes in
    // at 9 + 2 = 11.
    LeafInsert insert(gsv, nodes, positions[done] + static_cast<std::uint32_t>(done));
    ZUM_TRY(insert.run(entries + done * nodes->entry_size, positions.subspan(done), &taken));
    done += taken;
  }
  return kOk;
}

void NodesRemove(GlobalState* gsv, BtreeNodes* nodes, std::uint32_t begin, std::uint32_t end, Doomed doomed) {
  // An empty tree has no root to prune, so its range must be empty.
  if (begin >= end) return;
  nodes->count -= Prune(gsv, nodes->root, begin, end, doomed);
  if (nodes->count == 0) return NodesFree(gsv, nodes);
  // A root with one child only adds a level, so the child takes its place, and this repeats until
  // the root branches or is a leaf.
  for (; !nodes->root->is_leaf && nodes->root->count == 1; --nodes->levels) {
    FreeNode(gsv, std::exchange(nodes->root, nodes->root->children().front().node));
  }
}

StatusCode NodesCopy(GlobalState* gsv, const BtreeNodes& nodes, BtreeNodes* out) {
  *out = nodes;
  BtreeNode* last_leaf = nullptr;
  // The call replaces the copied root pointer at once, with a new node or null, so that freeing
  // `out` after a failure does not reach the source's nodes.
  return nodes.root != nullptr ? CopySubtree(gsv, nodes.root, &last_leaf, &out->root) : kOk;
}

// The entry size is kept, so that the emptied structure can take entries again.
void NodesFree(GlobalState* gsv, BtreeNodes* nodes) {
  if (nodes->root != nullptr) FreeSubtree(gsv, nodes->root);
  *nodes = {.entry_size = nodes->entry_size};
}

void NodesPrint(GlobalState* gsv, const BtreeNodes& nodes) {
  if (nodes.root == nullptr) {
    IO_printf(gsv, "Empty Tree.\n");
    return;
  }
  IO_printf(gsv, "Format: [<totelem>, <flag>, <child | next>, <size | prev>] {<key child size | key>}...\n");
  PrintSubtree(gsv, nodes.root, 0, "Root");
}

}  // namespace zum

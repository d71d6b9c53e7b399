/*
 * Keeps fixed-size entries, each carrying an id, sorted by key values that are not stored in the
 * tree but read from a document list by id. A search loads the keys of one id into the tree's
 * single probe, then halves the range of positions and compares the probe with the entry at each
 * middle. Inserting, truncating, ranking and seeking share that probe, so one call can replace
 * what another left there. The tree's own walking cursor points into a leaf and is therefore reset
 * before entries are inserted or removed.
 */
#include "core/btree/btree.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/base/global_state.h"
#include "core/btree/btree_nodes.h"
#include "core/runtime/builtin_messages.h"
#include "core/runtime/console.h"
#include "core/runtime/heap_vector.h"
#include "core/runtime/message.h"

namespace zum {

struct Btree {
  BtreeNodes nodes;
  // Zero means no cap; otherwise an insertion cuts off whatever sorts beyond this many entries.
  std::uint32_t max_entries = 0;
  // Borrowed: a copy of the tree shares it, and BTREE_free leaves it alone.
  Dlst* list = nullptr;
  // The names are copies owned by the tree. `probe` has one slot for each key, in the same order.
  HeapVector<BtreeKey> keys;
  HeapVector<DlstTypedValue> probe;  // The key values of the entry last searched for.
  // The place of the BPOS calls. It lies between two entries, with `position` entries before it.
  BtreeCursor walk;
};

namespace {

// The key joins the tree before its name is copied, so BTREE_free finds the name whatever fails
// afterwards.
StatusCode AddKey(GlobalState* gsv, Btree* tree, const char* name, BtreeKeyFlags flags) {
  ZUM_TRY(tree->keys.push_back({.flags = flags}));
  tree->keys.back().name = HEAP_strdup(gsv, gsv->root_heap, name, HeapColor::kBtree);
  return tree->keys.back().name != nullptr ? tree->probe.push_back({}) : kFailed;
}

StatusCode AddKeys(GlobalState* gsv, Btree* tree, const BtreeSpec& spec) {
  tree->keys = {gsv, gsv->root_heap};
  tree->probe = {gsv, gsv->root_heap};
  for (const BtreeKey& key : spec.keys) {
    ZUM_TRY(AddKey(gsv, tree, key.name, key.flags));
  }
  // Without an id key, entries with equal keys stay in order of insertion, because BatchPlacer
  // puts new ones after their equals. Otherwise the id becomes the last key and decides between
  // them.
  if (spec.ties == BtreeTies::kByArrival) return kOk;
  BtreeKeyFlags flags = BtreeKeyFlag::kEntryId;
  flags.set(BtreeKeyFlag::kDescending, spec.ties == BtreeTies::kDescendingIds);
  return AddKey(gsv, tree, gsv->doc_list_services->special_name(gsv, DlstSpecial::kEntryId), flags);
}

StatusCode LoadProbe(GlobalState* gsv, Btree* tree, std::uint32_t id) {
  return BTREE_key_values(gsv, tree->list, id, tree->keys.span(), tree->probe.data());
}

int CompareProbe(GlobalState* gsv, const Btree* tree, std::uint32_t id) {
  return BtreeCompareKeys(gsv, tree->list, tree->keys.span(), tree->probe.data(), id);
}

// Which side of the entries that equal the probe a search ends on.
enum class Bound : bool { kLower, kUpper };

// The probe's place among the positions [begin, end]. Reading keys is what costs, so the search halves the entries
// themselves and lets the subtree sizes find each.
std::uint32_t Search(GlobalState* gsv, const Btree* tree, std::uint32_t begin, std::uint32_t end, Bound bound) {
  // Everything before `begin` sorts before the bound and everything from `end` on lies after it.
  // With keys 10, 20, 20, 30 and probe 20, kLower ends at 1 and kUpper at 3.
  while (begin < end) {
    const std::uint32_t middle = begin + (end - begin) / 2;
    const int order = CompareProbe(gsv, tree, BTREE_nth_id(tree, middle));
    if (order > 0 || (order == 0 && bound == Bound::kUpper)) {
      begin = middle + 1;
    } else {
      end = middle;
    }
  }
  return begin;
}

// Finds where the entries of a sorted batch go. The place of its middle entry halves the search for all the others.
class BatchPlacer {
 public:
  BatchPlacer(GlobalState* gsv, Btree* tree, const std::uint8_t* entries, std::uint32_t count)
      : gsv_(gsv), tree_(tree), entries_(entries), positions_(count) {}

  // The batch must already be in the tree's order. Positions refer to the tree as it is before the
  // insertion, so several entries may get the same one.
  StatusCode place() { return place(0, positions_.size(), 0, tree_->nodes.count); }
  // Without the entries that the cap would cut off at once.
  std::span<const std::uint32_t> positions() const { return positions_; }

 private:
  StatusCode place(std::size_t first, std::size_t last, std::uint32_t begin, std::uint32_t end) {
    // An outer call's `last` may be out of date, since placing an earlier half can shorten
    // `positions_`.
    last = std::min(last, positions_.size());
    if (first >= last) return kOk;
    // No tree entries are left to compare with, so the rest of the batch goes here without reading
    // keys. This also covers an empty tree. The cap is not checked here; BTREE_insert trims
    // afterwards.
    if (begin == end) {
      std::fill(positions_.data() + first, positions_.data() + last, begin);
      return kOk;
    }
    const std::size_t middle = first + (last - first) / 2;
    ZUM_TRY(LoadProbe(gsv_, tree_, BtreeEntryId(entries_ + middle * tree_->nodes.entry_size)));
    const std::uint32_t position = positions_[middle] = Search(gsv_, tree_, begin, end, Bound::kUpper);
    // In the finished tree, `middle` batch entries and `position` old ones precede this entry.
    // With tree keys 10, 20, 30, batch 5, 20, 40 and a cap of 5, entry 40 has position 3 and index
    // 2; 3 + 2 reaches the cap, so it is dropped along with anything after it.
    if (tree_->max_entries != 0 && position + middle >= tree_->max_entries) positions_.resize(middle);
    ZUM_TRY(place(first, middle, begin, position));
    return place(middle + 1, last, position, end);
  }

  GlobalState* gsv_;
  Btree* tree_;
  const std::uint8_t* entries_;
  std::vector<std::uint32_t> positions_;
};

void RemovePositions(GlobalState* gsv, Btree* tree, std::uint32_t begin, std::uint32_t end) {
  tree->walk = {};
  NodesRemove(gsv, &tree->nodes, begin, end, [](std::uint32_t) { return true; });
}

// Gives false at the end.
bool StepForward(BtreeCursor* cursor, std::uint32_t* id) {
  if (cursor->leaf == nullptr) return false;
  // A cursor may rest behind the last entry of its leaf; it moves to the next leaf only when
  // another entry is wanted.
  if (cursor->index == cursor->leaf->count) {
    if (cursor->leaf->next == nullptr) return false;
    cursor->leaf = cursor->leaf->next;
    cursor->index = 0;
  }
  ++cursor->position;
  *id = BtreeEntryId(cursor->leaf->item(cursor->index++));
  return true;
}

// Where an id is, or would be.
struct Place {
  std::uint32_t position = 0;
  bool held = false;
};

// Starts at the first entry whose keys equal the probe and walks through the equals until the id
// turns up, as ties by arrival can put others before it. If it is not held, the position stays
// that of the seek.
StatusCode Find(GlobalState* gsv, Btree* tree, std::uint32_t id, Place* out) {
  BtreeCursor cursor;
  ZUM_TRY(BTREE_seek(gsv, tree, id, &cursor));
  *out = {.position = cursor.position};
  for (std::uint32_t found = 0; !out->held && StepForward(&cursor, &found);) {
    if (found == id) {
      *out = {.position = cursor.position - 1, .held = true};
    } else if (CompareProbe(gsv, tree, found) != 0) {
      break;
    }
  }
  return kOk;
}

}  // namespace

StatusCode BTREE_new(GlobalState* gsv, const BtreeSpec& spec, Btree** out) {
  *out = nullptr;
  if (gsv->doc_list_services == nullptr) return MSG_internal(gsv, kInternalError, "Btree without document lists");
  if (spec.entry_size < sizeof(std::uint32_t)) return MSG_internal(gsv, kInternalError, "Btree entry without an id");

  auto* tree = HeapNew<Btree>(gsv, gsv->root_heap, HeapColor::kBtree);
  if (tree == nullptr || AddKeys(gsv, tree, spec) != kOk) {
    // Also reached with a null tree, which BTREE_free ignores.
    BTREE_free(gsv, tree);
    return ReportFailure(gsv, msg::kOutOfMemory);
  }
  tree->nodes.entry_size = spec.entry_size;
  tree->max_entries = spec.max_entries;
  tree->list = spec.list;
  *out = tree;
  return kOk;
}

void BTREE_free(GlobalState* gsv, Btree* tree) {
  if (tree == nullptr) return;
  NodesFree(gsv, &tree->nodes);
  for (const BtreeKey& key : tree->keys) {
    HEAP_free(gsv, gsv->root_heap, key.name);
  }
  HeapDelete(gsv, gsv->root_heap, tree);
}

StatusCode BTREE_copy(GlobalState* gsv, const Btree* tree, Btree** out) {
  // These keys already include any id key added for ties, so the spec sets no tie rule.
  const BtreeSpec spec{.list = tree->list,
                       .keys = tree->keys.span(),
                       .max_entries = tree->max_entries,
                       .entry_size = tree->nodes.entry_size};
  ZUM_TRY(BTREE_new(gsv, spec, out));
  if (NodesCopy(gsv, tree->nodes, &(*out)->nodes) == kOk) return kOk;
  BTREE_free(gsv, std::exchange(*out, nullptr));
  return kFailed;
}

StatusCode BTREE_insert(GlobalState* gsv, Btree* tree, std::uint32_t count, const void* entries) {
  const auto* bytes = static_cast<const std::uint8_t*>(entries);
  const std::uint32_t cap = tree->max_entries;
  // In a sorted batch, an entry with index `cap` or higher has at least `cap` others before it and
  // could not stay.
  BatchPlacer placer(gsv, tree, bytes, cap != 0 ? std::min(count, cap) : count);
  ZUM_TRY(placer.place());

  tree->walk = {};
  const StatusCode status = NodesInsert(gsv, &tree->nodes, bytes, placer.positions());
  // Trims even when the insertion failed, so entries that did get in cannot leave the tree above
  // its cap.
  if (cap != 0) RemovePositions(gsv, tree, cap, tree->nodes.count);
  return status;
}

// Removes the entries from `first_id` to `last_id`, both included where held. kBtreeStart and
// kBtreeEnd leave that side open.
StatusCode BTREE_truncate(GlobalState* gsv, Btree* tree, std::uint32_t first_id, std::uint32_t last_id) {
  if (tree->nodes.count == 0 || first_id == kBtreeEnd || last_id == kBtreeStart) return kOk;
  Place first{.position = 0};
  Place last{.position = tree->nodes.count};
  if (first_id != kBtreeStart) ZUM_TRY(Find(gsv, tree, first_id, &first));
  if (last_id == first_id) {
    last = first;
  } else if (last_id != kBtreeEnd) {
    ZUM_TRY(Find(gsv, tree, last_id, &last));
  }
  // The end is exclusive: a held last entry at position 7 gives 8, while an id that is not held
  // removes nothing at its own position.
  RemovePositions(gsv, tree, first.position, last.position + (last.held ? 1 : 0));
  return kOk;
}

void BTREE_delete_ids(GlobalState* gsv, Btree* tree, std::uint32_t first_id, std::uint32_t count) {
  tree->walk = {};
  // Ids need not follow the sort order, so the whole tree is visited. Subtracting avoids the
  // overflow of `first_id + count`: from 4294967290 with count 10, id 4294967295 gives 5 and
  // matches.
  NodesRemove(gsv, &tree->nodes, 0, tree->nodes.count,
              [&](std::uint32_t id) { return id >= first_id && id - first_id < count; });
}

StatusCode BTREE_seek(GlobalState* gsv, Btree* tree, std::uint32_t probe_id, BtreeCursor* out) {
  *out = {};
  // The probe keeps its old values when the tree is empty.
  if (tree->nodes.count == 0) return kOk;
  ZUM_TRY(LoadProbe(gsv, tree, probe_id));
  BTREE_seek_again(gsv, tree, out);
  return kOk;
}

// Searches with the probe as the last load left it, without reading its keys from the list again.
int BTREE_seek_again(GlobalState* gsv, const Btree* tree, BtreeCursor* out) {
  *out = NodesLocate(tree->nodes, Search(gsv, tree, 0, tree->nodes.count, Bound::kLower));
  return out->index;
}

std::uint32_t BTREE_nth_id(const Btree* tree, std::uint32_t n) {
  if (n >= tree->nodes.count) return 0;
  const BtreeCursor cursor = NodesLocate(tree->nodes, n);
  return BtreeEntryId(cursor.leaf->item(cursor.index));
}

std::int32_t BTREE_list_ids(const Btree* tree, std::span<std::uint32_t> out) {
  if (tree->nodes.count == 0) return kEnd;
  BtreeCursor cursor = NodesLocate(tree->nodes, 0);
  for (std::uint32_t& id : out) {
    if (!StepForward(&cursor, &id)) break;
  }
  // The cursor began at 0, so its position is the number of ids written.
  return static_cast<std::int32_t>(cursor.position);
}

// The sign tells how `a` sorts against `b`. The probe holds the keys of `a` afterwards.
int BTREE_key_compare(GlobalState* gsv, Btree* tree, std::uint32_t a, std::uint32_t b) {
  ZUM_TRY(LoadProbe(gsv, tree, a));
  return CompareProbe(gsv, tree, b);
}

void BTREE_dump(GlobalState* gsv, const Btree* tree) {
  IO_printf(gsv, "Btree maximum size\t = %ld\n", tree->max_entries);
  IO_printf(gsv, "Btree current size\t = %ld\n", tree->nodes.count);
  IO_printf(gsv, "Btree current level\t = %d\n", tree->nodes.levels);
  NodesPrint(gsv, tree->nodes);
}

void BPOS_first(Btree* tree) { tree->walk = NodesLocate(tree->nodes, 0); }

// Stands behind the last entry, so BPOS_prev gives that entry first.
void BPOS_last(Btree* tree) { tree->walk = NodesLocate(tree->nodes, tree->nodes.count); }

StatusCode BPOS_seek(GlobalState* gsv, Btree* tree, std::uint32_t probe_id) {
  return BTREE_seek(gsv, tree, probe_id, &tree->walk);
}

// Gives 0 at the end. A BPOS_prev straight after returns the same entry again, because the cursor
// has just moved past it.
std::uint32_t BPOS_next(Btree* tree) {
  std::uint32_t id = 0;
  StepForward(&tree->walk, &id);
  return id;
}

std::uint32_t BPOS_prev(Btree* tree) {
  BtreeCursor& cursor = tree->walk;
  if (cursor.position == 0) return 0;
  // Since `position` is not 0, an earlier leaf exists; the cursor goes behind its last entry and
  // then steps back.
  if (cursor.index == 0) {
    cursor.leaf = cursor.leaf->previous;
    cursor.index = cursor.leaf->count;
  }
  --cursor.position;
  return BtreeEntryId(cursor.leaf->item(--cursor.index));
}

// Counts from 0 and gives kFailed for an id that is not held. The walk stays where it is, but the
// probe is replaced.
std::int32_t BPOS_rank(GlobalState* gsv, Btree* tree, std::uint32_t id) {
  Place place;
  ZUM_TRY(Find(gsv, tree, id, &place));
  return place.held ? static_cast<std::int32_t>(place.position) : kFailed;
}

std::uint32_t BPOS_count(const Btree* tree) { return tree->nodes.count; }

}  // namespace zum

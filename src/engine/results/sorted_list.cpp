// The result list for any order but that of the scores alone. A position is the `DocId` itself.

#include <algorithm>
#include <numeric>
#include <utility>
#include <vector>

#include "core/btree/btree.h"
#include "core/runtime/message.h"
#include "engine/doclist/access.h"
#include "engine/results/ranked_list.h"
#include "messages/result_lists.h"

namespace zum {
namespace {

// Stands for the list as a whole when a caller asks for its children. It is no document's
// position, so `rank_of` turns it away.
constexpr DlstEntry kRootPosition = 0xFFFFFFFF;
// `AddHits` cuts a partition's hits into batches of at most this many: 40000 hits go in as 15360,
// 15360 and 9280.
constexpr std::size_t kLargestBatch = 15360;

/// Negative when the tree lacks the document.
std::int32_t RankIn(GlobalState* gsv, Btree* tree, DocId document) {
  {
    // The inner braces end the silence before the walk below.
    const ScopedSilence silence(gsv);
    if (const std::int32_t rank = BPOS_rank(gsv, tree, document); rank >= 0) return rank;
  }
  // Its keys lead elsewhere when a field has been written since it was sorted in.
  BPOS_first(tree);
  // A `DocId` of 0 ends the walk, so this costs a pass over the tree when the document is not in
  // it.
  for (std::int32_t rank = 0; const DocId next = BPOS_next(tree); ++rank) {
    if (next == document) return rank;
  }
  return kFailed;
}

// Two trees of the same order keep readers apart from a running search. `AddHits` writes only to
// `pending_`, and `Trim` replaces `visible_` with a copy of it, so positions, ranks and counts
// stay put between trims. Deletions go to both trees, or the next trim would bring the entries
// back.
class SortedResultList final : public RankedList {
 public:
  // Needs `documents`, `cap` and `score_field` in place, so `RslInit` runs first. After a failure,
  // whatever has been made stays in the members for `Free`.
  StatusCode make_trees(GlobalState* gsv, const RslNewArgs& args) {
    keys_ = {gsv, gsv->root_heap};
    ties_ = args.ties;
    if (SortProgNew(gsv, &order_, args.keys) != kOk) return kFailed;
    const TField* scores = DlfdFind(gsv, score_field.data(), HashMiss::kQuiet);
    for (const SortKey& key : order_->keys) {
      // Without score values this key cannot order anything, so the keys after it decide. If it
      // was the only one, `keys_` stays empty and the order is that of the ids, as `ties_` says.
      if (key.is_score() && (scores == nullptr || scores->values == nullptr)) continue;
      BtreeKey tree_key = {.name = key.is_score() ? score_field.data() : key.name};
      tree_key.flags.set(BtreeKeyFlag::kDescending, key.flags.has(SortFlag::kDescending));
      tree_key.flags.set(BtreeKeyFlag::kEntryId, IsSpecialField(gsv, key.name, DlstSpecial::kEntryId));
      if (keys_.push_back(tree_key) != kOk) return ReportFailure(gsv, msg::kResultListOutOfMemory);
    }
    const BtreeSpec spec = {
        .list = documents,
        .keys = keys_.span(),
        .ties = ties_ == TieOrder::kAscending ? BtreeTies::kAscendingIds : BtreeTies::kDescendingIds,
        .max_entries = static_cast<std::uint32_t>(cap)};
    ZUM_TRY(BTREE_new(gsv, spec, &visible_));
    return BTREE_new(gsv, spec, &pending_);
  }

  // The keys' names live in `order_`, so it goes after the trees that were built with them. The
  // object deletes itself last; a caller must not touch it afterwards.
  void Free(GlobalState* gsv) override {
    release_fields(gsv);
    BTREE_free(gsv, visible_);
    BTREE_free(gsv, pending_);
    SortProgFree(gsv, order_);
    HeapDelete(gsv, gsv->root_heap, this);
  }

  StatusCode AddHits(GlobalState* gsv, const PartitionHits& found) override {
    // Hits past `cap` are dropped unread, which counts on the partition having put its best first.
    // With a cap of 200 and 500 hits, the last 300 go.
    std::span<const std::uint16_t> hits = found.hits.first(std::min<std::size_t>(found.hits.size(), cap));
    DocId best = 0;
    while (!hits.empty()) {
      const std::size_t count = std::min(hits.size(), kLargestBatch);
      std::vector<DocId> batch;
      ZUM_TRY(make_batch(gsv, found.base, hits.first(count), &batch));
      if (BTREE_insert(gsv, pending_, static_cast<std::uint32_t>(count), batch.data()) != kOk) return kFailed;
      // Only the first batch sets this, since its front is taken as the best of the whole
      // partition.
      if (best == 0) best = batch.front();
      hits = hits.subspan(count);
    }
    // Ranked once all batches are in. Nothing above the best new document has moved, so its rank
    // is where the list begins to differ. If it lands at 7, a `first_changed` of 20 becomes 7, but
    // one of 3 stays.
    const std::int32_t rank = BPOS_rank(gsv, pending_, best);
    if (rank >= 0 && (first_changed == kNothingChanged || rank < first_changed)) first_changed = rank;
    return kOk;
  }

  StatusCode Trim(GlobalState* gsv) override {
    if (!needs_trim()) return kOk;
    // Ranks count from 0, so the entry at `cap` is the first one too many: with a cap of 200,
    // ranks 0 to 199 stay.
    if (const DocId first_beyond = BPOS_nth(pending_, cap); first_beyond != 0) {
      ZUM_TRY(BTREE_truncate(gsv, pending_, first_beyond, kBtreeEnd));
    }
    Btree* copy = nullptr;
    // The copy is made before the old tree is freed, so if it fails readers keep the list they
    // had.
    ZUM_TRY(BTREE_copy(gsv, pending_, &copy));
    BTREE_free(gsv, std::exchange(visible_, copy));
    visible_count = static_cast<std::int32_t>(BPOS_count(visible_));
    candidates_at_trim = candidates_added;
    return kOk;
  }

  DlstEntry RootPos() const override { return kRootPosition; }
  const char* sort_field() const override { return keys_.empty() ? "" : keys_[0].name; }

  // Remembers the answer and its rank for `rank_of`. An entry other than the root has no children,
  // which is no failure: it gives 0 and `kOk`. A rank past the end of the root's list gives 0 and
  // `kFailed`.
  StatusCode NthPos(GlobalState* /*gsv*/, DlstEntry parent, std::int32_t n, DlstEntry* out) override {
    *out = last_listed_ = IsRoot(parent) ? BPOS_nth(visible_, n) : 0;
    last_rank_ = n;
    return *out != 0 || !IsRoot(parent) ? kOk : kFailed;
  }

  // As the position is already the id, this only checks that the document is still visible.
  StatusCode DocAt(GlobalState* gsv, DlstEntry position, DocId* out) override {
    *out = rank_of(gsv, position) >= 0 ? position : 0;
    return *out != 0 ? kOk : kFailed;
  }

  StatusCode FindDoc(GlobalState* gsv, std::int32_t /*first*/, DocId document, DlstEntry* out) override {
    return DocAt(gsv, document, out);
  }

  // Counts from 1, which leaves 0 for a document that is not listed.
  std::int32_t PosToOrdinal(GlobalState* gsv, DlstEntry position) override {
    return std::max(rank_of(gsv, position) + 1, 0);
  }

  // Negative when `a` comes first. An unlisted position has the ordinal 0 and so goes before the
  // listed ones.
  int ComparePos(GlobalState* gsv, DlstEntry a, DlstEntry b) override {
    return PosToOrdinal(gsv, a) - PosToOrdinal(gsv, b);
  }

  // Counts from 0, unlike `PosToOrdinal`: the first document is 0 here and 1 there. A failure also
  // writes 0, so only the status tells them apart.
  StatusCode DocToOrdinal(GlobalState* gsv, DlstEntry root, DocId document, std::int32_t* out) override {
    const std::int32_t rank = IsRoot(root) ? rank_of(gsv, document) : kFailed;
    *out = std::max(rank, 0);
    return rank >= 0 ? kOk : kFailed;
  }

  // Goes on past a failure. If `failed` is given, it needs a place for each position, and the call
  // returns `kOk` with the failures noted there. If it is empty, one failure makes the whole call
  // fail, though the other documents are gone.
  StatusCode DeleteDocs(GlobalState* gsv, std::span<const DlstEntry> positions, DlstDeletion deletion,
                        std::span<std::uint8_t> failed) override {
    bool all_deleted = true;
    for (std::size_t i = 0; i < positions.size(); ++i) {
      const DocId document = positions[i];
      // Asks the visible tree first, so a document that is only pending is refused, and so is the
      // second of two equal positions.
      const bool deleted = rank_of(gsv, document) >= 0 && RslEntryDelete(gsv, this, document, deletion) == kOk;
      if (deleted) {
        // By its id, for the deletion has cleared its score, which may be a key.
        BTREE_delete_ids(gsv, visible_, document, 1);
        BTREE_delete_ids(gsv, pending_, document, 1);
        count_removed(1, 1);
      }
      if (!failed.empty()) failed[i] = !deleted;
      all_deleted = all_deleted && deleted;
    }
    return all_deleted || !failed.empty() ? kOk : kFailed;
  }

  StatusCode DeleteRange(GlobalState* gsv, DocId first, std::uint32_t count) override {
    // The trees may hold different parts of the range, so each is counted before and after. If 4
    // of the ids are visible and 10 pending, `count_removed` gets 4 and 10.
    const auto remove = [&](Btree* tree) {
      const std::uint32_t before = BPOS_count(tree);
      BTREE_delete_ids(gsv, tree, first, count);
      return static_cast<std::int32_t>(before - BPOS_count(tree));
    };
    count_removed(remove(visible_), remove(pending_));
    return kOk;
  }

 private:
  void list_documents(std::span<DocId> out) const override { BTREE_list_ids(visible_, out); }

  std::int32_t rank_of(GlobalState* gsv, DlstEntry position) {
    if (position == 0 || IsRoot(position)) return kFailed;
    // A reader asks for a position and then for its fields; that needs no search.
    if (position == last_listed_ && BPOS_nth(visible_, last_rank_) == position) return last_rank_;
    return RankIn(gsv, visible_, position);
  }

  /// The hits in the tree's order. That is the partition's, except for keys whose values its table does not hold.
  StatusCode make_batch(GlobalState* gsv, DocId base, std::span<const std::uint16_t> hits, std::vector<DocId>* out) {
    const std::size_t width = keys_.size();
    // One row of key values for each hit: with 3 keys, those of hit 2 are at 6 to 8.
    std::vector<DlstTypedValue> values(hits.size() * width);
    for (std::size_t i = 0; i < hits.size(); ++i)
      ZUM_TRY(BTREE_key_values(gsv, documents, base + hits[i], keys_.span(), values.data() + i * width));

    // Takes indexes into `hits`, not ids, so that it can find the rows of values.
    const auto precedes = [&](std::uint32_t a, std::uint32_t b) {
      for (std::size_t k = 0; k < width; ++k) {
        const int order = DlstValueCompare(gsv, values[a * width + k], values[b * width + k]);
        // A descending key turns the answer round: an order of 1 then puts `a` first. Equal or
        // incomparable values leave it to the next key.
        if (order != 0 && order != kNotComparable) return (order < 0) != keys_[k].flags.has(BtreeKeyFlag::kDescending);
      }
      return ties_ == TieOrder::kAscending ? hits[a] < hits[b] : hits[a] > hits[b];
    };
    out->resize(hits.size());
    std::iota(out->begin(), out->end(), 0);
    // One linear pass is enough when the hits are already in order.
    if (!std::is_sorted(out->begin(), out->end(), precedes)) std::stable_sort(out->begin(), out->end(), precedes);
    // Until here the entries are indexes. With a base of 1000 and hits 3 and 7, index 1 becomes
    // 1007.
    for (DocId& entry : *out)
      entry = base + hits[entry];
    return kOk;
  }

  SortProg* order_ = nullptr;  // Holds the names of the keys.
  HeapVector<BtreeKey> keys_;
  TieOrder ties_ = TieOrder::kDescending;
  Btree* visible_ = nullptr;
  Btree* pending_ = nullptr;  // The visible entries with all that have been added since.
  // The last answer of `NthPos`, with its rank below. The initial 0 matches nothing, as `rank_of`
  // rejects 0 first.
  DocId last_listed_ = 0;
  std::int32_t last_rank_ = 0;
};

}  // namespace

// Sets `out` only on success. After a failure at either step, `Free` disposes of the half-made
// list.
StatusCode BtrslNew(GlobalState* gsv, RankedList** out, const RslNewArgs& args) {
  auto* list = HeapNew<SortedResultList>(gsv, gsv->root_heap, HeapColor::kSortedResults);
  if (list == nullptr) return ReportFailure(gsv, msg::kResultListOutOfMemory);
  if (RslInit(gsv, list, args) != kOk || list->make_trees(gsv, args) != kOk) {
    list->Free(gsv);
    return kFailed;
  }
  *out = list;
  return kOk;
}

}  // namespace zum

// The result list for the plain score order. It has a bucket for each score, and never compares two hits.

#include <algorithm>
#include <array>
#include <numeric>
#include <optional>
#include <vector>

#include "core/containers/chunk_array.h"
#include "core/runtime/message.h"
#include "engine/doclist/access.h"
#include "engine/results/ranked_list.h"
#include "messages/result_lists.h"

namespace zum {
namespace {

// A position is a score in the top byte, and an index into that score's bucket below it.
constexpr int kIndexBits = 24;
constexpr DlstEntry kRootPosition = 0x7B000000;

// Score 5 and index 3 give 0x05000003. The index must stay below 2^24, or it would spill into the
// score. Position 0 is free to mean none, because the bucket of score 0 stays empty.
constexpr DlstEntry MakePosition(int score, std::uint32_t index) {
  return static_cast<DlstEntry>(score) << kIndexBits | index;
}
constexpr int ScoreAt(DlstEntry position) { return static_cast<int>(position >> kIndexBits); }
constexpr std::uint32_t IndexAt(DlstEntry position) { return position & ((1U << kIndexBits) - 1); }

/// The documents of one score: those added at the front since the last trim, the visible ones, and those added at the
/// back.
struct Bucket {
  std::uint32_t size() const { return documents != nullptr ? ARRX_count(documents) : 0; }
  std::uint32_t visible_end() const { return fresh + visible; }
  bool shows(std::uint32_t index) const { return index >= fresh && index < visible_end(); }

  /// Among the visible ones.
  std::optional<std::uint32_t> index_of(DocId document) const {
    for (std::uint32_t index = fresh; index < visible_end(); ++index) {
      if (ARRX_get(documents, index) == document) return index;
    }
    return std::nullopt;
  }

  ChunkArray* documents = nullptr;
  // Also the index of the first visible entry. Entries added at the back need no count of their
  // own: they are those from `visible_end()` to `size()`.
  std::uint32_t fresh = 0;
  std::uint32_t visible = 0;
};

// New hits go to either end of their score's bucket, outside the visible window, and `Trim` then
// widens the windows and cuts what exceeds the cap. Readers walk the buckets in rank order and
// look only inside the windows, so additions stay hidden from them until then.
class ScoreResultList final : public RankedList {
 public:
  void set_order(const RslNewArgs& args) {
    // Without keys the order is descending, as it is for a key with the descending flag.
    ascending_ = !args.keys.empty() && !args.keys[0].flags.has(SortFlag::kDescending);
    ties_ = args.ties;
  }

  void Free(GlobalState* gsv) override {
    release_fields(gsv);
    for (const Bucket& bucket : buckets_)
      ARRX_free(gsv, bucket.documents);
    HeapDelete(gsv, gsv->root_heap, this);
  }

  StatusCode AddHits(GlobalState* gsv, const PartitionHits& found) override {
    if (!found.scores.empty()) return add_grouped(gsv, found.base, found.hits, found.scores);

    // Indexed by local number, so hits 4, 9 and 2 need ten places. `hits` must not be empty here,
    // which `RslAdd` sees to by returning early.
    std::vector<std::uint8_t> scores(*std::max_element(found.hits.begin(), found.hits.end()) + 1);
    for (const std::uint16_t hit : found.hits)
      ZUM_TRY(read_score(gsv, found.base + hit, &scores[hit]));
    std::vector<std::uint16_t> hits(found.hits.begin(), found.hits.end());
    // Brings equal scores together, as `add_grouped` needs. The sort must be stable, since the
    // order within a score is the order of the ties.
    std::stable_sort(hits.begin(), hits.end(), [&](std::uint16_t a, std::uint16_t b) { return scores[a] < scores[b]; });
    return add_grouped(gsv, found.base, hits, scores);
  }

  StatusCode Trim(GlobalState* gsv) override {
    if (!needs_trim()) return kOk;
    first_changed = kNothingChanged;
    visible_count = 0;
    for (int rank = 0; rank < kMaxScore; ++rank) {
      Bucket& bucket = buckets_[score_of_rank(rank)];
      // What the better scores have left of the cap. With a cap of 10 and buckets of 6, 7 and 3 in
      // rank order, 6, 4 and 0 are kept; the rest is dropped for good.
      const std::uint32_t kept = std::min<std::uint32_t>(bucket.size(), cap - visible_count);
      const bool changed = bucket.size() != bucket.visible || kept != bucket.visible;
      // Counts the entries of the buckets ahead only, as additions at the front move everything in
      // this one. If 12 entries come before a changed bucket, the answer is 12, even when its own
      // first entries stayed in place.
      if (changed && first_changed == kNothingChanged) first_changed = visible_count;
      if (kept < bucket.size()) ARRX_truncate(gsv, bucket.documents, kept);
      bucket.fresh = 0;
      bucket.visible = kept;
      visible_count += static_cast<std::int32_t>(kept);
    }
    candidates_at_trim = candidates_added;
    return kOk;
  }

  DlstEntry RootPos() const override { return kRootPosition; }
  const char* sort_field() const override { return ""; }

  StatusCode NthPos(GlobalState* /*gsv*/, DlstEntry parent, std::int32_t n, DlstEntry* out) override {
    *out = 0;
    if (!IsRoot(parent)) return kOk;
    // `n` counts from 0. With 3, 0 and 4 visible in rank order, n = 4 leaves 1 after the first
    // bucket, passes the empty one and lands on the second entry of the third. A negative `n`
    // becomes a huge number and ends in failure.
    auto rest = static_cast<std::uint32_t>(n);
    for (int rank = 0; rank < kMaxScore; ++rank) {
      const Bucket& bucket = buckets_[score_of_rank(rank)];
      if (rest < bucket.visible) {
        *out = MakePosition(score_of_rank(rank), bucket.fresh + rest);
        return kOk;
      }
      rest -= bucket.visible;
    }
    return kFailed;
  }

  /// The root stands for the first document of the highest score.
  StatusCode DocAt(GlobalState* /*gsv*/, DlstEntry position, DocId* out) override {
    // Goes from the highest score down even in an ascending list, and stops once the root has been
    // replaced by a real position.
    for (int score = kMaxScore; score > 0 && IsRoot(position); --score) {
      if (buckets_[score].visible > 0) position = MakePosition(score, buckets_[score].fresh);
    }
    *out = shows(position) ? ARRX_get(buckets_[ScoreAt(position)].documents, IndexAt(position)) : 0;
    return *out != 0 ? kOk : kFailed;
  }

  // Counts from 1, so that 0 can tell that the position is not visible. The loop ends because a
  // visible position has a score above 0, which has a rank.
  std::int32_t PosToOrdinal(GlobalState* /*gsv*/, DlstEntry position) override {
    if (!shows(position)) return 0;
    std::uint32_t before = IndexAt(position) - buckets_[ScoreAt(position)].fresh;
    for (int rank = 0; score_of_rank(rank) != ScoreAt(position); ++rank)
      before += buckets_[score_of_rank(rank)].visible;
    return static_cast<std::int32_t>(before + 1);
  }

  int ComparePos(GlobalState* /*gsv*/, DlstEntry a, DlstEntry b) override {
    // A negative answer puts `a` first, and the root comes before everything else: for the root
    // against an entry this gives 0 - 1 = -1.
    if (IsRoot(a) || IsRoot(b)) return int{IsRoot(b)} - int{IsRoot(a)};
    if (ScoreAt(a) != ScoreAt(b)) return ascending_ ? ScoreAt(a) - ScoreAt(b) : ScoreAt(b) - ScoreAt(a);
    return static_cast<int>(IndexAt(a)) - static_cast<int>(IndexAt(b));
  }

  StatusCode FindDoc(GlobalState* gsv, std::int32_t first, DocId document, DlstEntry* out) override {
    *out = position_of(gsv, document);
    // `first` entries are passed over: with 3, the ordinals from 4 on qualify.
    if (*out != 0 && PosToOrdinal(gsv, *out) > first) return kOk;
    *out = 0;
    return kFailed;
  }

  StatusCode DocToOrdinal(GlobalState* gsv, DlstEntry root, DocId document, std::int32_t* out) override {
    const DlstEntry position = IsRoot(root) ? position_of(gsv, document) : 0;
    *out = position != 0 ? PosToOrdinal(gsv, position) - 1 : 0;
    return position != 0 ? kOk : kFailed;
  }

  StatusCode DeleteDocs(GlobalState* gsv, std::span<const DlstEntry> positions, DlstDeletion deletion,
                        std::span<std::uint8_t> failed) override {
    // From the highest position down, so that no deletion moves an entry that is still to go.
    std::vector<std::size_t> order(positions.size());
    // Sorts indices rather than the positions themselves, so that each outcome lands in `failed`
    // at the caller's own place.
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return positions[a] > positions[b]; });

    bool all_deleted = true;
    bool deleted = false;
    std::optional<DlstEntry> previous;
    for (const std::size_t i : order) {
      // A position given twice is deleted once and shares the outcome; a second deletion would hit
      // the entry that moved into its place.
      if (positions[i] != previous) deleted = delete_entry(gsv, positions[i], deletion) == kOk;
      previous = positions[i];
      if (!failed.empty()) failed[i] = !deleted;
      all_deleted = all_deleted && deleted;
    }
    // With `failed` given, the call succeeds and the failures are told there alone.
    return all_deleted || !failed.empty() ? kOk : kFailed;
  }

  StatusCode DeleteRange(GlobalState* gsv, DocId first, std::uint32_t count) override {
    for (Bucket& bucket : buckets_) {
      // The loop lowers `fresh` and `visible` as it goes, so the old bounds are needed to tell
      // which part an index belonged to.
      const Bucket before = bucket;
      const std::uint32_t size = bucket.size();
      std::uint32_t kept = 0;
      for (std::uint32_t index = 0; index < size; ++index) {
        const DocId document = ARRX_get(bucket.documents, index);
        // The difference avoids the sum of `first` and `count`, which could overflow. For 100 and
        // 10, document 109 gives 9 and goes, 110 gives 10 and stays.
        if (document < first || document - first >= count) {
          // Survivors close up in place; `kept` never passes `index`, so nothing unread is
          // overwritten.
          ARRX_set(bucket.documents, kept++, document);
        } else if (index < before.visible_end()) {
          --(index < before.fresh ? bucket.fresh : bucket.visible);
        }
      }
      if (kept < size) ARRX_truncate(gsv, bucket.documents, kept);
      count_removed(static_cast<std::int32_t>(before.visible - bucket.visible), static_cast<std::int32_t>(size - kept));
    }
    return kOk;
  }

 private:
  /// The scores in the list's order have the ranks from 0.
  int score_of_rank(int rank) const { return ascending_ ? rank + 1 : kMaxScore - rank; }

  bool shows(DlstEntry position) const {
    // The top byte of a position can exceed the last bucket, so the score is checked before it is
    // used as an index.
    return ScoreAt(position) <= kMaxScore && buckets_[ScoreAt(position)].shows(IndexAt(position));
  }

  void list_documents(std::span<DocId> out) const override {
    auto next = out.begin();
    for (int rank = 0; rank < kMaxScore; ++rank) {
      const Bucket& bucket = buckets_[score_of_rank(rank)];
      for (std::uint32_t index = bucket.fresh; index < bucket.visible_end() && next != out.end(); ++index)
        *next++ = ARRX_get(bucket.documents, index);
    }
  }

  StatusCode read_score(GlobalState* gsv, DocId document, std::uint8_t* out) const {
    *out = kMaxScore;
    const TField* field = DlfdFind(gsv, score_field.data(), HashMiss::kQuiet);
    if (field == nullptr) return kOk;
    std::int32_t value = 0;
    if (DlstFieldGet(gsv, documents, document, field->name(), &value) != kOk) return kFailed;
    // A nonzero value in a field of another width counts as `kMaxScore`, since the cast to a byte
    // would turn 256 into 0. A missing field gives the same score to all, which leaves the order
    // to the ties.
    if (field->width == VectorKind::kScore || value == 0) *out = RankedScore(static_cast<std::uint8_t>(value));
    return kOk;
  }

  /// 0 for none. The score field only tells where to look first, for an application may have written to it since.
  DlstEntry position_of(GlobalState* gsv, DocId document) const {
    std::uint8_t likely = 0;
    static_cast<void>(read_score(gsv, document, &likely));
    // Starts at the likely bucket and wraps around: from 70 it goes up to the last, then from 0 to
    // 69. A document that is not listed costs a look at every visible entry.
    for (std::size_t step = 0; step < buckets_.size(); ++step) {
      const auto score = static_cast<int>((likely + step) % buckets_.size());
      if (const auto index = buckets_[score].index_of(document)) return MakePosition(score, *index);
    }
    return 0;
  }

  /// Equal scores are neighbours in `hits`.
  StatusCode add_grouped(GlobalState* gsv, DocId base, std::span<const std::uint16_t> hits,
                         std::span<const std::uint8_t> scores) {
    // Partitions come newest first, so a bucket stays in the order of its ties by growing at one end.
    const bool at_front = (last_base_ < base) != (ties_ == TieOrder::kAscending);
    while (!hits.empty()) {
      const std::uint8_t score = RankedScore(scores[hits.front()]);
      const auto run_end =
          std::find_if(hits.begin(), hits.end(), [&](std::uint16_t hit) { return RankedScore(scores[hit]) != score; });
      // A run of score 0 is passed over here, which is what keeps that bucket empty.
      if (score > 0 && SrslReserve(gsv, &buckets_[score], base, {hits.begin(), run_end}, at_front) != kOk) {
        return ReportFailure(gsv, msg::kResultListOutOfMemory);
      }
      hits = {run_end, hits.end()};
    }
    last_base_ = base;
    return kOk;
  }

  /// Makes room for as many hits of a run as could come within the cap, and stores those.
  StatusCode SrslReserve(GlobalState* gsv, Bucket* bucket, DocId base, std::span<const std::uint16_t> run,
                         bool at_front) {
    // Signed and wide, so that a bucket already beyond the cap gives a negative room, clamped to
    // 0. With a cap of 500 and 480 entries ahead, a run of 50 stores 20; at the front nothing is
    // ahead and all 50 go in.
    const std::int64_t ahead = at_front ? 0 : bucket->visible_end();
    const auto room = static_cast<std::uint32_t>(std::clamp<std::int64_t>(cap - ahead, 0, std::ssize(run)));
    if (room == 0) return kOk;
    if (bucket->documents == nullptr) ZUM_TRY(ARRX_new(gsv, &bucket->documents));
    ZUM_TRY(ARRX_reserve(gsv, bucket->documents, room, at_front ? ArrayEnd::kFront : ArrayEnd::kBack));
    for (const std::uint16_t hit : run.first(room))
      ARRX_put(bucket->documents, base + hit);
    // Moves the window past the new entries, which would otherwise show at once in place of older
    // ones.
    if (at_front) bucket->fresh += room;
    return kOk;
  }

  StatusCode delete_entry(GlobalState* gsv, DlstEntry position, DlstDeletion deletion) {
    if (!shows(position)) return kFailed;
    Bucket& bucket = buckets_[ScoreAt(position)];
    // Comes before the entry is taken out, so a failure leaves the document listed and the counts
    // unchanged.
    ZUM_TRY(RslEntryDelete(gsv, this, ARRX_get(bucket.documents, IndexAt(position)), deletion));
    ZUM_TRY(ARRX_delete(gsv, bucket.documents, IndexAt(position)));
    --bucket.visible;
    count_removed(1, 1);
    return kOk;
  }

  std::array<Bucket, kMaxScore + 1> buckets_;  // That of the score 0 stays empty.
  // Compared with the next base to choose the end that grows. For descending ties a higher base
  // goes to the front and a lower one to the back; for ascending ties it is the reverse.
  DocId last_base_ = 0;
  bool ascending_ = false;
  TieOrder ties_ = TieOrder::kDescending;
};

}  // namespace

StatusCode SrslNew(GlobalState* gsv, RankedList** out, const RslNewArgs& args) {
  auto* list = HeapNew<ScoreResultList>(gsv, gsv->root_heap, HeapColor::kScoreResults);
  if (list == nullptr) return ReportFailure(gsv, msg::kResultListOutOfMemory);
  if (RslInit(gsv, list, args) != kOk) {
    // Needed even for a half-filled list, as `RslInit` may already hold a reference to the score
    // field.
    list->Free(gsv);
    return kFailed;
  }
  list->set_order(args);
  *out = list;
  return kOk;
}

}  // namespace zum

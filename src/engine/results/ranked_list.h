// The best hits of a retrieval, in order. Hits arrive partition by partition, and readers see them from the next trim
// on, so that the list holds still while it is read.
#pragma once

#include <cstdint>
#include <span>

#include "core/runtime/heap_vector.h"
#include "engine/doclist/result_list.h"
#include "engine/sorting/sort_program.h"

namespace zum {

inline constexpr std::int32_t kDefaultResultCap = 500;
inline constexpr std::int32_t kNothingChanged = -1;

/// What one partition contributes.
struct PartitionHits {
  DocId base = 0;
  std::uint16_t document_count = 0;
  std::uint16_t candidate_count = 0;    ///< The documents that passed the restriction.
  std::span<const std::uint16_t> hits;  ///< Local numbers, in the list's order.
  /// Hits that are counted, but left out of `hits`: those of a score beyond the cap, which no list of the plain score
  /// order would keep.
  std::uint32_t unlisted = 0;
  std::span<const std::uint8_t> scores;  ///< By local number. When empty, the score field is asked.
};

/// What the two kinds of result list share.
struct RankedList : ResultList {
  /// Frees the list, and its references to the two fields.
  virtual void Free(GlobalState* gsv) = 0;
  /// Takes the visible entries at those positions out; see `DlstDriver::Delete`.
  [[nodiscard]] virtual StatusCode DeleteDocs(GlobalState* gsv, std::span<const DlstEntry> positions,
                                              DlstDeletion deletion, std::span<std::uint8_t> failed) = 0;
  /// Makes what was added visible, as far as the cap allows.
  [[nodiscard]] virtual StatusCode Trim(GlobalState* gsv) = 0;
  /// The position of a document among the visible entries from the `first` on.
  [[nodiscard]] virtual StatusCode FindDoc(GlobalState* gsv, std::int32_t first, DocId document, DlstEntry* out) = 0;
  /// Stores the hits without showing them. `RslAdd` does the counting.
  [[nodiscard]] virtual StatusCode AddHits(GlobalState* gsv, const PartitionHits& found) = 0;
  /// The first visible documents: `count` of them, or all when that is negative.
  [[nodiscard]] StatusCode Export(GlobalState* gsv, HeapVector<DocId>* out, std::int32_t count = -1);
  /// Sets `field` to 1 in every visible document.
  [[nodiscard]] StatusCode Walk(GlobalState* gsv, const char* field);

  StatusCode Flush(GlobalState* gsv) final;
  std::int32_t Count(GlobalState* /*gsv*/, DlstEntry position) final { return IsRoot(position) ? visible_count : 0; }

  bool has_unmerged_hits() const { return candidates_added != candidates_at_trim; }

  std::int32_t visible_count = 0;
  std::int32_t candidates_at_trim = 0;
  std::int32_t hits_added = 0;
  std::int32_t candidates_added = 0;
  std::int32_t cap = kDefaultResultCap;  ///< May be lowered; that tells from the next trim on.
  std::int32_t documents_searched = 0;
  std::int32_t documents_total = 0;
  std::int32_t additions = 0;
  std::int32_t first_changed = kNothingChanged;  ///< The leading entries that the last change left alone.
  std::int32_t pending_candidates = 0;           ///< Those whose scores the score field still holds needlessly.
  bool owns_scores = false;                      ///< Nobody else counts on the values of the score field.
  bool scores_in_transit = false;                ///< That field has the scores of hits that are yet to be added.

 protected:
  ~RankedList() = default;

  /// Fills all of `out` with the first visible documents.
  virtual void list_documents(std::span<DocId> out) const = 0;
  bool needs_trim() const { return has_unmerged_hits() || visible_count > cap; }
  void count_removed(std::int32_t visible, std::int32_t all);
  void release_fields(GlobalState* gsv);
};

struct RslNewArgs {
  Dlst* documents = nullptr;
  const char* score_field = "";
  const char* restriction_field = "";
  std::span<const SortKey> keys;  ///< Copied. None stand for the descending score.
  TieOrder ties = TieOrder::kDescending;
  std::int32_t cap = 0;  ///< 0 for `kDefaultResultCap`.
};

/// Whether the keys ask for nothing but the order of the scores, up or down.
bool RslIsScoreSort(std::span<const SortKey> keys);

/// A list of the kind that suits the keys.
[[nodiscard]] StatusCode RslNew(GlobalState* gsv, RankedList** out, const RslNewArgs& args);
/// The first addition with hits is visible at once.
[[nodiscard]] StatusCode RslAdd(GlobalState* gsv, RankedList* list, const PartitionHits& found);
/// Trims the list. Once in a while it also has its own score field forget all but the visible documents.
[[nodiscard]] StatusCode RslFlush(GlobalState* gsv, RankedList* list);

// For the two kinds.

[[nodiscard]] StatusCode SrslNew(GlobalState* gsv, RankedList** out, const RslNewArgs& args);
[[nodiscard]] StatusCode BtrslNew(GlobalState* gsv, RankedList** out, const RslNewArgs& args);
/// Fills in the shared members of a new list. The list is to be freed after a failure too.
[[nodiscard]] StatusCode RslInit(GlobalState* gsv, RankedList* list, const RslNewArgs& args);
/// Deletes the document itself if the deletion reaches that far, and then takes it out of the list's two fields.
[[nodiscard]] StatusCode RslEntryDelete(GlobalState* gsv, RankedList* list, DocId document, DlstDeletion deletion);

}  // namespace zum

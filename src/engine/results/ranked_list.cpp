/*
 * Carries out the steps that do not depend on how a result list stores its hits, and leaves
 * storing, trimming and listing to the virtual methods of the kind that `RslNew` picks from the
 * sort keys. `RslAdd` counts a partition's hits and hands them to `AddHits`, and `RslFlush` then
 * shows them through `Trim` before it considers shrinking the score field. The counters tie these
 * together: candidates added since the last trim mark the list as unmerged, and deletions must go
 * through `count_removed` to keep that mark right.
 */
#include "engine/results/ranked_list.h"

#include <algorithm>

#include "core/base/scope_guard.h"
#include "core/containers/sort.h"
#include "core/runtime/message.h"
#include "engine/doclist/access.h"
#include "messages/result_lists.h"
#include "topic/sets/session.h"

namespace zum {
namespace {

// Dropping the scores of lost hits pays only when there are many, and few that stay.
constexpr std::int32_t kCandidatesBeforeCompaction = 10000;
constexpr std::int32_t kLargestCapToCompact = 32768;

ScoreVector* ValuesOf(GlobalState* gsv, const TFieldName& name) {
  const TField* field = DlfdFind(gsv, name.data(), HashMiss::kQuiet);
  return field != nullptr ? field->values : nullptr;
}

StatusCode ForgetDocument(GlobalState* gsv, const RankedList* list, const TFieldName& field, DocId document) {
  return ValuesOf(gsv, field) != nullptr ? DlstFieldSet(gsv, list->documents, document, field.data(), 0) : kOk;
}

}  // namespace

StatusCode RankedList::Export(GlobalState* gsv, HeapVector<DocId>* out, std::int32_t count) {
  *out = {gsv, gsv->root_heap};
  if (out->resize(count < 0 ? visible_count : std::min(count, visible_count)) != kOk) {
    return ReportFailure(gsv, msg::kResultListOutOfMemory);
  }
  list_documents(out->span());
  return kOk;
}

StatusCode RankedList::Walk(GlobalState* gsv, const char* field) {
  HeapVector<DocId> visible;
  ZUM_TRY(Export(gsv, &visible));
  for (const DocId document : visible)
    ZUM_TRY(DlstFieldSet(gsv, documents, document, field, 1));
  return kOk;
}

StatusCode RankedList::Flush(GlobalState* gsv) { return RslFlush(gsv, this); }

// A merged list must stay merged, so its two candidate counts are set equal again. Otherwise only
// the visible part leaves the trim count: with 100 added and 80 at the trim, removing 5 of which 3
// were visible gives 95 and 77, so 18 of the 20 stay unmerged.
void RankedList::count_removed(std::int32_t visible, std::int32_t all) {
  const bool was_merged = !has_unmerged_hits();
  visible_count -= visible;
  hits_added -= all;
  candidates_added -= all;
  candidates_at_trim = was_merged ? candidates_added : candidates_at_trim - visible;
}

void RankedList::release_fields(GlobalState* gsv) {
  DlfdDrop(gsv, &score_field);
  DlfdDrop(gsv, &restriction_field);
}

bool RslIsScoreSort(std::span<const SortKey> keys) {
  return keys.empty() || (keys.size() == 1 && keys[0].is_score() && !keys[0].flags.has(SortFlag::kGrouping));
}

StatusCode RslNew(GlobalState* gsv, RankedList** out, const RslNewArgs& args) {
  *out = nullptr;
  return RslIsScoreSort(args.keys) ? SrslNew(gsv, out, args) : BtrslNew(gsv, out, args);
}

StatusCode RslInit(GlobalState* gsv, RankedList* list, const RslNewArgs& args) {
  list->documents = args.documents;
  list->cap = args.cap > 0 ? args.cap : kDefaultResultCap;
  ZUM_TRY(DlfdKeep(gsv, args.score_field, &list->score_field));
  return DlfdKeep(gsv, args.restriction_field, &list->restriction_field);
}

StatusCode RslAdd(GlobalState* gsv, RankedList* list, const PartitionHits& found) {
  KsvLock(gsv, true);
  const ScopeGuard unlock([&] { KsvLock(gsv, false); });

  // Counted before the return for empty hits, so a partition of candidates without hits still
  // makes the next trim run.
  list->hits_added += static_cast<std::int32_t>(found.hits.size() + found.unlisted);
  list->candidates_added += found.candidate_count;
  if (list->score_field[0] != '\0') list->pending_candidates += found.candidate_count;
  if (found.hits.empty()) return kOk;

  ZUM_TRY(list->AddHits(gsv, found));
  return ++list->additions == 1 ? list->Trim(gsv) : kOk;
}

StatusCode RslFlush(GlobalState* gsv, RankedList* list) {
  ZUM_TRY(list->Trim(gsv));
  const bool pays = list->pending_candidates >= kCandidatesBeforeCompaction && list->cap <= kLargestCapToCompact &&
                    list->visible_count > 0;
  ScoreVector* scores = ValuesOf(gsv, list->score_field);
  if (!pays || scores == nullptr || !list->owns_scores || list->scores_in_transit) return kOk;

  HeapVector<DocId> visible;
  ZUM_TRY(list->Export(gsv, &visible));
  // `Export` gives the documents in rank order, while the keys are passed in ascending order.
  SORT_u32(gsv, visible.span(), SortOrder::kAscending);
  if (TDIM_set_keys(gsv, scores, visible.span()) != kOk) return kFailed;
  // Reset only after success, so that a failed attempt is made again at the next flush.
  list->pending_candidates = 0;
  return kOk;
}

StatusCode RslEntryDelete(GlobalState* gsv, RankedList* list, DocId document, DlstDeletion deletion) {
  if (deletion.reach() <= DlstDeletion::kFromResult) return kOk;
  // The document goes first: if that fails, its values in both fields are left alone. A failure to
  // clear the score is ignored, one to clear the restriction is not.
  if (DlstDelete(gsv, list->documents, {&document, 1}, deletion) != kOk) return kFailed;
  if (ForgetDocument(gsv, list, list->restriction_field, document) != kOk) return kFailed;
  static_cast<void>(ForgetDocument(gsv, list, list->score_field, document));
  return kOk;
}

}  // namespace zum

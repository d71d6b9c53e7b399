/*
 * Creates, registers, finds and frees retrievals, and passes the hits of each searched partition
 * to a result list. PretNew builds a retrieval in a fixed order, since the fields, the sort
 * program and the list each use what was set up before them; a failure at any step goes through
 * PretRelease. Registered retrievals share one object map in the global state, created on first
 * use. The lifetime is counted: the owner holds one reference and a run holds another, and
 * whichever is given up last through PretEndUse deletes the retrieval. During a run,
 * RetDefaultCallback takes a partition's hits to PretAddHit, which updates the totals and tells
 * the list's callback.
 */
#include "engine/retrieval/retrieval.h"

#include <utility>

#include "core/base/scope_guard.h"
#include "core/runtime/heap_ptr.h"
#include "core/runtime/memory.h"
#include "core/runtime/message.h"
#include "core/tasks/task.h"
#include "engine/retrieval/restriction.h"
#include "engine/retrieval/result_key.h"
#include "messages/programs.h"
#include "storage/options/preferences.h"

namespace zum {

struct PretRegistry {
  ObjectMap* retrievals;
  // Shared by all slots and raised at each registration, so a slot that is used again gets a
  // different id.
  std::uint16_t generation;
};

namespace {

constexpr int kSlotBits = 16;
/// In the setting "_retrieval".
constexpr std::int32_t kAscendingTiesBit = 1;
constexpr SortKey kBestScoreFirst = {.flags = SortFlag::kDescending};

// Relies on ObjectId being no wider than kSlotBits, so that the cast drops the generation.
ObjectId SlotOf(RetrievalId id) { return static_cast<ObjectId>(id); }

StatusCode Register(GlobalState* gsv, Retrieval* retrieval) {
  if (gsv->retrievals == nullptr) {
    auto registry = MakeHeapPtr<PretRegistry>(gsv, gsv->root_heap, HeapColor::kRetrieval);
    if (!registry || OMAP_new(gsv, &registry->retrievals) != kOk) return ReportFailure(gsv, msg::kProgramOutOfMemory);
    gsv->retrievals = registry.release();
  }
  PretRegistry* registry = gsv->retrievals;
  const ObjectId slot = OMAP_add(gsv, registry->retrievals, retrieval);
  if (slot == kNoObject) return ReportFailure(gsv, msg::kTooManyRetrievals);
  // Skips 0 when the counter wraps from 65535, so no id is ever 0; PretRelease takes an id of 0 to
  // mean that registration was not reached.
  if (++registry->generation == 0) ++registry->generation;
  // Widened before the shift, to keep the high bit of the generation. Generation 3 in slot 5 gives
  // 0x00030005.
  retrieval->id = RetrievalId{registry->generation} << kSlotBits | slot;
  return kOk;
}

bool KeepsScores(const EvalContext& scope) {
  return scope.mode != EvalMode::kDeliverOperands && scope.mode != EvalMode::kUnstored;
}

StatusCode MakeQueryField(GlobalState* gsv, Retrieval* retrieval, const PretNewArgs& args) {
  ZUM_TRY(DlfdKeep(gsv, args.query_field, &retrieval->query_field));
  // A field named by the caller wins over the topic. With neither, the name stays empty and no
  // field is made.
  if (retrieval->query_field[0] != '\0' || args.query == kNoTopic) return kOk;

  // The context points at the retrieval's own copy of the scope, which does not depend on how long
  // the caller keeps its one.
  const DlfdNewArgs request = {.kind = KeepsScores(retrieval->scope) ? TFieldKind::kStored : TFieldKind::kComputed,
                               .tree = args.query,
                               .context = &retrieval->scope,
                               .width = VectorKind::kScore,
                               .partial_cache = args.minimum_score != 0};
  // Marks the scores as this retrieval's own: MakeList copies the mark to the list, and a run
  // deletes the values of a closed partition only from owned fields.
  retrieval->request.query.owned = true;
  return DlfdNewNumbered(gsv, request, &retrieval->query_field);
}

StatusCode MakeFields(GlobalState* gsv, Retrieval* retrieval, const PretNewArgs& args) {
  // Replaces the whole request, so it must come before MakeQueryField sets `owned`. The names are
  // pointers into the retrieval's own arrays, which may be filled afterwards, and the retrieval
  // must not move in memory.
  retrieval->request = {
      .restriction = {.name = retrieval->restriction_field.data(), .cache_only = args.restriction_cache_only},
      .query = {.name = retrieval->query_field.data(), .cache_only = args.query_cache_only},
      .topic_index_stale = &retrieval->topic_index_stale};
  for (std::size_t i = 0; i < args.further_fields.size(); ++i)
    ZUM_TRY(DlfdKeep(gsv, args.further_fields[i], &retrieval->further_fields[i]));
  ZUM_TRY(MakeQueryField(gsv, retrieval, args));
  return PretSecurity(gsv, retrieval, args);
}

StatusCode MakeList(GlobalState* gsv, Retrieval* retrieval, std::int32_t cap) {
  RankedList* results = nullptr;
  ZUM_TRY(RslNew(gsv, &results,
                 {.documents = SessionList(gsv),
                  .score_field = retrieval->query_field.data(),
                  .restriction_field = retrieval->restriction_field.data(),
                  .keys = retrieval->sort->keys.span(),
                  .ties = retrieval->ties,
                  .cap = cap}));
  results->owns_scores = retrieval->request.query.owned;
  Dlst* list = nullptr;
  if (ResultKeyNew(gsv, &list, results, retrieval) == kOk) return kOk;
  // Without a ResultKey list to hold them, the results are still this function's to free.
  results->Free(gsv);
  return kFailed;
}

StatusCode Build(GlobalState* gsv, Retrieval* retrieval, const PretNewArgs& args, bool with_list) {
  // The setting overrides the caller's tie order. Only the lowest bit counts: 3 turns it on, 2
  // does not.
  const bool ascending = (PREF_get(gsv, "_retrieval").number & kAscendingTiesBit) != 0;
  retrieval->ties = ascending ? TieOrder::kAscending : args.ties;
  retrieval->search = args.search;
  retrieval->no_yield = args.no_yield;
  retrieval->continuous = args.continuous;
  ZUM_TRY(Register(gsv, retrieval));
  ZUM_TRY(MakeFields(gsv, retrieval, args));

  // The default key is only for a list without keys. With neither list nor keys, the span stays
  // empty and the last argument below is true.
  const auto keys = with_list && args.keys.empty() ? std::span(&kBestScoreFirst, 1) : args.keys;
  ZUM_TRY(SortProgNew(gsv, &retrieval->sort, keys, args.minimum_score, retrieval->ties, keys.empty()));
  ZUM_TRY(PretPrcNew(gsv, &retrieval->processed));
  return with_list ? MakeList(gsv, retrieval, args.cap) : kOk;
}

void TellList(GlobalState* gsv, Retrieval* retrieval, ResultEvent event) {
  const RankedList* results = retrieval->results;
  if (results == nullptr || results->callback == nullptr) return;
  // A refusal by the list's callback is not an error: the run stops before its next partition and
  // keeps its status.
  if (results->callback(gsv, results->callback_datum, retrieval->list, event) != kOk) retrieval->stop = true;
}

void EndTask(GlobalState* gsv, Retrieval* retrieval) {
  const int code = retrieval->status < 0 ? kFailed : kOk;
  // A task cannot wait for its own end. It is only marked here, and the run gives up its reference
  // when it unwinds.
  if (retrieval->task == TASK_current(gsv)) {
    TASK_kill(gsv, retrieval->task, code);
    return;
  }
  // It is awaited, because its owner may go on to close the partition that it is in.
  TASK_destroy(gsv, retrieval->task, code);
  // A run that had started has cleared `task` and given up its reference by now. If the task ended
  // before its first step, both are still as RetEngStart left them, and are undone here.
  const bool never_ran = retrieval->task != nullptr && retrieval->walker == nullptr;
  if (never_ran) {
    retrieval->task = nullptr;
    --retrieval->references;
  }
}

}  // namespace

StatusCode PretNew(GlobalState* gsv, Retrieval** out, Dlst** list, const PretNewArgs& args, const EvalContext* scope) {
  if (list != nullptr) *list = nullptr;
  *out = nullptr;
  auto* retrieval = HeapNew<Retrieval>(gsv, gsv->root_heap, HeapColor::kRetrieval);
  if (retrieval == nullptr) return ReportFailure(gsv, msg::kProgramOutOfMemory);
  // Also handles a half-built retrieval, whose later members are still null.
  ScopeGuard undo([&] { PretRelease(gsv, retrieval); });
  if (scope != nullptr) retrieval->scope = *scope;
  if (Build(gsv, retrieval, args, list != nullptr) != kOk) return kFailed;

  undo.dismiss();
  if (list != nullptr) *list = retrieval->list;
  *out = retrieval;
  return kOk;
}

StatusCode PretRelease(GlobalState* gsv, Retrieval* retrieval) {
  if (retrieval == nullptr) return kOk;
  const StatusCode status = retrieval->status;
  // Keeps the run from reporting its end to the owner while EndTask waits for it.
  retrieval->callback = nullptr;
  retrieval->stop = true;
  ResultKeyDetach(retrieval);
  // Removed before the wait below, so that other tasks cannot find a retrieval that is going away.
  if (retrieval->id != 0) OMAP_remove(gsv->retrievals->retrievals, SlotOf(retrieval->id));
  if (retrieval->task != nullptr) EndTask(gsv, retrieval);
  PretEndUse(gsv, retrieval);
  return status;
}

void PretEndUse(GlobalState* gsv, Retrieval* retrieval) {
  // Released in the middle of a run, the count goes from 2 to 1 and the members stay usable; the
  // end of the run takes it to 0.
  if (--retrieval->references > 0) return;
  PretPrcFree(gsv, retrieval->processed);
  DlfdDrop(gsv, &retrieval->restriction_field);
  DlfdDrop(gsv, &retrieval->query_field);
  DlfdDrop(gsv, &retrieval->given_restriction);
  for (TFieldName& name : retrieval->further_fields)
    DlfdDrop(gsv, &name);
  SortProgFree(gsv, retrieval->sort);
  HeapDelete(gsv, gsv->root_heap, retrieval);
}

StatusCode PretReleaseAll(GlobalState* gsv) {
  if (gsv->retrievals == nullptr) return kOk;
  ObjectId cursor = 0;
  while (Retrieval* retrieval = PretNext(gsv, &cursor))
    PretRelease(gsv, retrieval);
  OMAP_free(gsv, gsv->retrievals->retrievals);
  HeapDelete(gsv, gsv->root_heap, std::exchange(gsv->retrievals, nullptr));
  return kOk;
}

Retrieval* PretFind(GlobalState* gsv, RetrievalId id) {
  if (gsv->retrievals == nullptr) return nullptr;
  auto* retrieval = static_cast<Retrieval*>(OMAP_get(gsv->retrievals->retrievals, SlotOf(id)));
  // The slot may since have gone to another retrieval, so the whole id is compared, generation
  // included.
  return retrieval != nullptr && retrieval->id == id ? retrieval : nullptr;
}

Retrieval* PretFind(GlobalState* gsv, const Dlst* list) {
  ObjectId cursor = 0;
  while (Retrieval* retrieval = PretNext(gsv, &cursor)) {
    // Retrievals without a list hold null here, so a null argument must not match them.
    if (list != nullptr && retrieval->list == list) return retrieval;
  }
  return nullptr;
}

Retrieval* PretNext(GlobalState* gsv, ObjectId* cursor) {
  return gsv->retrievals != nullptr ? static_cast<Retrieval*>(OMAP_next(gsv->retrievals->retrievals, cursor)) : nullptr;
}

StatusCode PretAddHit(GlobalState* gsv, Retrieval* retrieval, const PartitionHits& found) {
  RankedList* results = retrieval->results;
  if (results == nullptr) return kOk;
  StatusCode status =
      AllocationLimitReached(gsv) ? ReportFailure(gsv, msg::kHitsBeyondAllocationLimit) : RslAdd(gsv, results, found);
  // Cleared before the flush and the callback, which therefore see the scores as arrived.
  results->scores_in_transit = false;
  results->documents_searched += found.document_count;
  // Partitions that appeared after the run began can exceed the first estimate: with 900 searched
  // of 1000, another 200 raise the total to 1100.
  results->documents_total = std::max(results->documents_total, results->documents_searched);
  if (status == kOk && results->flush_on_add) status = RslFlush(gsv, results);
  // Told even when adding failed; the failure is returned afterwards and ends the run.
  TellList(gsv, retrieval, ResultEvent::kHitsAdded);
  return status;
}

StatusCode RetDefaultCallback(GlobalState* gsv, void* /*datum*/, Retrieval* retrieval, RetrievalEvent event,
                              const RetPart* part) {
  // The end of a run reaches the list as kIdle too, just as a pause of a continuous run does.
  if (event != RetrievalEvent::kPartition) {
    TellList(gsv, retrieval, ResultEvent::kIdle);
    return kOk;
  }
  // The spans borrow the part's memory, which the run frees after this callback. With 50 hits of
  // which 10 are listed, `unlisted` is 40.
  return PretAddHit(gsv, retrieval,
                    {.base = part->partition->base,
                     .document_count = part->document_count,
                     .candidate_count = part->candidate_count,
                     .hits = part->hits.span(),
                     .unlisted = static_cast<std::uint32_t>(part->hit_count - part->hits.size()),
                     .scores = part->scores.span()});
}

}  // namespace zum

#include "engine/retrieval/run.h"

#include <algorithm>
#include <bit>
#include <new>
#include <utility>

#include "core/base/scope_guard.h"
#include "core/runtime/memory.h"
#include "core/runtime/message.h"
#include "core/tasks/task.h"
#include "engine/partition/owner.h"
#include "engine/partition/partition_set.h"
#include "engine/sorting/hit_sort.h"
#include "messages/programs.h"
#include "messages/spanning_lists.h"

namespace zum {

/// How far one run has come.
struct RetWalker {
  Retrieval* retrieval = nullptr;
  bool in_task = false;
  std::uint32_t lowest_order_key = 0;
  std::uint32_t highest_sequence = 0;
  SpanWlEntries spanning_entries;
  bool waiting = false;
};

namespace {

StatusCode Tell(GlobalState* gsv, Retrieval* retrieval, RetrievalEvent event, const RetPart* part = nullptr) {
  if (retrieval->callback == nullptr) return kOk;
  return retrieval->callback(gsv, retrieval->callback_datum, retrieval, event, part);
}

StatusCode RetWalkerDone(GlobalState* gsv, RetWalker* walker, const Partition* partition) {
  Retrieval* retrieval = walker->retrieval;
  walker->lowest_order_key = std::min(walker->lowest_order_key, partition->order_key);
  walker->highest_sequence = std::max(walker->highest_sequence, partition->sequence);
  retrieval->total_partitions = std::max(retrieval->total_partitions, ++retrieval->partitions_processed);
  retrieval->documents_processed += partition->document_count;
  retrieval->total_documents = std::max(retrieval->total_documents, retrieval->documents_processed);
  return PretPrcMark(gsv, retrieval->processed, partition->base, partition->document_count);
}

/// The partition was closed while the search had yielded. Its `DocId`s are now those of its successor, if any.
void ForgetPartition(GlobalState* gsv, const RetPartRequest& request, const Partition* partition) {
  for (const SearchField& searched : {request.restriction, request.query}) {
    TField* field = searched.owned ? DlfdFind(gsv, searched.name, HashMiss::kQuiet) : nullptr;
    if (field != nullptr) static_cast<void>(DlfdDeleteRange(gsv, field, partition->base, partition->document_count));
  }
}

/// Hits that only go to a result list need not be listed beyond what it can keep. 0 for all.
std::uint32_t KeptPerScore(const Retrieval& retrieval) {
  const RankedList* results = retrieval.results;
  if (retrieval.callback != RetDefaultCallback || results == nullptr || results->cap <= 0) return 0;
  return static_cast<std::uint32_t>(results->cap);
}

/// The rows of the hits that the search lists are read before it hands them out: a document table whose values do not
/// read soundly is damage, which leaves the partition out of this search and the next ones, rather than giving keys
/// that are wrong. The hits that are not listed are never handed out, and cost nothing.
StatusCode CheckListedRows(GlobalState* gsv, RetPart* part) {
  Partition* partition = part->partition;
  if (partition->rows_checked || part->hits.empty()) return kOk;
  const std::uint16_t count = partition->document_count;
  StatusCode status = kOk;
  // A look-up through the key index reads as many keys as there are halvings of the table; where the hits are that
  // many, one reading of every row costs less.
  if (part->hits.size() * (std::bit_width(count) + 1U) >= count) {
    const AllocationWatch memory(gsv);
    if (PrtCheckRows(gsv, partition, {}) != kOk) {
      if (memory.ran_short()) return memory.fail();
      partition->rows_damaged = true;
      partition->open_state = PrtOpenState::kOpenFailed;
    }
  } else {
    for (const std::uint16_t row : part->hits) {
      // A shortage of memory has been reported as such.
      if (status = PrtCheckRow(gsv, partition, row); status != kOk) break;
    }
    if (status != kOk && !partition->rows_damaged) return status;
  }
  if (!partition->rows_damaged) return kOk;
  part->hits.clear();
  part->hit_count = 0;
  std::fill(part->scores.begin(), part->scores.end(), Score{0});
  RetPartLeaveOut(gsv, part);
  return kOk;
}

StatusCode RetPartEval(GlobalState* gsv, RetWalker* walker, RetPart* part) {
  Retrieval* retrieval = walker->retrieval;
  const auto set_transit = [&](bool on) {
    if (retrieval->results != nullptr) retrieval->results->scores_in_transit = on;
  };
  set_transit(true);
  const ScopeGuard arrived([&] { set_transit(false); });

  ZUM_TRY(RetPartSearch(gsv, part));
  ZUM_TRY(SortPartHits(gsv, *retrieval->sort, part, KeptPerScore(*retrieval)));
  ZUM_TRY(CheckListedRows(gsv, part));
  ZUM_TRY(TaskYield(gsv));
  if (part->partition->retired) {
    ForgetPartition(gsv, retrieval->request, part->partition);
    return kOk;
  }
  ZUM_TRY(Tell(gsv, retrieval, RetrievalEvent::kPartition, part));
  return RetWalkerDone(gsv, walker, part->partition);
}

StatusCode RetPartRun(GlobalState* gsv, RetWalker* walker, Partition* partition) {
  Retrieval* retrieval = walker->retrieval;
  const PartitionInUse in_use(gsv, partition);
  if (partition->document_count == 0) static_cast<void>(PrtOpen(gsv, partition, PrtNeed::kCount));

  std::uint32_t start = 0;
  std::uint32_t count = 0;
  const StatusCode left =
      PretPrcNext(gsv, retrieval->processed, partition->base, partition->document_count, &start, &count);
  if (left == kAllProcessed) {
    if (retrieval->results != nullptr) retrieval->results->documents_total -= partition->document_count;
    return RetWalkerDone(gsv, walker, partition);
  }
  ZUM_TRY(left);

  RetPart* part = nullptr;
  ZUM_TRY(RetPartNew(gsv, &part, &retrieval->request, partition, start, count));
  const LngRecord* language = gsv->locals->language;
  const ScopeGuard finish([&] {
    gsv->locals->language = language;
    if (part->left_out || part->words_incomplete) ++retrieval->partitions_left_out;
    if (const StatusCode flushed = RetPartFree(gsv, part); flushed != kOk) retrieval->status = flushed;
  });
  gsv->locals->language = PrtOwner(gsv, partition->collection).language;
  return RetPartEval(gsv, walker, part);
}

/// Anything but `kOk` when the task is to end.
StatusCode AwaitPartitions(GlobalState* gsv, RetWalker* walker) {
  Tell(gsv, walker->retrieval, RetrievalEvent::kIdle);
  SpanWlEntriesFree(gsv, &walker->spanning_entries);
  // The callback lets others run, and nobody wakes a task that does not wait yet.
  if (walker->retrieval->stop || PrtSeek(gsv, walker->lowest_order_key, walker->highest_sequence) != nullptr)
    return kOk;
  walker->waiting = true;
  const StatusCode woken = TASK_wait(gsv, TaskWaitKind::kApplication);
  walker->waiting = false;
  return woken;
}

StatusCode Walk(GlobalState* gsv, RetWalker* walker) {
  const Retrieval* retrieval = walker->retrieval;
  while (!TaskKilled(gsv)) {
    if (AllocationLimitReached(gsv)) return ReportFailure(gsv, msg::kSearchBeyondAllocationLimit);
    if (retrieval->stop) return kOk;

    if (Partition* partition = PrtSeek(gsv, walker->lowest_order_key, walker->highest_sequence)) {
      if (RetPartRun(gsv, walker, partition) != kOk) return kFailed;
      if (walker->in_task && !retrieval->no_yield && TaskYield(gsv) != kOk) return kOk;
    } else if (!walker->in_task || !retrieval->continuous || AwaitPartitions(gsv, walker) != kOk) {
      return kOk;
    }
  }
  return kFailed;
}

void StartCounting(GlobalState* gsv, RetWalker* walker) {
  Retrieval* retrieval = walker->retrieval;
  const PartitionTotals totals = PrtSetTotals(gsv);
  walker->lowest_order_key = totals.next_sequence;
  walker->highest_sequence = totals.next_sequence - 1;
  retrieval->total_documents = static_cast<std::int32_t>(totals.documents);
  retrieval->total_partitions = static_cast<std::int32_t>(totals.partitions);
  retrieval->documents_processed = retrieval->partitions_processed = 0;
  // The partitions that turn out to be marked are taken off again.
  if (RankedList* results = retrieval->results) {
    results->documents_total = results->documents_searched + retrieval->total_documents;
  }
}

/// Running out of scratch memory is an ordinary failure here, so that the run still ends in order.
template <typename Step>
StatusCode Guarded(GlobalState* gsv, Step step) {
  try {
    return step();
  } catch (const std::bad_alloc&) {
    return ReportFailure(gsv, msg::kProgramOutOfMemory);
  }
}

/// Takes over one reference to the retrieval.
StatusCode Run(GlobalState* gsv, Retrieval* retrieval, bool in_task) {
  RetWalker walker = {.retrieval = retrieval, .in_task = in_task};
  retrieval->walker = &walker;
  retrieval->request.spanning_entries = &walker.spanning_entries;
  SearchHandle* outer = std::exchange(gsv->locals->search, retrieval->search);

  StartCounting(gsv, &walker);
  const StatusCode status = Guarded(gsv, [&] { return Walk(gsv, &walker); });
  if (status != kOk) retrieval->status = status;
  Guarded(gsv, [&] { return Tell(gsv, retrieval, RetrievalEvent::kEnded); });

  SpanWlEntriesFree(gsv, &walker.spanning_entries);
  gsv->locals->search = outer;
  retrieval->request.spanning_entries = nullptr;
  retrieval->walker = nullptr;
  retrieval->task = nullptr;
  PretEndUse(gsv, retrieval);
  return status;
}

void RunTask(GlobalState* gsv, void* retrieval) {
  const StatusCode status = Run(gsv, static_cast<Retrieval*>(retrieval), true);
  TASK_destroy(gsv, nullptr, status != kOk ? 1 : 0);
}

bool IsRunning(const Retrieval* retrieval) { return retrieval->walker != nullptr || retrieval->task != nullptr; }

}  // namespace

StatusCode RetEngAcalc(GlobalState* gsv, Retrieval* retrieval) {
  if (IsRunning(retrieval)) return kOk;
  ++retrieval->references;
  return Run(gsv, retrieval, false);
}

StatusCode RetEngStart(GlobalState* gsv, Task* parent, Retrieval* retrieval) {
  if (IsRunning(retrieval)) return kOk;
  if (TASK_create(gsv, RunTask, retrieval, {.parent = parent, .name = "RetEngAcalc"}, &retrieval->task) != kOk) {
    retrieval->task = nullptr;
    return kFailed;
  }
  ++retrieval->references;
  return kOk;
}

void PretWake(GlobalState* gsv, Retrieval* retrieval) {
  if (retrieval->walker != nullptr && retrieval->walker->waiting) TASK_schedule(gsv, retrieval->task);
}

void PretStop(GlobalState* gsv, Retrieval* retrieval) {
  retrieval->stop = true;
  PretWake(gsv, retrieval);
}

}  // namespace zum

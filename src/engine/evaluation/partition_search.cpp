/*
 * Carries one partition through a search: `RetPartNew` sets up the record, `RetPartSearch`
 * evaluates the restriction and then the query for the documents that passed it, and `RetPartFree`
 * flushes and releases. Tables are opened on demand through `RetPartOpenTable`, which the
 * evaluators call before they read. A partition whose files are damaged is left out, so that the
 * search can go on, whereas a want of memory fails it.
 */
#include "engine/evaluation/partition_search.h"

#include <algorithm>
#include <utility>

#include "core/base/bytes.h"
#include "core/base/scope_guard.h"
#include "core/ranges/bit_vector.h"
#include "core/runtime/memory.h"
#include "core/runtime/message.h"
#include "core/tasks/task.h"
#include "engine/evaluation/nodes.h"
#include "engine/partition/word_keep.h"
#include "engine/postings/access.h"
#include "engine/postings/columns.h"
#include "engine/scoring/scores.h"
#include "messages/partitions.h"
#include "storage/database/database.h"
#include "storage/database/fields.h"
#include "storage/database/maintenance.h"

namespace zum {
namespace {

constexpr std::uint16_t kAssumedWordCount = 2000;

StatusCode RetPartRangeMask(GlobalState* gsv, const RetPart& part, HeapVector<std::uint8_t>* mask) {
  ZUM_TRY(AllocateZeroed(gsv, mask, part.bitmap_bytes()));
  BitsFill(mask->data(), part.range_start, part.range_count, true);
  return kOk;
}

StatusCode EvaluateField(GlobalState* gsv, const SearchField& field, EvalCtx context) {
  context.cache_only = field.cache_only;
  const bool done = DfldSrvBits(gsv, field.name, context, field.owned) == kOk;
  // The task yields after each field that succeeded, and a request to stop, which the wait
  // reports, ends the search here.
  return done && TASK_wait(gsv, TaskWaitKind::kYield) == kOk ? kOk : kFailed;
}

StatusCode FindCandidates(GlobalState* gsv, RetPart* part) {
  HeapVector<std::uint8_t> mask;
  // For a whole partition the mask stays empty, and its null data then stands for no restriction.
  if (!part->is_whole()) ZUM_TRY(RetPartRangeMask(gsv, *part, &mask));
  if (const SearchField& field = part->request->restriction; field.given()) {
    ZUM_TRY(EvaluateField(gsv, field, {.part = part, .restriction = mask.data(), .output = part->candidates.span()}));
  } else {
    // Without a restriction field the range alone decides, and an empty mask leaves the candidates
    // empty, which means all documents.
    part->candidates = std::move(mask);
  }
  part->candidate_count = part->candidates.empty()
                              ? part->document_count
                              : static_cast<std::uint16_t>(BIT_count(part->candidates.data(), part->document_count));
  return kOk;
}

StatusCode OpenWordReader(GlobalState* gsv, RetPart* part) {
  if (part->words != nullptr) return kOk;
  auto words = MakeHeapPtr<FwAccess>(gsv, gsv->root_heap, HeapColor::kEvaluation);
  if (!words) return ReportFailure(gsv, msg::kProgramOutOfMemory);
  // The part receives the reader only once it is open, so after a failure the pointer frees it and
  // a later call starts afresh.
  ZUM_TRY(FwOpen(gsv, words.get(), part->partition->did, part->partition, FwUse::kSearch));
  PrtKeptWordsCheck(gsv, part->partition);
  part->words = words.release();
  return kOk;
}

/// A topic index that cannot be read is as good as none.
StatusCode OpenTopicReader(GlobalState* gsv, TopicIndexReader* reader, QdbHandle* table) {
  return reader->table != nullptr || XidReaderOpen(gsv, reader, table) == kOk ? kOk : kNoSuchTable;
}

QdbHandle* TableOf(const Partition& partition, PrtTable table) {
  switch (table) {
    case PrtTable::kDdd:
      return partition.ddd;
    case PrtTable::kDid:
      return partition.did;
    case PrtTable::kSid:
      return partition.sid;
    case PrtTable::kUid:
      return partition.uid;
  }
  return nullptr;
}

StatusCode ReadWordCounts(GlobalState* gsv, QdbHandle* did, FieldId field, std::span<std::uint16_t> counts) {
  const auto count = static_cast<RecNo>(counts.size());
  // Where the column is as wide as the array's items, it is read in one go, and each item is then
  // decoded in place from its stored bytes.
  if (QDBF_width(gsv, did, field) == sizeof(std::uint16_t) && count > 0) {
    ZUM_TRY(QDBF_read_range(gsv, did, field, 0, count, counts.data(), static_cast<std::int32_t>(counts.size_bytes())));
    for (std::uint16_t& words : counts) {
      words = LoadU16(reinterpret_cast<const std::uint8_t*>(&words));
    }
    return kOk;
  }
  for (RecNo document = 0; document < count; ++document) {
    std::uint32_t words = 0;
    ZUM_TRY(QDBF_get_int(gsv, did, field, document, &words));
    // A length that does not fit is capped: 70000 becomes 65535, where a plain cast would make it
    // 4464.
    counts[static_cast<std::size_t>(document)] = static_cast<std::uint16_t>(std::min<std::uint32_t>(words, UINT16_MAX));
  }
  return kOk;
}

}  // namespace

StatusCode RetPartNew(GlobalState* gsv, RetPart** out, const RetPartRequest* request, Partition* partition,
                      std::uint16_t range_start, std::uint16_t range_count) {
  *out = nullptr;
  auto* part = HeapNew<RetPart>(gsv, gsv->root_heap, HeapColor::kEvaluation);
  if (part == nullptr) return ReportFailure(gsv, msg::kProgramOutOfMemory);
  // Each early return below goes through this guard, so a half-built part is released by the same
  // path as a complete one.
  ScopeGuard undo([&] { RetPartFree(gsv, part); });
  part->request = request;
  part->partition = partition;
  part->number = partition->number;
  part->document_count = partition->document_count;
  // The range is cut to the partition. Of 100 documents, a start of 90 and a count of 20 leave 10,
  // and a start of 150 leaves an empty range at 100, which then gives no candidates.
  part->range_start = std::min(range_start, part->document_count);
  const auto rest = static_cast<std::uint16_t>(part->document_count - part->range_start);
  part->range_count = range_count == 0 ? rest : std::min(range_count, rest);
  part->hits = {gsv, gsv->root_heap};

  // Without a restriction the array stays empty, and `FindCandidates` puts the range's mask there
  // if one is needed.
  if (request == nullptr || request->restriction.given()) {
    ZUM_TRY(AllocateZeroed(gsv, &part->candidates, part->bitmap_bytes()));
  }
  if (request == nullptr || request->query.given()) ZUM_TRY(AllocateZeroed(gsv, &part->scores, part->document_count));
  if (request != nullptr && request->spanning_entries != nullptr) {
    // Without an entry, words are expanded in the partition's own index.
    (void)SpanWlUse(gsv, partition, request->spanning_entries, &part->spanning_entry, &part->spanning_index);
  }
  undo.dismiss();
  *out = part;
  return kOk;
}

StatusCode RetPartFree(GlobalState* gsv, RetPart* part) {
  if (part == nullptr) return kOk;
  SpanWlEntryRelease(gsv, part->spanning_entry);
  StatusCode status = kOk;
  for (const TopicIndexReader* reader : {&part->system_topics, &part->user_topics}) {
    if (reader->rows_written == 0) continue;
    // A failed flush does not stop the other index from being flushed or the memory from being
    // freed; the last failure is what the caller gets.
    if (const StatusCode flushed = QDB_flush(gsv, reader->table); flushed != kOk) status = flushed;
  }
  // The part holds its word reader by a plain pointer, so the reader has to go first. The table
  // handles belong to the partition and stay open.
  HeapDelete(gsv, gsv->root_heap, part->words);
  HeapDelete(gsv, gsv->root_heap, part);
  return status;
}

StatusCode RetPartSearch(GlobalState* gsv, RetPart* part) {
  // Also where nothing would be asked of its tables, as when its documents' protection cannot be read either.
  if (part->partition->open_state == PrtOpenState::kOpenFailed) {
    RetPartLeaveOut(gsv, part);
    return kOk;
  }
  ZUM_TRY(FindCandidates(gsv, part));
  // With no candidates the query is skipped, and the scores keep the zeros that they were
  // allocated with.
  if (part->candidate_count == 0 || !part->request->query.given()) return kOk;
  ZUM_TRY(EvaluateField(gsv, part->request->query,
                        {.part = part,
                         .restriction = part->candidates.data(),
                         .output = part->scores.span(),
                         .kind = ScoreKind::kScoreByte}));
  // An application's TField can hold any byte.
  EvClampScores(part->scores.span());
  return kOk;
}

void RetPartLeaveOut(GlobalState* gsv, RetPart* part) {
  // Raised at every call, though the warning comes once: each node that meets the damage compares
  // the counter before and after its own evaluation, and must see it change.
  ++part->passing_results;
  if (!std::exchange(part->left_out, true) && part->request != nullptr) {
    MSG_report(gsv, MessageLevel::kWarning, msg::kPartitionLeftOut, part->partition->path());
  }
}

StatusCode RetPartOpenTable(GlobalState* gsv, RetPart* part, PrtTable table) {
  Partition* partition = part->partition;
  const auto leave_out = [&] {
    RetPartLeaveOut(gsv, part);
    return kNoSuchTable;
  };
  if (partition->open_state == PrtOpenState::kOpenFailed) return leave_out();
  if (TableOf(*partition, table) == nullptr) {
    // Comparing a column needs the document table alone; the word index and the topic indexes have
    // the partition opened in full.
    const PrtNeed need = table == PrtTable::kDdd ? PrtNeed::kDocumentTable : PrtNeed::kEverything;
    const AllocationWatch memory(gsv);
    // Noted before the opening, so that only a word index which this call opened is closed again,
    // and not one that was in use already.
    const bool had_words = partition->did != nullptr;
    const StatusCode opened = PrtOpen(gsv, partition, need);
    if (!PrtIsUsable(opened) && memory.ran_short()) {
      // Its files may well be sound: the next search tries again, and checks a word index that it opens afresh.
      if (!had_words) static_cast<void>(QDB_close(gsv, std::exchange(partition->did, nullptr)));
      partition->open_state = PrtOpenState::kOpen;
      return memory.fail();
    }
    // Only a partition that is marked as failed is left out; an opening that failed for another
    // reason fails the caller.
    if (!PrtIsUsable(opened)) return partition->open_state == PrtOpenState::kOpenFailed ? leave_out() : kFailed;
  }
  QdbHandle* opened = TableOf(*partition, table);
  // A usable partition may simply lack the table, which does not count as damage, so it is not
  // left out.
  if (opened == nullptr) return kNoSuchTable;
  if (table == PrtTable::kDdd) return kOk;
  if (table == PrtTable::kDid) return OpenWordReader(gsv, part);
  return OpenTopicReader(gsv, table == PrtTable::kSid ? &part->system_topics : &part->user_topics, opened);
}

StatusCode RetPartWordCounts(GlobalState* gsv, RetPart* part) {
  if (!part->word_counts.empty()) return kOk;
  HeapVector<std::uint16_t> counts;
  ZUM_TRY(AllocateZeroed(gsv, &counts, part->document_count));
  // The assumed length goes in first, so that documents beyond the column's end keep it.
  std::fill(counts.begin(), counts.end(), kAssumedWordCount);
  QdbHandle* did = part->partition->did;
  if (const FieldId field = QDBN_find_field(gsv, did, kFwDocumentLengthField); field >= 0) {
    // The column may have fewer or more rows than the partition has documents. With 80 rows for
    // 100 documents, 80 lengths are read and the last 20 stay assumed.
    const auto known = static_cast<std::size_t>(std::clamp<int>(QDBF_count(gsv, did, field), 0, part->document_count));
    if (ReadWordCounts(gsv, did, field, counts.span().first(known)) != kOk) return kFailed;
  }
  // The part gets the array only when it is complete, because a filled one is taken as loaded by
  // the test at the top.
  part->word_counts = std::move(counts);
  return kOk;
}

}  // namespace zum

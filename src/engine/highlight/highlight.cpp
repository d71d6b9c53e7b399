/*
 * Lists the places in one document that a query matched, with their words if asked. HldidWordList
 * finds the document's partition and opens it, and Highlight then turns the query's program into a
 * table of terms, fills that table from the word index and has the matches marked. MarkedHits
 * reduces the marked occurrences to unique hits, and LinkHits copies them into a linked list on
 * the root heap. The caller owns that list and gives it back through HldidWordListFree with the
 * same text routines.
 */
#include "engine/highlight/highlight.h"

#include <algorithm>
#include <array>
#include <tuple>
#include <vector>

#include "core/base/scope_guard.h"
#include "core/runtime/message.h"
#include "engine/doclist/access.h"
#include "engine/doclist/tfields.h"
#include "engine/highlight/marking.h"
#include "engine/partition/partition_set.h"
#include "engine/postings/columns.h"
#include "messages/documents.h"
#include "storage/database/fields.h"

namespace zum {
namespace {

/// Several terms may have marked one occurrence.
std::vector<FwHit> MarkedHits(const HLTAB& table, HighlightMode mode) {
  std::vector<FwHit> hits;
  for (const auto& term : table) {
    for (const HlOccurrence& occurrence : term.second) {
      if (occurrence.marked) hits.push_back(occurrence.hit);
    }
  }
  // std::unique drops only neighbours, so each pass first sorts by its own key. The stable sort
  // lets the second pass keep the earliest position: hits at 5, 9 and 3 with values 4, 4 and 7 end
  // as 5 (value 4), then 3 (value 7).
  const auto keep_one_each = [&](auto key_of) {
    std::stable_sort(hits.begin(), hits.end(), [&](const FwHit& a, const FwHit& b) { return key_of(a) < key_of(b); });
    const auto same = [&](const FwHit& a, const FwHit& b) { return key_of(a) == key_of(b); };
    hits.erase(std::unique(hits.begin(), hits.end(), same), hits.end());
  };
  keep_one_each([](const FwHit& hit) { return std::tuple(hit.position, hit.value, hit.length); });
  if (mode == HighlightMode::kDistinctWords) keep_one_each([](const FwHit& hit) { return hit.value; });
  return hits;
}

StatusCode ReadWord(GlobalState* gsv, QdbHandle* did, const HighlightTexts& texts, FwHit* hit) {
  std::array<char, kFwWordBytes> word;
  ZUM_TRY(QDBN_get_text(gsv, did, kFwWordField, static_cast<RecNo>(hit->value), word.data(), word.size()));
  hit->text = texts.convert != nullptr ? texts.convert(gsv, texts.datum, word.data())
                                       : HEAP_strdup(gsv, gsv->root_heap, word.data(), HeapColor::kHighlight);
  return hit->text != nullptr ? kOk : ReportFailure(gsv, msg::kHighlightOutOfMemory);
}

StatusCode LinkHits(GlobalState* gsv, QdbHandle* did, const std::vector<FwHit>& hits, const HighlightRequest& request,
                    Highlights* out) {
  FwHit* first = nullptr;
  // Frees the part built so far on an early return. A copy is linked before its text is read, so a
  // failed ReadWord still leaves it within reach of this guard.
  ScopeGuard undo([&] { HldidWordListFree(gsv, first, request.texts); });
  FwHit** link = &first;
  for (const FwHit& hit : hits) {
    FwHit* copy = *link = HeapNew<FwHit>(gsv, gsv->root_heap, HeapColor::kHighlight);
    if (copy == nullptr) return ReportFailure(gsv, msg::kHighlightOutOfMemory);
    *copy = {.position = hit.position, .value = hit.value, .length = hit.length};
    link = &copy->next;
    if (request.mode != HighlightMode::kPositions) ZUM_TRY(ReadWord(gsv, did, request.texts, copy));
  }
  undo.dismiss();
  out->first = first;
  out->count = static_cast<std::int32_t>(hits.size());
  return kOk;
}

StatusCode Highlight(GlobalState* gsv, DocumentRow place, const HighlightRequest& request, Highlights* out) {
  TFieldName name{};
  ZUM_TRY(request.topic != kNoTopic ? DlfdNewNumbered(gsv, {.tree = request.topic}, &name)
                                    : DlfdKeep(gsv, request.field, &name));
  // Declared before the engine and so run after the engine is gone, whose nodes point into the
  // field's program.
  const ScopeGuard drop_field([&] { DlfdDrop(gsv, &name); });
  const TField* field = DlfdFind(gsv, name.data(), HashMiss::kQuiet);
  HlEngine engine = HlEngNew(field != nullptr ? field->program : nullptr);
  QdbHandle* did = place.partition->did;
  if (engine.nodes.empty() || did == nullptr) return kOk;

  FwAccess index;
  ZUM_TRY(FwOpen(gsv, &index, did, place.partition, FwUse::kSearch));
  // Must be set before HLtab_read, because ReadWord later uses a hit's value as a row number.
  if (request.mode != HighlightMode::kPositions) index.location = {.id = kFwLocationIsRow};
  out->word_numbers = index.counts_words();
  ZUM_TRY(HLtab_read(gsv, &engine.table, &index, *place.partition, place.row));
  HlEngMark(&engine, out->word_numbers);
  return LinkHits(gsv, did, MarkedHits(engine.table, request.mode), request, out);
}

}  // namespace

StatusCode HldidWordList(GlobalState* gsv, Dlst* list, DlstEntry document, const HighlightRequest& request,
                         Highlights* out) {
  *out = {};
  DocumentRow place;
  if (DlstGetPart(gsv, list, document, &place) != kOk) return kOk;
  // Held until Highlight returns, since that works on the partition's open handle.
  const PartitionInUse in_use(gsv, place.partition);
  if (!PrtIsUsable(PrtOpen(gsv, place.partition, PrtNeed::kEverything))) return kFailed;
  return Highlight(gsv, place, request, out) == kOk ? kOk : kFailed;
}

void HldidWordListFree(GlobalState* gsv, FwHit* hits, const HighlightTexts& texts) {
  for (const FwHit* hit = hits; hit != nullptr; hit = hit->next) {
    // Without a release routine the text goes to HEAP_free, so a convert routine used alone has to
    // allocate on the root heap.
    if (hit->text != nullptr && texts.release != nullptr) {
      texts.release(gsv, hit->text);
    } else {
      HEAP_free(gsv, gsv->root_heap, hit->text);
    }
  }
  FwHitsFree(gsv, gsv->root_heap, hits);
}

}  // namespace zum

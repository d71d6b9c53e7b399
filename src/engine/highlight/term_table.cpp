/*
 * Gathers the distinct terms of a query in an ordered map and later gives each its occurrences in
 * one document of a partition. Terms are added first; the read then expands each into rows of the
 * word index, fetches those rows' hits and appends them to the term's list. A lookup builds its
 * key in the same way as an addition, so it finds a term only by the same text, operator, case
 * modifier and qualifier.
 */
#include "engine/highlight/term_table.h"

#include <algorithm>

#include "core/base/global_state.h"
#include "core/base/scope_guard.h"
#include "core/runtime/heap_ptr.h"
#include "core/runtime/message.h"
#include "core/values/operator_names.h"
#include "engine/partition/partition.h"
#include "engine/postings/columns.h"
#include "engine/words/expansion.h"
#include "messages/word_index.h"
#include "storage/database/fields.h"

namespace zum {
namespace {

HlTermKey KeyOf(const char* text, TopicOp op, std::int32_t qualifier) {
  return {text, op.code, op.has(Modifier::kCase), qualifier};
}

TopicOp OperatorOf(const HlTermKey& term) { return {term.code, term.case_sensitive ? Modifier::kCase : Modifiers()}; }

/// May give no list at all.
StatusCode Expand(GlobalState* gsv, QdbHandle* did, const HlTermKey& term, FwRowList** out) {
  const char* text = term.text.c_str();
  if (term.code != Operator::kNone) return DylWordGroup(gsv, did, kNoField, text, nullptr, out, OperatorOf(term));

  const FieldId zones = QDBN_find_field(gsv, did, kFwZoneField);
  if (zones >= 0) ZUM_TRY(DylWildcard(gsv, nullptr, out, did, zones, text, DylOption::kWithoutSamples));
  // The mark is what later makes ReadTerm take a hit's value, not its position, as the end of what
  // it covers.
  if (*out != nullptr) (*out)->mark_as_zones();
  return kOk;
}

StatusCode ReadTerm(GlobalState* gsv, FwAccess* index, FwDocument document, const HlTermKey& term, HlOccurrences* out) {
  FwRowList* expansion = nullptr;
  ZUM_TRY(Expand(gsv, index->did, term, &expansion));
  // Owns the expansion from here on, so that the early return for an empty one frees it too.
  const HeapPtr<FwRowList> rows(gsv, gsv->root_heap, expansion);
  if (!rows || rows->count == 0) return kOk;

  FwHit* hits = nullptr;
  ZUM_TRY(FwDocHits(gsv, index, *rows, term.qualifier, document, gsv->root_heap, &hits));
  const ScopeGuard free_hits([&] { FwHitsFree(gsv, gsv->root_heap, hits); });
  std::uint32_t reach = 0;
  for (const FwHit* hit = hits; hit != nullptr; hit = hit->next) {
    // A running maximum, so it never falls along the list. Zones over 5 to 40 and then 10 to 12
    // get 40 and 40: the second entry still shows that something before it reaches further.
    reach = std::max(reach, rows->is_zones() ? hit->value : hit->position);
    out->push_back({.hit = *hit, .reach = reach});
  }
  return kOk;
}

}  // namespace

void HLtab_add(HLTAB* table, const char* text, TopicOp op, std::int32_t qualifier) {
  if (*text != '\0') table->try_emplace(KeyOf(text, op, qualifier));
}

HlOccurrences* HLtab_find(HLTAB* table, const char* text, TopicOp op, std::int32_t qualifier) {
  const auto term = table->find(KeyOf(text, op, qualifier));
  return term != table->end() ? &term->second : nullptr;
}

StatusCode HLtab_read(GlobalState* gsv, HLTAB* table, FwAccess* index, const Partition& partition,
                      FwDocument document) {
  for (auto& [term, occurrences] : *table) {
    const StatusCode status = ReadTerm(gsv, index, document, term, &occurrences);
    // These two limits get a message that names the term and the partition. The caller sees
    // kFailed for them as for other failures.
    for (const auto limit : {msg::kTooManyOccurrences, msg::kTooManyWordRows}) {
      if (status == limit) ReportError(gsv, limit, TpopToStr(gsv, OperatorOf(term)), term.text, partition.path());
    }
    if (status != kOk) return kFailed;
  }
  return kOk;
}

}  // namespace zum

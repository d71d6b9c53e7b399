// What an assist asks of its knowledge bases: windows of their topic names, and the topics that a word names.
#include <algorithm>
#include <string>
#include <vector>

#include "collection/assists/assist_work.h"
#include "collection/handles/knowledge_base_handle.h"
#include "collection/handles/records.h"
#include "collection/knowledge/knowledge_base.h"

namespace zum {

// Fills `result` with one window of topic names from the knowledge base behind `request.source`.
// The request is turned into a gateway record, KbBrowse answers it, and the answer is put into the
// result's own form.
StatusCode QastKbBrowse(GlobalState* gsv, AssistHandle* /*assist*/, const ZumAssistBrowseArgs& request,
                        ZumAssistBrowseResult* result) {
  KBHandle* kb = FromApp(gsv, request.source);
  if (kb == nullptr) return ZUM_ERROR_BAD_HANDLE;
  PtlTableBrowseArgs gateway = SizedRecord<PtlTableBrowseArgs>();
  // Only whether `user_value` is null is passed on, as 1 or 0; the value itself is not.
  gateway.top_level = request.user_value != nullptr ? 1 : 0;
  gateway.by_pattern = request.pattern;
  gateway.anchor = request.start;
  gateway.position = static_cast<std::int16_t>(request.position);
  gateway.before = static_cast<std::int16_t>(request.before);
  gateway.wanted = request.count;

  KbBrowseAnswer answer;
  const StatusCode status = KbBrowse(gsv, kb, gateway, &answer);
  // Tested ahead of the general check, so that an empty browse gets its own answer and leaves the
  // result unfilled.
  if (status == kKbNothingToBrowse) return kQastNothing;
  ZUM_TRY(status);
  // At least one slot is asked for even when there are no names, so that null can be read as a
  // failure and not as an empty list.
  auto* words = ResultArray<const char*>(result, std::max<std::size_t>(answer.names.size(), 1));
  if (words == nullptr) return kFailed;
  // `answer` ends with this call, so the array must hold what ResultExport gives and not these
  // pointers.
  for (std::size_t i = 0; i < answer.names.size(); ++i)
    ZUM_TRY(ResultExport(result, answer.names[i].c_str(), &words[i]));
  result->user_value = answer.gateway_word;
  result->total = static_cast<std::uint32_t>(answer.total);
  result->mode = answer.by_pattern;
  result->position = static_cast<std::uint16_t>(answer.position);
  result->share = static_cast<std::uint16_t>(answer.share);
  result->start_index = answer.anchor_index;
  result->word_count = static_cast<std::uint32_t>(answer.names.size());
  result->words = words;
  return kOk;
}

// Adds to `result` the topics of one knowledge base. `result->found` carries over from call to
// call, so `maximum` bounds the total of several knowledge bases.
StatusCode QastFndCollect(GlobalState* gsv, KBHandle* kb, ZumAssistFindResult* result, std::uint32_t maximum,
                          const char* word, FindMode mode) {
  if (mode == FindMode::kName) {
    const StatusCode exists = KbTopicExists(gsv, kb, word);
    if (exists == kKbAbsent) return kOk;
    ZUM_TRY(exists);
    // An exact match is counted even when there is no room to add it: with `maximum` 10 and 10
    // found, `found` becomes 11 and nothing is added.
    if (++result->found <= maximum) ZUM_TRY(qastFndAdd(gsv, result, word, ToApp(kb)));
    return kOk;
  }
  if (result->found >= maximum) return kOk;
  // What is left of the maximum, cut to 16 bits: with `maximum` 10 and 7 found, at most 3 more are
  // asked for.
  const auto room = static_cast<std::uint16_t>(std::min<std::uint32_t>(maximum - result->found, UINT16_MAX));
  std::int32_t found = 0;
  std::vector<std::string> names;
  const KbFindKind kind = mode == FindMode::kContaining ? KbFindKind::kContaining : KbFindKind::kParents;
  ZUM_TRY(KbFindTopics(gsv, kb, word, kind, room, &found, &names));
  for (const std::string& name : names) {
    ++result->found;
    ZUM_TRY(qastFndAdd(gsv, result, name.c_str(), ToApp(kb)));
  }
  return kOk;
}

}  // namespace zum

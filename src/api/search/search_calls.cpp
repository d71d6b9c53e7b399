/*
 * Implements the public calls for searches and query maps. The exported functions check or clear
 * their outputs and pass a lambda or function to `ApiCall`, which hands it the global state and
 * the record behind the handle; the work is done by the functions in the unnamed namespace or by
 * search.h. Settings such as the maximum and the flush flag are held both by the search and by its
 * ranked list, and have to be changed in both. A search in callback mode has no ranked list, which
 * each function here that needs one checks for.
 */
#include <algorithm>
#include <limits>
#include <string>
#include <utility>

#include "api/frame/call_frame.h"
#include "api/search/notices.h"
#include "api/search/query_map.h"
#include "api/search/search.h"
#include "collection/handles/session.h"
#include "engine/doclist/access.h"
#include "engine/results/ranked_list.h"
#include "engine/retrieval/run.h"

namespace zum {
namespace {

using Info = ZumSearchGetInfoResult;

ZumBoolean YesOrNo(bool value) { return value ? ZUM_YES : ZUM_NO; }

// An empty vector leaves `*count` and `*out` as they were. The array is allocated through `info`,
// and both outputs are set only after it has been filled.
template <typename Record, typename AppHandle>
StatusCode ListHandles(Info* info, const HandleVector<Record>& records, std::uint16_t* count, const AppHandle** out) {
  if (records.empty()) return kOk;
  auto* handles = ResultArray<AppHandle>(info, records.size());
  if (handles == nullptr) return kFailed;
  std::transform(records.begin(), records.end(), handles, [](Record* record) { return ToApp(record); });
  *count = records.count;
  *out = handles;
  return kOk;
}

StatusCode SrchGetInfo(GlobalState* gsv, SearchHandle* search, const ZumSearchGetInfoArgs& args, Info* info) {
  const Retrieval* retrieval = search->retrieval;
  const RankedList* results = retrieval->results;
  info->session = search->session;
  info->search = search;
  info->user_data = search->user_data;
  info->restriction_field = retrieval->restriction_field.data();
  info->query_field = retrieval->query_field.data();
  info->maximum = search->maximum;
  info->continuous = YesOrNo(search->continuous);
  info->flush_on_add = YesOrNo(search->flush_on_add);
  info->callback_mode = YesOrNo(results == nullptr);
  info->unmerged = YesOrNo(results != nullptr && results->has_unmerged_hits());
  info->notice_mask = search->notice_mask;

  // In callback mode this figure from the retrieval stands and the counts are not filled in;
  // otherwise the list's own figure replaces it.
  int percent = retrieval->percent_done();
  if (results != nullptr) {
    info->result_count = results->visible_count;
    info->found_count = results->hits_added;
    info->searched_count = results->candidates_added;
    percent = DlstInfo(gsv, search->list, DlstInfoType::kPercentDone);
  }
  // The start tick is cleared once the end has been reported, so its absence tells that the search
  // is over.
  info->progress = ProgressOf(percent, !search->start_tick);

  if (args.list_collections == ZUM_YES) {
    ZUM_TRY(ListHandles(info, search->collections, &info->collection_count, &info->collections));
  }
  if (args.list_kbs == ZUM_YES) ZUM_TRY(ListHandles(info, search->knowledge_bases, &info->kb_count, &info->kbs));
  // Told only after the record has been filled, so the code comes with complete information.
  return SrchLeavesOut(*search) ? ZumStatus{ZUM_RESULTS_INCOMPLETE} : kOk;
}

StatusCode SrchMerge(GlobalState* gsv, SearchHandle* search) {
  // In callback mode there is nothing to merge.
  if (search->list == nullptr) return kFailed;
  ZUM_TRY(DlstResultFlush(gsv, search->list));
  return SrchNotify(gsv, search, search->list, ResultEvent::kMerged);
}

// Settings are applied one after another, and those already made stay when a later one is refused.
StatusCode SrchSetInfo(GlobalState* gsv, SearchHandle* search, const ZumSearchSetInfoArgs& args) {
  RankedList* results = search->retrieval->results;
  if (args.maximum != 0) {
    const std::int32_t maximum = args.maximum < 0 ? kUnlimitedResults : args.maximum;
    // The maximum can only be lowered: from 100 it may go to 50, after which 80 is refused. A
    // negative number means no limit, and passes only if the search has none yet.
    if (maximum > search->maximum) return ZUM_ERROR_BAD_ARGUMENT;
    search->maximum = maximum;
    if (results != nullptr) results->cap = maximum;
  }
  if (args.user_data != nullptr) search->user_data = args.user_data;
  if (args.notice_mask != 0) search->notice_mask = args.notice_mask;
  if (args.flush_on_add != ZUM_DEFAULT) {
    if (results == nullptr) return ZUM_ERROR_BAD_ARGUMENT;
    const bool was = std::exchange(search->flush_on_add, args.flush_on_add == ZUM_YES);
    results->flush_on_add = search->flush_on_add;
    // Only the change from off to on merges, to bring in the hits that have gathered meanwhile.
    // Setting it again while on sends no further notice.
    if (search->flush_on_add && !was && SrchMerge(gsv, search) != kOk) return kFailed;
  }
  if (args.stop == ZUM_YES) PretStop(gsv, search->retrieval);
  return kOk;
}

// The reverse of `SrchNthToDocId`, counting from the same root position. `*position` is written
// only on success.
StatusCode SrchDocIdToNth(GlobalState* gsv, const SearchHandle* search, DocId document, std::int32_t* position) {
  if (search->list == nullptr) return ZUM_ERROR_BAD_HANDLE;
  std::int32_t ordinal = 0;
  if (DlstResultOrdinal(gsv, search->list, search->root_position, document, &ordinal) != kOk) return kFailed;
  *position = ordinal;
  return kOk;
}

StatusCode MapQuery(GlobalState* gsv, SessionHandle* session, const ZumQueryMapArgs& args, ZumQueryMapResult** out) {
  if (args.mode != ZUM_QUERY_MAP_EXPAND && args.mode != ZUM_QUERY_MAP_PARSE) return ZUM_ERROR_BAD_ARGUMENT;
  // The count has 16 bits, and both ends are refused, which leaves 1 to 65534.
  if (args.entry_count == 0 || args.entry_count == std::numeric_limits<std::uint16_t>::max()) {
    return ZUM_ERROR_BAD_ARGUMENT;
  }
  if (args.entries == nullptr || out == nullptr) return ZUM_ERROR_MISSING_ARGUMENT;

  std::string query;
  ZUM_TRY(QmapBuild(gsv, session, args, &query));
  // Holds the result until `release`, so a failed export does not leak it.
  NewResult<ZumQueryMapResult> result(gsv, session);
  if (!result) return kFailed;
  result->session = session;
  ZUM_TRY(ResultExport(result.get(), query.c_str(), &result->query));
  *out = result.release();
  return kOk;
}

}  // namespace
}  // namespace zum

using namespace zum;

ZumStatus ZumSearchNew(ZumSession session, ZumSearch* out, const ZumSearchNewArgs* args) {
  ZUM_TRY(RequireOutput(out));
  return ApiCall(session, args,
                 [&](GlobalState* gsv, SessionHandle* record) { return SrchNew(gsv, record, out, *args); });
}

// From within a callback the free is only queued, and the search ends later.
ZumStatus ZumSearchFree(ZumSearch search) { return ApiCall(search, SrchFree); }

ZumStatus ZumSearchGetInfo(ZumSearch search, const ZumSearchGetInfoArgs* args, ZumSearchGetInfoResult** out) {
  ClearOutput(out);
  return ApiCall(search, args, [&](GlobalState* gsv, SearchHandle* record) {
    NewResult<Info> info(gsv, record);
    // A record that could not be allocated also goes through `Deliver`, as `kFailed`.
    return Deliver(gsv, *args, info ? SrchGetInfo(gsv, record, *args, info.get()) : kFailed, &info, out);
  });
}

ZumStatus ZumSearchGetInfoFree(ZumSearchGetInfoResult* result) { return ApiFreeResult(result); }

ZumStatus ZumSearchSetInfo(ZumSearch search, const ZumSearchSetInfoArgs* args) {
  return ApiCall(search, args, [&](GlobalState* gsv, SearchHandle* record) { return SrchSetInfo(gsv, record, *args); });
}

ZumStatus ZumSearchMerge(ZumSearch search) { return ApiCall(search, SrchMerge); }

ZumStatus ZumSearchNthToDocId(ZumSearch search, int32_t position, ZumDocId* document, uint8_t* score) {
  // Cleared before the handle is looked at, so a failed call leaves no old values behind.
  ClearOutput(document);
  ClearOutput(score);
  return ApiCall(search, [&](GlobalState* gsv, SearchHandle* record) {
    return SrchNthToDocId(gsv, record, position, document, score);
  });
}

ZumStatus ZumSearchDocIdToNth(ZumSearch search, ZumDocId document, int32_t* position) {
  ZUM_TRY(RequireOutput(position));
  return ApiCall(
      search, [&](GlobalState* gsv, SearchHandle* record) { return SrchDocIdToNth(gsv, record, document, position); });
}

ZumStatus ZumQueryMap(ZumSession session, const ZumQueryMapArgs* args, ZumQueryMapResult** out) {
  // A null `out` gets past this line and is refused in `MapQuery`, once the mode and the count
  // have been checked.
  ClearOutput(out);
  return ApiCall(session, args,
                 [&](GlobalState* gsv, SessionHandle* record) { return MapQuery(gsv, record, *args, out); });
}

ZumStatus ZumQueryMapFree(ZumQueryMapResult* result) { return ApiFreeResult(result); }

/*
 * Turns the progress of a search into calls of the application's callback, and turns the
 * callback's answer into a stop of the search. SrchNotify serves searches that keep a result list,
 * and SrchPartitionNotify those that hand over their hits partition by partition. Both build a
 * partial notice and leave it to Send to complete, filter and deliver it. SrchNotify also reports
 * how long the search took, once it is idle.
 */
#include "api/search/notices.h"

#include <algorithm>
#include <utility>

#include "api/frame/message_statuses.h"
#include "collection/handles/root.h"
#include "collection/handles/session.h"
#include "core/runtime/heap_ptr.h"
#include "core/runtime/message.h"
#include "core/tasks/gate.h"
#include "engine/doclist/access.h"
#include "engine/partition/partition.h"
#include "engine/results/ranked_list.h"
#include "engine/retrieval/run.h"
#include "messages/collection_work.h"
#include "platform/clock.h"

namespace zum {
namespace {

constexpr int kComplete = 100;
constexpr int kTenths = 10;

// In the order of `ResultEvent`.
constexpr std::uint16_t kNoticeOfEvent[] = {ZUM_SEARCH_FINISHED, ZUM_SEARCH_PROGRESS, ZUM_SEARCH_DELETED,
                                            ZUM_SEARCH_MERGED};

// Whether the application lets the search go on. It does not when it has freed the search.
bool Send(GlobalState* gsv, SearchHandle* search, ZumSearchStatusArgs notice) {
  if (search->going) return false;
  // No callback, or a kind of notice left out of the mask, counts as consent to go on.
  if (search->callback == nullptr || (search->notice_mask & notice.notice) == 0) return true;
  // The common fields are filled in here, so callers set only what differs between notices. Zero
  // from the callback means go on; any other value makes Send return false.
  notice.size = sizeof(notice);
  notice.version = ZUM_RECORD_VERSION;
  notice.session = search->session;
  notice.search = search;
  return XcbCall(gsv, search->callback, search->callback_data, &notice) == 0;
}

void ReportDuration(GlobalState* gsv, SearchHandle* search) {
  // Taking the start tick also clears it, so a later idle event does not report the same run
  // again.
  const std::optional<std::uint32_t> start = std::exchange(search->start_tick, std::nullopt);
  if (!start) return;
  gsv->root->timed = true;
  // Most applications read no status messages, and composing this one would cost a short search a fiftieth of its time.
  if (MsgIsHeard(gsv, MessageLevel::kStatus, msg::kSearchDuration))
    MSG_report(gsv, MessageLevel::kStatus, msg::kSearchDuration, platform::Ticks() - *start);
}

// Reports one partition's hits. If either array cannot be allocated, the notice still goes out
// with progress but without hits, and the function then fails with an out-of-memory status.
StatusCode SendHits(GlobalState* gsv, SearchHandle* search, const RetPart& part) {
  ZumSearchStatusArgs notice = {.notice = ZUM_SEARCH_PROGRESS,
                                .searched_count = part.candidate_count,
                                .progress = ProgressOf(search->retrieval->percent_done(), false)};
  const std::size_t count = part.hits.size();
  const auto documents = MakeHeapArray<ZumDocId>(gsv, gsv->root_heap, count);
  const auto scores = MakeHeapArray<std::uint8_t>(gsv, gsv->root_heap, count);
  const bool listed = documents && scores;
  if (listed) {
    for (std::size_t i = 0; i < count; ++i) {
      // Hits are numbered within their partition: with a base of 1000, hit 5 becomes document
      // 1005. Scores are indexed by that hit number, not by its position in the list, and a
      // partition without scores gives each hit the maximum.
      documents[i] = part.partition->base + part.hits[i];
      scores[i] = part.scores.empty() ? kMaxScore : part.scores[part.hits[i]];
    }
    notice.result_count = notice.found_count = notice.hit_count = static_cast<std::int32_t>(count);
    notice.documents = documents.get();
    notice.scores = scores.get();
  }
  if (!Send(gsv, search, notice)) search->retrieval->stop = true;
  return listed ? kOk : FailWith(gsv, ZUM_ERROR_OUT_OF_MEMORY);
}

}  // namespace

std::uint16_t ProgressOf(int percent, bool may_be_complete) {
  // Unless completion is allowed, the value stops one percent short: 100 gives 990 when
  // `may_be_complete` is false and 1000 when it is true. Values outside 0 to 100 are clamped
  // first.
  return static_cast<std::uint16_t>(std::clamp(percent, 0, may_be_complete ? kComplete : kComplete - 1) * kTenths);
}

StatusCode SrchNotify(GlobalState* gsv, void* datum, Dlst* list, ResultEvent event) {
  auto* search = static_cast<SearchHandle*>(datum);
  const bool finished = event == ResultEvent::kIdle;
  // Comes before the callback check, so a search without a callback has its duration reported too.
  if (finished) ReportDuration(gsv, search);
  if (search->callback == nullptr) return kOk;

  RankedList* results = search->retrieval->results;
  const int percent = finished ? kComplete : DlstInfo(gsv, list, DlstInfoType::kPercentDone);
  // Added hits never show as complete, even when the list is at 100 percent. Building the notice
  // also resets `first_changed`, so the next one starts from a fresh mark.
  const ZumSearchStatusArgs notice = {.notice = kNoticeOfEvent[ToNumber(event)],
                                      .result_count = results->visible_count,
                                      .found_count = results->hits_added,
                                      .searched_count = results->candidates_added,
                                      .progress = ProgressOf(percent, event != ResultEvent::kHitsAdded),
                                      .first_changed = std::exchange(results->first_changed, kNothingChanged)};
  if (Send(gsv, search, notice)) return kOk;
  PretStop(gsv, search->retrieval);
  return kFailed;
}

StatusCode SrchPartitionNotify(GlobalState* gsv, void* datum, Retrieval* retrieval, RetrievalEvent event,
                               const RetPart* part) {
  auto* search = static_cast<SearchHandle*>(datum);
  if (event == RetrievalEvent::kPartition) return SendHits(gsv, search, *part);
  // Clearing the start tick leaves ReportDuration nothing to report for this run.
  search->start_tick.reset();
  if (!Send(gsv, search, {.notice = ZUM_SEARCH_FINISHED, .progress = ProgressOf(kComplete, true)})) {
    retrieval->stop = true;
  }
  return kOk;
}

void SendSearchError(GlobalState* gsv, SearchHandle* search, ZumStatus status) {
  // The callback's answer is dropped, so it does not stop the search from here.
  Send(gsv, search, {.status = status, .notice = ZUM_NOTICE_ERROR});
}

}  // namespace zum

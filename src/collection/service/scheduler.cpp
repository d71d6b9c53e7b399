/*
 * Picks at most one batch of work for a collection, going by the requests and running batches in
 * its transaction log. TrnWorkChoose builds a Chooser, whose steps are tried in order of rank. A
 * step that finds work marks the requests it came from as taken, fills `batch_` and ends in
 * BatchSetUp, whose `kTaken` travels up through ZUM_TRY and stops the search. Steps that would
 * conflict with a running batch stand back and note its number, so the caller also learns what is
 * being waited for. The log, the collection's counters and its highest partition number are
 * changed in place.
 */
#include "collection/service/scheduler.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "collection/partitions/partition_list.h"
#include "collection/record/collection.h"
#include "collection/service/abandoned.h"
#include "collection/work/executors.h"
#include "core/base/global_state.h"
#include "storage/files/revisions.h"

namespace zum {
namespace {

/// After so many schedulings in a row without a turn for maintenance, it goes first.
constexpr std::uint8_t kMaxTurnsOfDocuments = 10;
/// A caller that waits for the work is not kept by more housekeeping than this.
constexpr std::uint32_t kMaxConsecutiveCleans = 3;

/// What a step of the scheduler answers when it has filled the batch; `kOk` lets the next step try.
constexpr StatusCode kTaken = 1;

// Serves a single choice. `batch_` gathers items and is not cleared from step to step, so a step
// that answers `kOk` must leave it empty for the next.
class Chooser {
 public:
  Chooser(GlobalState* gsv, CollectionHandle* collection, TransactionLog* log)
      : gsv_(gsv), collection_(collection), mode_(*collection->mode), log_(*log) {}

  // A purge is looked for before the status is, so it can run on a collection that is not up;
  // everything after it needs one that is.
  StatusCode choose() {
    if (allows(Service::kPurge)) ZUM_TRY(take_alone(SubmitType::kPurge, WorkType::kPurge, {WorkType::kPurge}));
    if (collection_->status != CollectionStatus::kUp) return kOk;
    ZUM_TRY(RequeueAbandoned(gsv_, collection_, &log_));
    if (allows(Service::kBackup)) {
      ZUM_TRY(take_alone(SubmitType::kBackup, WorkType::kBackup, {WorkType::kBackup, WorkType::kClean}));
    }
    if (allows(Service::kIndex | Service::kDelete)) {
      ZUM_TRY(take_alone(SubmitType::kAbout, WorkType::kAbout, {WorkType::kAbout}));
    }
    // The old value is compared, so from 0 the documents go first for the values 0 to 10, and the
    // call that finds 11 puts maintenance first. Any turn of maintenance, even one that finds
    // nothing, sets the count back to 0.
    if (allows(Service::kHousekeeping | Service::kOptimize) && collection_->fairness++ > kMaxTurnsOfDocuments) {
      ZUM_TRY(maintenance());
      return documents();
    }
    ZUM_TRY(documents());
    return maintenance();
  }

  WorkBatch& batch() { return batch_; }
  bool held_back() const { return held_back_; }
  std::vector<std::uint32_t>& awaited() { return awaited_; }

 private:
  bool allows(ServiceMode kinds) const { return collection_->service_mode.has(kinds); }

  /// Whether one of the batches runs, which is then noted.
  bool must_wait_for(std::initializer_list<WorkType> rivals) {
    bool running = false;
    // Does not stop at the first match, because `awaited_` is to name every rival that runs.
    for (const WorkBatch& batch : log_.batches) {
      if (std::find(rivals.begin(), rivals.end(), batch.type) == rivals.end()) continue;
      running = true;
      if (std::find(awaited_.begin(), awaited_.end(), batch.number) == awaited_.end()) awaited_.push_back(batch.number);
    }
    held_back_ = held_back_ || running;
    return running;
  }

  // The sum is made in 64 bits so that a long interval cannot wrap. The comparison is strict: with
  // a last time of 1000 and an interval of 60, work is due from 1061.
  bool is_due(DATE last, std::uint32_t interval) const { return std::uint64_t{last} + interval < log_.work_time; }

  StatusCode documents() {
    if (allows(Service::kDelete)) ZUM_TRY(deletes());
    if (!allows(Service::kIndex)) return kOk;
    // Additions wait for no running batch, unlike deletions and updates.
    ZUM_TRY(take_requests(SubmitType::kAdd, WorkType::kAdd, mode_.max_new_docs));
    ZUM_TRY(take_requests(SubmitType::kBulkAdd, WorkType::kBulkAdd, 1));
    return updates();
  }

  StatusCode deletes() {
    // Pending requests are checked first, so that running rivals count as holding something back
    // only when there is a deletion to hold back.
    if (!log_.pending({SubmitType::kDeleteById, SubmitType::kDelete, SubmitType::kBulkDelete}) ||
        must_wait_for({WorkType::kMerge, WorkType::kDefragment, WorkType::kDelete, WorkType::kDeleteById,
                       WorkType::kBulkDelete, WorkType::kSqueeze})) {
      return kOk;
    }
    ZUM_TRY(take_requests(SubmitType::kDeleteById, WorkType::kDeleteById, mode_.max_new_docs));
    ZUM_TRY(take_requests(SubmitType::kDelete, WorkType::kDelete, mode_.max_new_docs));
    return take_requests(SubmitType::kBulkDelete, WorkType::kBulkDelete, 1);
  }

  StatusCode updates() {
    if (!log_.pending({SubmitType::kUpdate, SubmitType::kBulkUpdate}) ||
        must_wait_for({WorkType::kMerge, WorkType::kDefragment, WorkType::kSqueeze})) {
      return kOk;
    }
    // Updates whose keys are being added stay untaken in the log for a later call; if that leaves
    // none, a bulk update gets its chance.
    if (!TrnCollect(SubmitType::kUpdate, mode_.max_new_docs, keys_being_added())) {
      return take_requests(SubmitType::kBulkUpdate, WorkType::kBulkUpdate, 1);
    }
    // Must come before BatchSetUp, since it starts `batch_` afresh and would wipe the type, number
    // and times.
    sort_and_drop_repeats();
    return BatchSetUp(WorkType::kUpdate);
  }

  StatusCode maintenance() {
    collection_->fairness = 0;
    if (allows(Service::kHousekeeping)) ZUM_TRY(clean());
    if (allows(Service::kOptimize)) ZUM_TRY(optimize());
    if (allows(Service::kAssists)) ZUM_TRY(requested_word_list());
    if (!allows(Service::kHousekeeping) || log_.running({WorkType::kLogClean}) ||
        !is_due(log_.last_log_check, mode_.housekeeping_interval)) {
      return kOk;
    }
    // Noted when the work is chosen, not when it is done, so that the next call does not choose it
    // again.
    log_.last_log_check = log_.work_time;
    return BatchSetUp(WorkType::kLogClean);
  }

  StatusCode clean() {
    if (must_wait_for({WorkType::kBackup})) return kOk;
    // Requested cleaning takes all its requests at once and skips both the limit and the interval
    // below. A clean that is merely due has no items.
    if (!TrnCollect(SubmitType::kClean, SIZE_MAX)) {
      if (collection_->work_now && collection_->consecutive_cleans > kMaxConsecutiveCleans) return kOk;
      if (!is_due(log_.last_clean, mode_.housekeeping_interval)) {
        collection_->consecutive_cleans = 0;
        return kOk;
      }
      log_.last_clean = log_.work_time;
    }
    ++collection_->consecutive_cleans;
    return BatchSetUp(WorkType::kClean);
  }

  StatusCode optimize() {
    if (must_wait_for({WorkType::kUpdate, WorkType::kBulkUpdate, WorkType::kDelete, WorkType::kDeleteById,
                       WorkType::kBulkDelete, WorkType::kDefragment, WorkType::kSqueeze})) {
      return kOk;
    }
    if (log_.pending({SubmitType::kDelete, SubmitType::kDeleteById})) {
      // Nobody should wait for deletions that this service will never do.
      held_back_ = held_back_ || allows(Service::kDelete);
      return kOk;
    }
    // Squeeze, defragmentation and word list share `last_maintenance`, so taking one here puts off
    // all three for an interval. A merge ignores the interval and leaves that time alone.
    const bool due = is_due(log_.last_maintenance, mode_.maintenance_interval) && !log_.running({WorkType::kMerge});
    if (due && mode_.compress_deleted_docs) ZUM_TRY(take_partitions(PddChooseSqueeze, WorkType::kSqueeze));
    if (mode_.merge_parts) ZUM_TRY(take_partitions(PddChooseMerge, WorkType::kMerge));
    if (due && mode_.defragment_parts) ZUM_TRY(take_partitions(PddChooseDefrag, WorkType::kDefragment));
    if (!due || !mode_.spanning_index || log_.running({WorkType::kWords})) return kOk;

    bool stale = false;
    ZUM_TRY(WordListStale(gsv_, collection_, &stale));
    if (!stale) return kOk;
    log_.last_maintenance = log_.work_time;
    return BatchSetUp(WorkType::kWords);
  }

  StatusCode requested_word_list() {
    const auto request = std::find_if(log_.requests.begin(), log_.requests.end(),
                                      [](const WorkRequest& each) { return each.type == SubmitType::kWords; });
    if (request == log_.requests.end() ||
        must_wait_for({WorkType::kWords, WorkType::kDefragment, WorkType::kSqueeze})) {
      return kOk;
    }
    // Marked even if the word list proves fresh: the request is then met without a batch.
    request->taken = true;
    for (const PartitionNode& node : collection_->partitions)
      ZUM_TRY(TrnNotePartNumber(gsv_, collection_, node.number));
    bool stale = false;
    ZUM_TRY(WordListStale(gsv_, collection_, &stale));
    if (!stale) return kOk;
    batch_.retry_count = request->retry_count;
    batch_.items = IdxPartitionPaths(gsv_, collection_);
    return BatchSetUp(WorkType::kWords);
  }

  StatusCode take_alone(SubmitType request, WorkType work, std::initializer_list<WorkType> rivals) {
    return log_.pending({request}) && !must_wait_for(rivals) ? take_requests(request, work, 1) : kOk;
  }

  StatusCode take_requests(SubmitType request, WorkType work, std::size_t most) {
    return TrnCollect(request, most) ? BatchSetUp(work) : kOk;
  }

  StatusCode take_partitions(decltype(PddChooseMerge)* chooser, WorkType work) {
    ZUM_TRY(chooser(gsv_, collection_, &batch_));
    if (batch_.items.empty()) return kOk;
    if (work != WorkType::kMerge) log_.last_maintenance = log_.work_time;
    return BatchSetUp(work);
  }

  using Keys = std::unordered_set<std::string_view>;

  /// An update could not find, and so not delete, the documents that these are about to have.
  Keys keys_being_added() const {
    Keys keys;
    for (const WorkBatch& running : log_.batches) {
      if (running.type == WorkType::kAdd || running.type == WorkType::kUpdate) {
        keys.insert(running.items.begin(), running.items.end());
      }
    }
    return keys;
  }

  /// Takes the first requests of a type into the batch, and returns whether there were any.
  bool TrnCollect(SubmitType type, std::size_t most, const Keys& passed_over = {}) {
    for (WorkRequest& request : log_.requests) {
      // The keys passed over are views into the items of the log's batches, which must not change
      // while the set is in use.
      if (request.type != type || request.taken || passed_over.contains(request.argument)) continue;
      request.taken = true;
      batch_.items.push_back(request.argument);
      batch_.item_retries.push_back(request.retry_count);
      // The last request taken sets the range, which is why bulk requests are taken one at a time.
      batch_.bulk = request.bulk;
      // Checked after the item is added, so a limit of 0 still takes one.
      if (batch_.items.size() >= most) break;
    }
    return !batch_.items.empty();
  }

  /// Keys that differ in case are neighbours, but two keys.
  void sort_and_drop_repeats() {
    const WorkBatch given = std::exchange(batch_, {});
    std::vector<std::size_t> order(given.items.size());
    std::iota(order.begin(), order.end(), 0);
    // Being stable, the sort keeps equal keys in order of request, and the first keeps its tries.
    // B, a, A, a becomes a, A, B.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return gsv_->language.Stricmp(gsv_, given.items[a].c_str(), given.items[b].c_str()) < 0;
    });
    Keys seen;
    for (const std::size_t i : order) {
      if (!seen.insert(given.items[i]).second) continue;
      batch_.items.push_back(given.items[i]);
      batch_.item_retries.push_back(given.retries_of(i));
    }
  }

  StatusCode BatchSetUp(WorkType type) {
    batch_.type = type;
    batch_.number = ++log_.highest_batch;
    batch_.start = log_.work_time;
    batch_.deadline =
        static_cast<DATE>(std::min<std::uint64_t>(std::uint64_t{log_.work_time} + mode_.est_work_length, UINT32_MAX));
    // A squeeze or defragmentation needs a number for each item. Recovery counts back from
    // `partition` by the same rule (three items and 12 mean 12, 11 and 10), so the two must agree.
    if (MakesOnePartition(type)) return draw_partition_numbers(1);
    const bool rewrites = type == WorkType::kSqueeze || type == WorkType::kDefragment;
    return rewrites ? draw_partition_numbers(batch_.items.size()) : kTaken;
  }

  StatusCode draw_partition_numbers(std::size_t count) {
    // A partition that a squeeze has emptied may have had the highest number. Until housekeeping has removed it, its
    // merge marker would keep a new one of that name from taking deletions.
    const std::int32_t marked = UTL_rev_latest(gsv_, collection_->paths.parts_directory.c_str(), "????????.mrg");
    if (marked == kRevisionScanFailed) return kFailed;
    std::uint32_t& highest = collection_->descriptor.highest_partition;
    // With a highest number of 7 and a marker numbered 9, the descriptor is raised to 9 before
    // drawing. The inner maximum keeps a negative answer, cast to unsigned, from becoming a huge
    // number.
    highest = std::max<std::uint32_t>(highest, std::max(marked, 0));
    batch_.partition = PddNewPartNumbers(collection_, count);
    return kTaken;
  }

  GlobalState* gsv_;
  CollectionHandle* collection_;
  const PolicyMode& mode_;
  TransactionLog& log_;
  WorkBatch batch_;
  bool held_back_ = false;
  std::vector<std::uint32_t> awaited_;
};

}  // namespace

// `held_back` and `awaited` are filled in whatever the outcome, `batch` only when work was chosen.
// After a failure the log may already have requests marked as taken, though no batch was entered.
StatusCode TrnWorkChoose(GlobalState* gsv, CollectionHandle* collection, TransactionLog* log, WorkChoice* out) {
  Chooser chooser(gsv, collection, log);
  const StatusCode status = chooser.choose();
  out->held_back = chooser.held_back();
  out->awaited = std::move(chooser.awaited());
  if (status != kTaken) return status == kOk ? kOk : kFailed;
  // The log gets its copy first, because the next line moves the batch out of the chooser.
  log->batches.insert(log->batches.begin(), chooser.batch());
  out->batch = std::move(chooser.batch());
  return kOk;
}

}  // namespace zum

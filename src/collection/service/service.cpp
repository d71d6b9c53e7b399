#include "collection/service/service.h"

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

#include "collection/handles/root.h"
#include "collection/handles/turns.h"
#include "collection/partitions/descriptor.h"
#include "collection/partitions/release.h"
#include "collection/queue/collection_lock.h"
#include "collection/record/collection.h"
#include "collection/service/execution.h"
#include "collection/service/recovery.h"
#include "collection/service/service_mode.h"
#include "collection/setup/lifetime.h"
#include "collection/status/collection_files.h"
#include "collection/status/lock_method.h"
#include "collection/topic_set/session_topic_set.h"
#include "core/base/global_state.h"
#include "core/base/scope_guard.h"
#include "core/dates/clock.h"
#include "core/runtime/message.h"
#include "messages/collections.h"
#include "messages/transactions.h"
#include "storage/files/file_system.h"

namespace zum {
namespace {

constexpr std::int32_t kLongestWakeupSeconds = 30;
constexpr std::uint32_t kLeastPartitionCheckSeconds = 200;
/// An interval of 0 must not keep a processor busy.
constexpr std::uint32_t kShortestPauseMs = 50;
/// How often a wait for another worker's batch looks at its lock.
constexpr std::uint32_t kBatchWatchMs = 100;
/// How long a wait for a batch lasts where nothing tells when it ends.
constexpr std::uint32_t kBlindPauseMs = 1000;

/// While it lives, the running task works on the collection, in the instance's own language.
class [[nodiscard]] CurrentCollection {
 public:
  CurrentCollection(GlobalState* gsv, CollectionHandle* collection, std::uint32_t file_mask)
      : gsv_(gsv), saved_(*gsv->locals) {
    gsv->locals->collection = collection;
    gsv->locals->file_mask = file_mask;
    gsv->locals->language = nullptr;
  }
  ~CurrentCollection() {
    gsv_->locals->collection = saved_.collection;
    gsv_->locals->file_mask = saved_.file_mask;
    gsv_->locals->language = saved_.language;
  }
  CurrentCollection(const CurrentCollection&) = delete;
  CurrentCollection& operator=(const CurrentCollection&) = delete;

 private:
  GlobalState* gsv_;
  TaskLocals saved_;
};

bool ToldToStop(GlobalState* gsv) { return TASK_wait(gsv, TaskWaitKind::kYield) < kOk; }

std::uint32_t IntervalMs(std::uint32_t seconds) {
  return static_cast<std::uint32_t>(
      std::clamp<std::uint64_t>(std::uint64_t{seconds} * kMsPerSecond, kShortestPauseMs, kWaitForever));
}

/// `kFailed` when the task is told to stop, or the application refuses the sleep.
StatusCode PauseMs(GlobalState* gsv, std::uint32_t milliseconds) {
  if (gsv->multithread) return TASK_wait(gsv, TaskWaitKind::kSleep, nullptr, milliseconds);
  const std::uint32_t bounded = std::min(milliseconds, kLongestWakeupSeconds * kMsPerSecond);
  return IO_sleep(gsv, static_cast<std::int32_t>(bounded) * kMicrosecondsPerMs) != 0 ? kOk : kFailed;
}

StatusCode Pause(GlobalState* gsv, std::uint32_t seconds) { return PauseMs(gsv, IntervalMs(seconds)); }

/// Waits for one of the batches that hold work back to end, which the library's file locks tell at once, for its
/// worker lets its lock go when it commits or dies. Without them, only a short pause tells that something may have
/// changed. The wait also ends when the application refuses it, when the task is woken for other work, and after
/// work_interval seconds.
/// `kFailed` when the application refuses the wait or the task is told to stop. `longest` bounds it further.
StatusCode AwaitBatches(GlobalState* gsv, CollectionHandle* collection, const std::vector<std::uint32_t>& batches,
                        std::uint32_t longest = kWaitForever) {
  longest = std::min(longest, IntervalMs(collection->mode->work_interval));
  if (batches.empty() || !UsesFileLocks(collection)) return PauseMs(gsv, std::min(kBlindPauseMs, longest));
  const Task* waiter = collection->waiting_task;
  const std::uint32_t began = DT_ticks();
  for (;;) {
    for (const std::uint32_t number : batches) {
      if (BatchLockLetGo(gsv, collection, number)) return kOk;
    }
    if (DT_ticks() - began >= longest) return kOk;
    const std::uint32_t slept = DT_ticks();
    ZUM_TRY(PauseMs(gsv, kBatchWatchMs));
    // A sleeping task that wakes before its time was woken: by a submission, or by a caller that waits for it.
    if (gsv->multithread && (DT_ticks() - slept < kBatchWatchMs || collection->waiting_task != waiter)) return kOk;
  }
}

bool DiskHasRoom(GlobalState* gsv, CollectionHandle* collection) {
  const SystemTime now = DT_time();
  const std::uint32_t interval = collection->mode->disk_free_interval;
  // Where the policy never checks, only work that has failed for want of room has the disk checked, at the next step.
  if (interval == kNeverDue ? !collection->disk_ok : collection->last_disk_check + interval < now) {
    collection->last_disk_check = now;
    collection->disk_ok =
        UtlDiskCheck(gsv, collection) == kOk || (ReclaimRoom(gsv, collection) && UtlDiskCheck(gsv, collection) == kOk);
  }
  return collection->disk_ok;
}

/// How the service goes on after `Settle`.
enum class Next : std::uint8_t {
  kStop,
  kGoOn,     ///< A repair has made room for the work that waited.
  kNothing,  ///< As the step's own outcome says.
};

/// Whether another step follows at once whatever `Settle` answers, as one does after a batch.
enum class Then : bool { kMayRest, kStepsOn };

/// The one place where a step's outcome decides the collection's fate: a failure for want of room waits for room and
/// leaves the collection up; a failure of another kind marks the collection for repair; and repair is made as soon as
/// the service may make it and the disk has room for it, by the next step where one follows at once.
Next Settle(GlobalState* gsv, CollectionHandle* collection, WorkResult result, Then then) {
  const bool may_repair = collection->service_mode.has(Service::kRepair);
  switch (result) {
    case WorkResult::kNoMemory:
      return Next::kStop;
    case WorkResult::kNoRoom:
      // Not before the next disk check, which finds whether room has been made.
      collection->disk_ok = false;
      collection->last_disk_check = DT_time();
      return Next::kNothing;
    case WorkResult::kNeedsRepair: {
      QidxMarkDown(gsv, collection, CollectionStatus::kRepair);
      // Recovery on a full disk would mark the collection DOWN: it waits for room.
      collection->last_disk_check = 0;
      if (then == Then::kStepsOn || !may_repair || !DiskHasRoom(gsv, collection)) return Next::kNothing;
      // Repair is not left to a step that the application may never make. Only a repair that has changed something
      // can let the work that waits go better than before.
      bool changed = false;
      RvyRecover(gsv, collection, Recovery::kRepair, &changed);
      return changed && collection->status == CollectionStatus::kUp ? Next::kGoOn : Next::kNothing;
    }
    case WorkResult::kInRepair:
      // Without leave to repair, recovery only checks.
      RvyRecover(gsv, collection, Recovery::kRepair);
      return may_repair && collection->status == CollectionStatus::kUp ? Next::kGoOn : Next::kNothing;
    default:
      return Next::kNothing;
  }
}

ServiceResult RunBatch(GlobalState* gsv, CollectionHandle* collection, WorkBatch* batch) {
  // An unfinished batch stays in the log, and is taken up again only if its lock is free.
  const ScopeGuard release([&] { BatchLockRelease(gsv, collection, batch); });
  collection->last_idle = 0;
  if (ToldToStop(gsv)) return ServiceResult::kStop;
  const BulkRange asked = batch->bulk;
  WorkResult result = DoWork(gsv, collection, batch);
  if (result == WorkResult::kDone) {
    if (ToldToStop(gsv)) return ServiceResult::kStop;
    result = CommitWork(gsv, collection, batch);
  }
  if (result != WorkResult::kDone && result != WorkResult::kStopped)
    collection->failed_batches.note(WorkVerb(batch->type), batch->number);
  if (result == WorkResult::kNoRoom) GiveBack(gsv, collection, batch, asked);
  if (Settle(gsv, collection, result, Then::kStepsOn) == Next::kStop) return ServiceResult::kStop;
  if (result == WorkResult::kNoRoom) return ServiceResult::kIdle;
  return result != WorkResult::kStopped && ToldToStop(gsv) ? ServiceResult::kStop : ServiceResult::kWorked;
}

/// `awaited` receives the batches that hold work back.
ServiceResult Step(GlobalState* gsv, CollectionHandle* collection, std::vector<std::uint32_t>* awaited) {
  if (!DiskHasRoom(gsv, collection)) return ServiceResult::kIdle;
  if (ToldToStop(gsv)) return ServiceResult::kStop;
  WorkChoice choice;
  const WorkResult result = StartWork(gsv, collection, &choice);
  if (choice.batch) return RunBatch(gsv, collection, &*choice.batch);
  switch (Settle(gsv, collection, result, Then::kMayRest)) {
    case Next::kStop:
      return ServiceResult::kStop;
    case Next::kGoOn:
      return ServiceResult::kWorked;
    case Next::kNothing:
      break;
  }
  if (!choice.held_back) return ServiceResult::kIdle;
  *awaited = std::move(choice.awaited);
  return ServiceResult::kHeldBack;
}

ServiceResult StepCollection(GlobalState* gsv, CollectionHandle* collection, std::vector<std::uint32_t>* awaited) try {
  const bool due = gsv->multithread || collection->last_idle == 0 ||
                   collection->last_idle + collection->mode->work_interval <= DT_time();
  if (!due || collection->stepping) return ServiceResult::kIdle;
  collection->stepping = true;
  const ScopeGuard end_step([&] { collection->stepping = false; });
  const CurrentCollection current(gsv, collection, collection->mode->permissions);
  return Step(gsv, collection, awaited);
} catch (const std::bad_alloc&) {
  ReportError(gsv, msg::kTransactionOutOfMemory);
  return ServiceResult::kStop;
}

void WakeWaiter(GlobalState* gsv, const CollectionHandle* collection) {
  if (collection->waiting_task != nullptr) TASK_schedule(gsv, collection->waiting_task, TaskPriority::kHighest);
}

StatusCode AwaitServiceTask(GlobalState* gsv, CollectionHandle* collection) {
  Task* service = collection->service_task;
  Task* self = TASK_current(gsv);
  // From a callback the task cannot be awaited. It will come to the work by itself.
  if (self == nullptr || self == service) return kOk;

  Task* previous = std::exchange(collection->waiting_task, self);
  TASK_set(gsv, service, TaskNumber::kPriority, ToNumber(TaskPriority::kHigh));
  TASK_schedule(gsv, service, TaskPriority::kHighest);
  const StatusCode status = TASK_wait(gsv, TaskWaitKind::kApplication);
  collection->waiting_task = nullptr;
  if (previous != nullptr) TASK_schedule(gsv, previous);
  if (collection->service_task != service) return kFailed;
  TASK_set(gsv, service, TaskNumber::kPriority, ToNumber(kServicePriority));
  return status;
}

/// Steps until the collection is idle, or has the service task do so.
StatusCode RunUntilIdle(GlobalState* gsv, CollectionHandle* collection) {
  collection->last_idle = 0;
  // Room may have been made since the last check.
  collection->last_disk_check = 0;
  if (collection->service_task != nullptr) return AwaitServiceTask(gsv, collection);
  for (;;) {
    std::vector<std::uint32_t> awaited;
    const ServiceResult result = StepCollection(gsv, collection, &awaited);
    if (result == ServiceResult::kIdle) return kOk;
    if (result == ServiceResult::kStop) return kFailed;
    // Were a refused wait only cut short, every step after it would schedule anew at once until the batch ended.
    if (result == ServiceResult::kHeldBack) ZUM_TRY(AwaitBatches(gsv, collection, awaited));
  }
}

/// Why the work that a caller wants done at once cannot be done now: the collection is DOWN, or awaits a repair that
/// has failed or that this service may not make, or the disk has no room for the work; or why it will never be done,
/// for work has been given up since the count was `given_up`. The messages of the failures tell the status.
StatusCode WhyUndone(GlobalState* gsv, const CollectionHandle* collection, std::uint32_t given_up) {
  if (collection->status != CollectionStatus::kUp) {
    ReportError(gsv, msg::kCollectionUnavailable, collection->given_path);
    return gsv->locals->pending_status < ZUM_OK ? kFailed : StatusCode{ZUM_ERROR_COLLECTION_UNAVAILABLE};
  }
  if (collection->items_given_up != given_up) return kFailed;
  return collection->disk_ok ? kOk : StatusCode{ZUM_ERROR_DISK_FULL};
}

/// Whether the caller may wait for batches: not beneath a step that it would wait for, nor where it cannot be a task.
bool MayAwaitOthers(GlobalState* gsv, const CollectionHandle* collection) {
  if (collection->stepping || !UsesFileLocks(collection)) return false;
  if (!gsv->multithread) return true;
  const Task* self = TASK_current(gsv);
  return self != nullptr && self != collection->service_task;
}

/// Seconds until the collection's list is to be refreshed.
SystemTime TimeUntilRefresh(const GlobalState* gsv, const CollectionHandle* collection) {
  if (gsv->multithread || collection->last_idle == 0) return 0;
  const std::uint32_t interval = collection->mode->work_interval;
  if (static_cast<std::int32_t>(interval) <= 0) return kLongestWakeupSeconds;
  return collection->last_idle + interval - DT_time();
}

void RefreshList(GlobalState* gsv, CollectionHandle* collection) {
  // Another task may close the collection meanwhile.
  ++collection->use_count;
  const ScopeGuard release([&] { IdxCollectionRelease(gsv, collection); });
  if (!collection->has_service()) collection->last_idle = DT_time();
  const CurrentCollection current(gsv, collection->has_service() ? collection : nullptr, gsv->locals->file_mask);
  static_cast<void>(PddRefresh(gsv, collection));

  const SystemTime now = DT_time();
  if (now - collection->descriptor.load_clock >
      std::max(collection->mode->work_interval, kLeastPartitionCheckSeconds)) {
    PddCheckPartitions(gsv, collection);
    collection->descriptor.load_clock = now;
  }
}

}  // namespace

ServiceResult MultCollectionStep(GlobalState* gsv, CollectionHandle* collection) {
  std::vector<std::uint32_t> awaited;
  return StepCollection(gsv, collection, &awaited);
}

StatusCode MultServiceStep(GlobalState* gsv, RootObject* root) {
  bool idle = true;
  // NOLINTNEXTLINE(modernize-loop-convert): a callback may open a collection, and so move the vector.
  for (std::size_t i = 0; i < root->collections.size(); ++i) {
    CollectionHandle* collection = root->collections.items[i];
    if (!collection->has_service() || collection->opening || collection->going) continue;
    std::vector<std::uint32_t> awaited;
    const ServiceResult result = StepCollection(gsv, collection, &awaited);
    if (result == ServiceResult::kIdle) continue;
    if (result == ServiceResult::kStop) MultStopService(gsv, collection);
    // The application calls again at once, and would have every call schedule anew while the batch runs.
    if (result == ServiceResult::kHeldBack && !gsv->multithread) {
      static_cast<void>(AwaitBatches(gsv, collection, awaited, kBatchWatchMs));
    }
    idle = idle && result == ServiceResult::kStop;
    if (!gsv->multithread && SvcYieldCheck(gsv) != kOk) return 0;
  }
  return idle ? 1 : 0;
}

StatusCode MultRunNow(GlobalState* gsv, CollectionHandle* collection, std::span<const std::string> own_items) {
  std::vector<std::uint32_t> unattended;  // Holding batches that nobody worked on after the last round.
  const std::uint32_t given_up = collection->items_given_up;
  for (;;) {
    ZUM_TRY(RunUntilIdle(gsv, collection));
    ZUM_TRY(WhyUndone(gsv, collection, given_up));
    // Another process may have taken the items into a batch of its own. Where its lock tells when it ends, that is
    // awaited too.
    std::vector<std::uint32_t> holding;
    if (own_items.empty() || !MayAwaitOthers(gsv, collection) ||
        BatchesHolding(gsv, collection, own_items, &holding) != kOk || holding.empty()) {
      return kOk;
    }
    // A batch whose lock is free has no worker, and the round above takes it up again unless this service may not,
    // as when it does not repair the collection that the batch's failure left in need of repair. A second round that
    // finds the same batches unattended can do no more for them.
    const auto let_go = [&](std::uint32_t number) { return BatchLockLetGo(gsv, collection, number); };
    if (std::all_of(holding.begin(), holding.end(), let_go)) {
      if (holding != unattended) {
        unattended = std::move(holding);
        continue;
      }
      if (collection->status == CollectionStatus::kUp) return kOk;
      ReportError(gsv, msg::kCollectionUnavailable, collection->given_path);
      return ZUM_ERROR_COLLECTION_UNAVAILABLE;
    }
    unattended.clear();
    ZUM_TRY(AwaitBatches(gsv, collection, holding));
  }
}

std::int32_t MultNextWakeup(GlobalState* gsv, RootObject* root) {
  static_cast<void>(TopicSetRefresh(root));
  SystemTime seconds = kLongestWakeupSeconds;
  // NOLINTNEXTLINE(modernize-loop-convert): as above.
  for (std::size_t i = 0; i < root->collections.size(); ++i) {
    CollectionHandle* collection = root->collections.items[i];
    if (!collection->is_tree() || collection->read_only || collection->opening || collection->going) continue;
    const SystemTime remaining = TimeUntilRefresh(gsv, collection);
    seconds = std::min<SystemTime>(seconds, remaining > 0 ? remaining : collection->mode->work_interval);
    // A step that is under way keeps the list fresh by itself.
    if (remaining > 0 || collection->stepping) continue;
    RefreshList(gsv, collection);
    if (!gsv->multithread && SvcYieldCheck(gsv) != kOk) return 0;
  }
  return static_cast<std::int32_t>(seconds);
}

void MultStopService(GlobalState* gsv, CollectionHandle* collection) {
  RvyCollectionReset(gsv, collection, SessionDefaults::kKeep);
  static_cast<void>(IdxSetService(gsv, collection, Service::kNone));
}

void MultCollectionTask(GlobalState* gsv, void* argument) {
  auto* collection = static_cast<CollectionHandle*>(argument);
  const std::uint32_t interval = collection->mode->work_interval;
  while (!TaskKilled(gsv)) {
    // Only a step that began after the waiter came has seen all its work.
    const Task* waiter = collection->waiting_task;
    std::vector<std::uint32_t> awaited;
    const ServiceResult result = StepCollection(gsv, collection, &awaited);
    if (result == ServiceResult::kStop) break;
    if (result == ServiceResult::kWorked || waiter != collection->waiting_task) continue;
    if (result == ServiceResult::kHeldBack) {
      static_cast<void>(AwaitBatches(gsv, collection, awaited));
      continue;
    }
    WakeWaiter(gsv, collection);
    static_cast<void>(Pause(gsv, interval));
  }
  if (collection->service_task == TASK_current(gsv)) collection->service_task = nullptr;
  if (!TaskKilled(gsv)) MultStopService(gsv, collection);
  WakeWaiter(gsv, collection);
  IdxCollectionRelease(gsv, collection);
}

void MultPrepTask(GlobalState* gsv, void* root) {
  while (!TaskKilled(gsv)) {
    std::int32_t seconds = kLongestWakeupSeconds;
    try {
      seconds = MultNextWakeup(gsv, static_cast<RootObject*>(root));
    } catch (const std::bad_alloc&) {
      ReportError(gsv, msg::kOutOfMemory);
    }
    static_cast<void>(Pause(gsv, seconds));
  }
}

}  // namespace zum

/*
 * Hands a batch of items to `TrnSubmit` and, once they are accepted, takes the documents named by
 * a delete or update out at once and makes the background work due. The order matters: a batch
 * that is refused deletes nothing and wakes nobody. An empty batch succeeds without either.
 */
#include "collection/service/submission.h"

#include <utility>

#include "collection/handles/turns.h"
#include "collection/queue/work_files.h"
#include "collection/record/collection.h"
#include "collection/work/executors.h"
#include "core/base/global_state.h"
#include "core/base/scope_guard.h"
#include "core/tasks/task.h"

namespace zum {
namespace {

StatusCode Submit(GlobalState* gsv, CollectionHandle* collection, SubmitType type, std::span<const std::string> items,
                  const BulkRange& bulk) {
  // The collection's permissions stand in for the task's file mask during the whole submission.
  // The guard puts the old mask back on the early return of `ZUM_TRY` too.
  const ScopeGuard restore_mask([gsv, mask = std::exchange(gsv->locals->file_mask, collection->mode->permissions)] {
    gsv->locals->file_mask = mask;
  });
  ZUM_TRY(TrnSubmit(gsv, collection, type, items, bulk));
  if (type == SubmitType::kDelete || type == SubmitType::kDeleteById || type == SubmitType::kUpdate) {
    // The work is accepted whatever becomes of this.
    static_cast<void>(DeleteDocuments(gsv, collection, items, DeleteForm::kImmediate,
                                      type == SubmitType::kDeleteById ? NamedBy::kNumber : NamedBy::kKey));
  }
  return kOk;
}

}  // namespace

StatusCode WorkSubmit(GlobalState* gsv, CollectionHandle* collection, SubmitType type,
                      std::span<const std::string> items, const BulkRange& bulk) {
  if (items.empty()) return kOk;
  if (Submit(gsv, collection, type, items, bulk) != kOk) return kFailed;
  WakeService(gsv, collection);
  return kOk;
}

void WakeService(GlobalState* gsv, CollectionHandle* collection) {
  if (collection->has_service()) {
    collection->last_idle = 0;
    SvcStatusNotify(collection->root, 0);
  }
  // A task that submits to its own collection is already running, so it is not scheduled again.
  if (collection->service_task != nullptr && collection->service_task != TASK_current(gsv)) {
    TASK_schedule(gsv, collection->service_task);
  }
}

}  // namespace zum

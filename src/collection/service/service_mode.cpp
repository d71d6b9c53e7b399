/*
 * Switches a collection's background work on, off or to another mode. With multithreading a task
 * running `MultCollectionTask` does the work; otherwise no task is made, and the application's
 * calls drive the steps.
 */
#include "collection/service/service_mode.h"

#include <utility>

#include "collection/handles/root.h"
#include "collection/handles/turns.h"
#include "collection/service/service.h"
#include "collection/setup/directories.h"
#include "core/base/global_state.h"
#include "core/tasks/task.h"

namespace zum {
namespace {

void EndTask(GlobalState* gsv, CollectionHandle* collection) {
  // Cleared before the wait, so that a caller in `AwaitServiceTask` sees the change and fails
  // instead of setting this task's priority.
  Task* task = std::exchange(collection->service_task, nullptr);
  if (task == nullptr) return;
  TASK_kill(gsv, task, 0);
  // A callback may be the task's own, which cannot end before that returns.
  if (!InCallback(gsv) && task != TASK_current(gsv)) static_cast<void>(TASK_wait(gsv, TaskWaitKind::kTask, task));
}

StatusCode StartTask(GlobalState* gsv, CollectionHandle* collection) {
  if (!gsv->multithread || collection->service_task != nullptr) return kOk;
  // This use belongs to the task, which releases it as it ends.
  ++collection->use_count;
  const TaskOptions options = {.parent = collection->root->task, .priority = kServicePriority, .name = "IdxService"};
  if (TASK_create(gsv, MultCollectionTask, collection, options, &collection->service_task) == kOk) return kOk;
  --collection->use_count;
  return kFailed;
}

}  // namespace

StatusCode IdxSetService(GlobalState* gsv, CollectionHandle* collection, ServiceMode mode) {
  if (mode.empty() || collection->read_only || collection->mode->read_only) mode = Service::kNone;
  if (mode == collection->service_mode) return kOk;
  if (mode == Service::kNone) {
    // Set before `EndTask` waits, so that another call for `kNone` meanwhile returns at once.
    collection->service_mode = mode;
    EndTask(gsv, collection);
    return kOk;
  }
  if (!collection->has_service() &&
      IdxMakeDirs(gsv, collection, {.create = mode.has(Service::kRepair), .writable = true}) != kOk) {
    return kFailed;
  }
  // On failure the old mode stays; a task already running is kept.
  ZUM_TRY(StartTask(gsv, collection));
  collection->service_mode = mode;
  // Makes the next step due at once, whatever `work_interval` says.
  collection->last_idle = 0;
  SvcStatusNotify(collection->root, 0);
  return kOk;
}

}  // namespace zum

#include "api/sessions/service.h"

#include <utility>

#include "api/search/search.h"
#include "collection/handles/session.h"
#include "collection/handles/turns.h"
#include "collection/service/service.h"
#include "core/base/scope_guard.h"
#include "core/tasks/task.h"
#include "platform/clock.h"

namespace zum {
namespace {

constexpr std::int32_t kSoonMilliseconds = 500;
constexpr std::int32_t kIdleMilliseconds = 30000;

// A task takes its descendants with it when it ends, so this one stays until it is killed.
void SvcRootTask(GlobalState* gsv, void*) {
  while (TASK_wait(gsv, TaskWaitKind::kSleep, nullptr, kWaitForever) == kOk) {
  }
}

// The caller queues behind every worker, and `SvcYieldCheck` calls it back when its slice is over.
StatusCode LetTasksRun(RootObject* root) {
  const std::int32_t due = TASK_next_timer(root->gsv);
  if (due == 0) return TaskYield(root->gsv, TaskPriority::kLowest) == kOk ? ZUM_OK : ZUM_ERROR_CANNOT_YIELD;
  if (due == kNoTimer) return ZUM_IDLE;
  if (due <= kSoonMilliseconds) return ZUM_OK;
  SvcStatusNotify(root, due);
  return ZUM_IDLE;
}

// Whether any had work. When the slice runs out, the next one begins with the search that was not reached.
bool StepSearches(RootObject* root) {
  bool worked = false;
  for (SessionHandle* session : root->sessions) {
    for (SearchHandle* search : session->searches) {
      if (search->going || !SrchStep(root->gsv, search)) continue;
      worked = true;
      if (SvcYieldCheck(root->gsv) == kOk) continue;
      session->searches.rotate_past(search);
      return true;
    }
  }
  return worked;
}

StatusCode RunSlice(RootObject* root) {
  MultNextWakeup(root->gsv, root);
  if (SvcYieldCheck(root->gsv) != kOk || StepSearches(root)) return ZUM_OK;
  if (MultServiceStep(root->gsv, root) != ZUM_IDLE) return ZUM_OK;
  SvcStatusNotify(root, kIdleMilliseconds);
  return ZUM_IDLE;
}

}  // namespace

StatusCode SvcRun(RootObject* root) {
  if (root->in_service || InCallback(root->gsv)) return ZUM_ERROR_SERVICE_REENTERED;
  root->in_service = true;
  const ScopeGuard leave([root] { root->in_service = false; });
  root->yield_clock = platform::Ticks();
  SysDeferredFreeAll(root);
  return root->gsv->multithread ? LetTasksRun(root) : RunSlice(root);
}

StatusCode NewParentTask(GlobalState* gsv, Task* parent, const char* name, Task** out) {
  return TASK_create(gsv, SvcRootTask, nullptr, {.parent = parent != nullptr ? parent : TaskRoot(gsv), .name = name},
                     out);
}

StatusCode SvcTasksStart(RootObject* root) {
  GlobalState* gsv = root->gsv;
  if (!gsv->multithread) return kOk;
  TASK_set_idle(gsv, SvcYieldCheck);
  ZUM_TRY(NewParentTask(gsv, nullptr, "ZUMroot", &root->task));
  const TaskOptions options = {.parent = root->task, .priority = TaskPriority::kLow, .name = "SearchPrep"};
  return TASK_create(gsv, MultPrepTask, root, options, nullptr);
}

void SvcTasksStop(RootObject* root) {
  if (root->task != nullptr) TASK_destroy(root->gsv, std::exchange(root->task, nullptr), 0);
}

}  // namespace zum

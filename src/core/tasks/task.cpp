// The life of tasks and of the task system: making, adopting, killing and ending.

#include "core/tasks/task.h"

#include <utility>

#include "core/base/scope_guard.h"
#include "core/runtime/heap_admin.h"
#include "core/runtime/shutdown.h"
#include "core/runtime/sync.h"
#include "core/tasks/scheduler.h"

namespace zum {
namespace {

// The root task's body is whatever the application's thread does.
constexpr TaskFunction TASK_root_main = nullptr;

Task* NewTask(GlobalState* gsv, TaskFunction function, void* argument, const char* name) {
  auto* task = HeapNew<Task>(gsv, gsv->task_heap, HeapColor::kTask);
  if (task == nullptr) return nullptr;
  if (name != nullptr && (task->name = HEAP_strdup(gsv, gsv->task_heap, name, HeapColor::kTask)) == nullptr) {
    HeapDelete(gsv, gsv->task_heap, task);
    return nullptr;
  }
  task->flags = TaskFlag::kAlive | TaskFlag::kEmbryo;
  task->function = function;
  task->argument = argument;
  return task;
}

Task*& SiblingsUnder(Scheduler* scheduler, Task* parent) {
  return parent != nullptr ? parent->first_child : scheduler->orphans;
}

void JoinFamily(Scheduler* scheduler, Task* parent, Task* task) {
  task->parent = parent;
  task->next_sibling = std::exchange(SiblingsUnder(scheduler, parent), task);
}

void LeaveFamily(Scheduler* scheduler, Task* task) {
  Task** link = &SiblingsUnder(scheduler, task->parent);
  while (*link != task)
    link = &(*link)->next_sibling;
  *link = task->next_sibling;
}

bool IsWithin(const Task* task, const Task* ancestor) {
  while (task != nullptr && task != ancestor)
    task = task->parent;
  return task != nullptr;
}

bool EndConcerns(const Task* parent, const Task* child) {
  if (parent->wait_kind == TaskWaitKind::kChild) return parent->wait_object == nullptr || parent->wait_object == child;
  if (parent->wait_kind != TaskWaitKind::kChildren) return false;
  return parent->first_child == nullptr || (parent->wait_object != nullptr && child->failures != 0);
}

// Frees a task that has no children left, and tells those who wait for that.
void Retire(GlobalState* gsv, Task* task) {
  if (task->end_code != 0) ++task->failures;
  Park(task);
  LeaveFamily(gsv->scheduler, task);
  Task* parent = task->parent;
  if (parent != nullptr) {
    parent->failures += task->failures;
    if (EndConcerns(parent, task)) Schedule(gsv, parent, TaskPriority::kBase);
  }
  while (task->waiters.first != nullptr)
    Schedule(gsv, task->waiters.first, TaskPriority::kBase);

  if (task->thread != nullptr) {
    task->thread->task = nullptr;
    if (!task->flags.has(TaskFlag::kPreemptive)) gsv->locals = &gsv->taskless_locals;
  }
  HEAP_free(gsv, gsv->task_heap, task->name);
  HeapDelete(gsv, gsv->task_heap, task);
  if (parent != nullptr && IsUnstartedZombie(parent) && parent->first_child == nullptr) Retire(gsv, parent);
}

void Kill(GlobalState* gsv, Task* task, int code) {
  if (task->flags.has(TaskFlag::kZombie)) return;
  task->flags.set(TaskFlag::kDeath);
  if (!task->flags.has(TaskFlag::kDoomed)) task->end_code = code;
  if (!task->flags.has(TaskFlag::kPreemptive)) {
    task->base_priority = TaskPriority::kHighest;
    Schedule(gsv, task, TaskPriority::kBase);
    return;
  }
  task->flags.set(TaskFlag::kDoomed);
  if (task->thread != nullptr) {
    Schedule(gsv, task, TaskPriority::kBase);
  } else {
    EndUnstarted(gsv, task);
  }
}

// A killed task waits for its children before it ends, so killing the children alone might never end them.
void KillDescendants(GlobalState* gsv, Task* task, int code) {
  for (Task* next = task->first_child; next != nullptr;) {
    Task* child = std::exchange(next, next->next_sibling);
    if (child->flags.has(TaskFlag::kZombie)) continue;
    KillDescendants(gsv, child, code);
    Kill(gsv, child, code);
  }
}

void TASK_finish(GlobalState* gsv, Task* self, int code) {
  if (!self->flags.has(TaskFlag::kDoomed)) self->end_code = code;
  self->flags.set(TaskFlag::kZombie);
  KillDescendants(gsv, self, self->end_code);
  AwaitChildren(gsv, self);
}

void EndOwnTask(GlobalState* gsv, Task* self, int code) {
  TASK_finish(gsv, self, code);
  Retire(gsv, self);
  Dispatch(gsv);
}

StatusCode EndOtherTask(GlobalState* gsv, Task* self, Task* task, int code) {
  const bool can_wait = self != nullptr && !IsWithin(self, task);
  const bool ends_at_once = task->thread == nullptr && task->first_child == nullptr;
  task->flags.set(TaskFlag::kDoomed);
  task->end_code = code;
  if (task->thread == nullptr) {
    EndUnstarted(gsv, task);
  } else {
    KillDescendants(gsv, task, code);
    Kill(gsv, task, code);
  }
  Dispatch(gsv);
  if (can_wait) AwaitEnd(gsv, self, task);
  return can_wait || ends_at_once ? kOk : kFailed;
}

void FreeScheduler(GlobalState* gsv) {
  THREAD_tls_term(gsv);
  MUTEX_free(gsv, &gsv->scheduler->mutex);
  gsv->locals = &gsv->taskless_locals;
  HEAP_destroy(gsv, std::exchange(gsv->task_heap, nullptr));
  HeapDelete(gsv, gsv->root_heap, std::exchange(gsv->scheduler, nullptr));
}

}  // namespace

void EndUnstarted(GlobalState* gsv, Task* task) {
  Park(task);
  // It becomes a zombie only afterwards, so that a child that ends at once does not free it under the loop.
  KillDescendants(gsv, task, task->end_code);
  task->flags.set(TaskFlag::kZombie);
  if (task->first_child == nullptr) Retire(gsv, task);
}

void RunTask(GlobalState* gsv, ThreadRecord* record) {
  Scheduler* scheduler = gsv->scheduler;
  MUTEX_lock(gsv, &scheduler->mutex);
  if (record->priority_level != 0) platform::SetThreadPriority(record->id, record->priority_level);
  BlockUntilRunning(gsv, record->task);
  const TaskFunction function = record->task->function;
  void* const argument = record->task->argument;
  MUTEX_unlock(gsv, &scheduler->mutex);

  int code = 0;
  try {
    function(gsv, argument);
  } catch (const std::bad_alloc&) {
    code = kFailed;
  }

  const ScopedLock lock(gsv, &scheduler->mutex);
  if (record->task != nullptr) EndOwnTask(gsv, record->task, code);
  if (scheduler->current == record) scheduler->current = nullptr;
  Dispatch(gsv);
  THREAD_end(record);
}

StatusCode TASK_init(GlobalState* gsv) {
  if (!gsv->multithread) return kOk;
  auto* scheduler = HeapNew<Scheduler>(gsv, gsv->root_heap);
  if (scheduler == nullptr) return kFailed;
  gsv->scheduler = scheduler;
  ScopeGuard undo([&] { FreeScheduler(gsv); });

  gsv->task_heap = HEAP_create(gsv, 0, 0, "Task");
  if (gsv->task_heap == nullptr) return kFailed;
  ZUM_TRY(HEAP_set_locking(gsv, gsv->task_heap, true));
  ZUM_TRY(MUTEX_init(gsv, &scheduler->mutex));
  Task* root = NewTask(gsv, TASK_root_main, nullptr, "<root>");
  if (root == nullptr) return kFailed;
  ZUM_TRY(THREAD_tls_init(gsv, root));

  root->flags = TaskFlag::kAlive | TaskFlag::kRunnable;
  root->priority = root->base_priority = TaskPriority::kNormal;
  root->locals = *gsv->locals;
  gsv->locals = &root->locals;
  scheduler->root = root;
  scheduler->current = root->thread;
  undo.dismiss();
  return kOk;
}

StatusCode TASK_term(GlobalState* gsv) {
  Scheduler* scheduler = gsv->scheduler;
  if (scheduler == nullptr) return kOk;
  // A fatal error brings a background task here, while the root task's thread is blocked inside the instance.
  if (THREAD_attach(gsv) != kOk || TASK_current(gsv) != scheduler->root) return kInstanceInUse;
  {
    const ScopedLock lock(gsv, &scheduler->mutex);
    scheduler->idle = nullptr;
    while (Task* orphan = scheduler->orphans) {
      LeaveFamily(scheduler, orphan);
      JoinFamily(scheduler, scheduler->root, orphan);
    }
    TASK_finish(gsv, scheduler->root, 0);
  }
  FreeScheduler(gsv);
  SEM_free(gsv, &gsv->ApiLock);
  return kOk;
}

Task* TaskRoot(GlobalState* gsv) { return gsv->scheduler != nullptr ? gsv->scheduler->root : nullptr; }

Task* TASK_current(GlobalState* gsv) {
  const ThreadRecord* record = THREAD_self(gsv);
  return record != nullptr ? record->task : nullptr;
}

Task* TaskOrCaller(GlobalState* gsv, Task* task) {
  return task != nullptr && gsv->scheduler != nullptr ? task : TASK_current(gsv);
}

StatusCode TASK_create(GlobalState* gsv, TaskFunction function, void* argument, const TaskOptions& options,
                       Task** out) {
  if (out != nullptr) *out = nullptr;
  Scheduler* scheduler = gsv->scheduler;
  if (scheduler == nullptr) return kFailed;
  const ScopedLock lock(gsv, &scheduler->mutex);
  Task* parent = TaskOrCaller(gsv, options.parent);
  if (parent == nullptr) parent = scheduler->root;
  if (parent->flags.has(TaskFlag::kZombie) || scheduler->root->flags.has(TaskFlag::kZombie)) return kFailed;

  Task* task = NewTask(gsv, function, argument, options.name);
  if (task == nullptr) return kFailed;
  task->flags.set(TaskFlag::kPreemptive, options.preemptive);
  task->locals = parent->locals;
  task->locals.pending_status = task->locals.notified_status = 0;
  JoinFamily(scheduler, options.orphan ? nullptr : parent, task);
  if (!options.orphan && Schedule(gsv, task, options.priority) != kOk) {
    Retire(gsv, task);
    return kFailed;
  }
  if (out != nullptr) *out = task;
  Dispatch(gsv);
  return kOk;
}

StatusCode TASK_adopt(GlobalState* gsv, Task* parent, Task* task) {
  parent = TaskOrCaller(gsv, parent);
  task = TaskOrCaller(gsv, task);
  if (parent == nullptr || task == nullptr) return kFailed;
  Scheduler* scheduler = gsv->scheduler;
  const ScopedLock lock(gsv, &scheduler->mutex);
  const bool orphan = task->parent == nullptr && task != scheduler->root;
  if (!orphan || parent->flags.has(TaskFlag::kZombie) || IsWithin(parent, task)) return kFailed;
  LeaveFamily(scheduler, task);
  JoinFamily(scheduler, parent, task);
  return kOk;
}

StatusCode TASK_destroy(GlobalState* gsv, Task* task, int code) {
  task = TaskOrCaller(gsv, task);
  if (task == nullptr || task == gsv->scheduler->root) return kFailed;
  const ScopedLock lock(gsv, &gsv->scheduler->mutex);
  if (task->flags.has(TaskFlag::kZombie)) return kOk;
  Task* self = TASK_current(gsv);
  if (task != self) return EndOtherTask(gsv, self, task, code);
  EndOwnTask(gsv, self, code);
  return kOk;
}

StatusCode TASK_kill(GlobalState* gsv, Task* task, int code) {
  task = TaskOrCaller(gsv, task);
  if (task == nullptr) return kFailed;
  const ScopedLock lock(gsv, &gsv->scheduler->mutex);
  Task* self = TASK_current(gsv);
  if (task != self && task->flags.has(TaskFlag::kPreemptive) && !task->flags.has(TaskFlag::kZombie)) {
    return EndOtherTask(gsv, self, task, code);
  }
  Kill(gsv, task, code);
  Dispatch(gsv);
  return kOk;
}

}  // namespace zum

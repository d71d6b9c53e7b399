// Who runs next: the run queues, the timers and the waits.
//
// A blocked thread does not trust a wake-up; it looks under the mutex whether its turn has come. When every task is
// waiting, nobody has the processor, and whoever makes a task runnable, or is due first, gives it out again.

#include "core/tasks/scheduler.h"

#include <algorithm>
#include <utility>

#include "core/runtime/sync.h"
#include "platform/clock.h"
#include "platform/fault_seam.h"

namespace zum {
namespace {

bool IsPreemptive(const Task* task) { return task->flags.has(TaskFlag::kPreemptive); }

bool IsPriority(TaskPriority value) { return value >= TaskPriority::kLowest && value <= TaskPriority::kHighest; }

StatusCode Verdict(const Task* task) { return task->flags.has(TaskFlag::kDeath) ? kFailed : kOk; }

void LeaveList(Task* task) {
  if (task->list != nullptr) task->list->remove(task);
}

// Ticks wrap, so they are compared by their difference.
std::int32_t TicksAfter(std::uint32_t tick, std::uint32_t other) { return static_cast<std::int32_t>(tick - other); }

std::int32_t TimeUntilDue(const Task* task) { return std::max(TicksAfter(task->due_tick, platform::Ticks()), 0); }

void EndWait(Task* task, StatusCode code) {
  if (task->wait_kind != TaskWaitKind::kYield) LeaveList(task);
  task->wait_kind = TaskWaitKind::kYield;
  task->wake_code = code;
}

void BeginWait(Task* task, TaskWaitKind kind, void* object) {
  Park(task);
  task->wait_kind = kind;
  task->wait_object = object;
  if (kind == TaskWaitKind::kTask) static_cast<Task*>(object)->waiters.insert(task, nullptr);
}

void BeginSleep(Scheduler* scheduler, Task* task, std::uint32_t milliseconds) {
  BeginWait(task, TaskWaitKind::kSleep, nullptr);
  if (milliseconds == kWaitForever) return;
  task->due_tick = platform::Ticks() + std::min<std::uint32_t>(milliseconds, INT32_MAX);
  Task* later = scheduler->sleepers.first;
  while (later != nullptr && TicksAfter(later->due_tick, task->due_tick) < 0)
    later = later->next;
  scheduler->sleepers.insert(task, later);
}

void FireTimers(GlobalState* gsv) {
  const TaskList& sleepers = gsv->scheduler->sleepers;
  while (sleepers.first != nullptr && TimeUntilDue(sleepers.first) == 0) {
    Schedule(gsv, sleepers.first, TaskPriority::kBase);
  }
}

Task* NextInTurn(const Scheduler* scheduler) {
  for (auto queue = scheduler->run_queues.rbegin(); queue != scheduler->run_queues.rend(); ++queue) {
    if (queue->first != nullptr) return queue->first;
  }
  return nullptr;
}

// A task that cannot get a thread stays parked, unless it has been killed: somebody is waiting for its end.
bool EnsureThread(GlobalState* gsv, Task* task) {
  if (task->thread != nullptr || THREAD_start(gsv, task) == kOk) return true;
  Park(task);
  if (task->flags.has(TaskFlag::kDeath)) EndUnstarted(gsv, task);
  return false;
}

// Returns whether another task has got the processor. A caller that is still runnable keeps its place in the turns.
bool GiveUpProcessor(GlobalState* gsv, Task* self) {
  Scheduler* scheduler = gsv->scheduler;
  if (scheduler->current == self->thread) {
    if (self->flags.has(TaskFlag::kRunnable) && self->list == nullptr) Schedule(gsv, self, self->priority);
    scheduler->current = nullptr;
  }
  Dispatch(gsv);
  return scheduler->current != nullptr && scheduler->current != self->thread;
}

bool MayRun(const Scheduler* scheduler, const Task* task) {
  return IsPreemptive(task) ? task->flags.has(TaskFlag::kRunnable) : scheduler->current == task->thread;
}

template <typename Action>
void Unlocked(GlobalState* gsv, Action action) {
  MUTEX_unlock(gsv, &gsv->scheduler->mutex);
  action();
  MUTEX_lock(gsv, &gsv->scheduler->mutex);
}

struct WaitRequest {
  TaskWaitKind kind;
  void* object = nullptr;
  std::uint32_t milliseconds = 0;
  TaskPriority yield_priority = TaskPriority::kBase;
};

bool IsTimed(TaskWaitKind kind) { return kind == TaskWaitKind::kYield || kind == TaskWaitKind::kSleep; }

bool HasChild(const Task* parent, const void* task) {
  const Task* child = parent->first_child;
  while (child != nullptr && task != nullptr && child != task)
    child = child->next_sibling;
  return child != nullptr;
}

bool InTree(const Task* siblings, const void* task) {
  for (const Task* each = siblings; each != nullptr; each = each->next_sibling) {
    if (each == task || InTree(each->first_child, task)) return true;
  }
  return false;
}

// The object of a wait may have ended and been freed, so it is looked for rather than at.
bool HasSomethingToAwait(const Scheduler* scheduler, const Task* self, const WaitRequest& request) {
  switch (request.kind) {
    case TaskWaitKind::kYield:
    case TaskWaitKind::kSleep:
    case TaskWaitKind::kInputOutput:
    case TaskWaitKind::kMessage:
    case TaskWaitKind::kApplication:
      return true;
    case TaskWaitKind::kChild:
      return HasChild(self, request.object);
    case TaskWaitKind::kChildren:
      return self->first_child != nullptr;
    case TaskWaitKind::kTask:
      return request.object != self &&
             (InTree(scheduler->root, request.object) || InTree(scheduler->orphans, request.object));
  }
  return false;
}

// Returns false when the caller is no longer `self`: the callback let another thread in, which took the root task.
bool CallIdleCallback(GlobalState* gsv, Task* self) {
  const IdleCallback idle = gsv->scheduler->idle;
  if (idle == nullptr || IsPreemptive(self) || self->flags.has(TaskFlag::kInIdleCallback)) return true;
  self->flags.set(TaskFlag::kInIdleCallback);
  Unlocked(gsv, [&] { idle(gsv); });
  self->flags.clear(TaskFlag::kInIdleCallback);
  return TASK_current(gsv) == self;
}

StatusCode WaitAsTask(GlobalState* gsv, Task* self, const WaitRequest& request) {
  self->wake_code = kOk;
  // A task that was killed while it ran would not be woken a second time.
  if (!self->flags.has(TaskFlag::kDeath) && HasSomethingToAwait(gsv->scheduler, self, request)) {
    if (!IsTimed(request.kind)) {
      BeginWait(self, request.kind, request.object);
    } else if (request.milliseconds != 0) {
      BeginSleep(gsv->scheduler, self, request.milliseconds);
    } else if (IsPreemptive(self)) {
      Unlocked(gsv, [&] { THREAD_yield(gsv); });
    } else {
      Schedule(gsv, self, request.yield_priority);
    }
    if (!CallIdleCallback(gsv, self)) return kOk;
    TASK_run_next(gsv, self);
  }
  if (!self->flags.has(TaskFlag::kDeath)) return std::exchange(self->wake_code, kOk);
  AwaitChildren(gsv, self);
  return kFailed;
}

StatusCode WaitInPlace(GlobalState* gsv, const Task* self, const WaitRequest& request) {
  if (!IsTimed(request.kind) || request.milliseconds == kWaitForever) return kFailed;
  Unlocked(gsv, [&] { THREAD_sleep(gsv, request.milliseconds); });
  return self != nullptr ? Verdict(self) : kOk;
}

// A background task that has come back in from a callback keeps the processor through yields and sleeps. Were the root
// task to go on before the callback had returned, the application would find the library "in a callback" for good.
bool KeepsProcessor(const Scheduler* scheduler, const Task* self, const WaitRequest& request) {
  return IsTimed(request.kind) && self != scheduler->root && platform::Get(scheduler->entry_slot) != nullptr;
}

// `held` is released under the scheduler's mutex, so whoever takes it next finds the caller already waiting.
StatusCode Wait(GlobalState* gsv, const WaitRequest& request, WaitLock held) {
  if (gsv->scheduler == nullptr) return kOk;
  Task* self = TASK_current(gsv);
  MUTEX_lock(gsv, &gsv->scheduler->mutex);
  if (held.semaphore != nullptr) SEM_post(gsv, held.semaphore);
  if (held.mutex != nullptr) MUTEX_unlock(gsv, held.mutex);

  const bool takes_turns = self != nullptr && !KeepsProcessor(gsv->scheduler, self, request);
  const std::uint32_t began = platform::Ticks();
  const StatusCode status = takes_turns ? WaitAsTask(gsv, self, request) : WaitInPlace(gsv, self, request);
  // A sleep in place has been told already. One that was woken early was no wait for its full time.
  if (takes_turns && request.kind == TaskWaitKind::kSleep && request.milliseconds != kWaitForever &&
      TicksAfter(platform::Ticks(), began) >=
          static_cast<std::int32_t>(std::min<std::uint32_t>(request.milliseconds, INT32_MAX))) {
    platform::seam.slept_ms.fetch_add(request.milliseconds, std::memory_order_relaxed);
  }
  MUTEX_unlock(gsv, &gsv->scheduler->mutex);

  if (held.mutex != nullptr) MUTEX_lock(gsv, held.mutex);
  if (held.semaphore != nullptr) SEM_wait(gsv, held.semaphore);
  return status;
}

}  // namespace

void TaskList::insert(Task* task, Task* successor) {
  Task*& predecessor = successor != nullptr ? successor->previous : last;
  task->list = this;
  task->next = successor;
  task->previous = predecessor;
  (predecessor != nullptr ? predecessor->next : first) = task;
  predecessor = task;
}

void TaskList::remove(Task* task) {
  (task->previous != nullptr ? task->previous->next : first) = task->next;
  (task->next != nullptr ? task->next->previous : last) = task->previous;
  task->list = nullptr;
}

void Park(Task* task) {
  LeaveList(task);
  task->flags.clear(TaskFlag::kRunnable);
  task->priority = TaskPriority::kParked;
}

StatusCode Schedule(GlobalState* gsv, Task* task, TaskPriority priority) {
  if (task->wait_kind != TaskWaitKind::kYield) EndWait(task, kOk);
  Park(task);
  if (priority == TaskPriority::kParked || IsUnstartedZombie(task)) return kOk;

  if (!IsPriority(task->base_priority)) task->base_priority = IsPriority(priority) ? priority : TaskPriority::kNormal;
  task->priority = IsPriority(priority) ? priority : task->base_priority;
  task->flags.set(TaskFlag::kRunnable);
  if (!IsPreemptive(task)) {
    gsv->scheduler->run_queues[ToNumber(task->priority) - 1].insert(task, nullptr);
    return kOk;
  }

  if (!EnsureThread(gsv, task)) return kFailed;
  THREAD_set_priority(gsv, task->thread, task->priority);
  task->flags.clear(TaskFlag::kEmbryo);
  THREAD_wake(task->thread);
  return kOk;
}

void Dispatch(GlobalState* gsv) {
  Scheduler* scheduler = gsv->scheduler;
  if (scheduler->current != nullptr) return;
  FireTimers(gsv);
  while (Task* next = NextInTurn(scheduler)) {
    if (!EnsureThread(gsv, next)) continue;
    LeaveList(next);
    next->flags.clear(TaskFlag::kEmbryo);
    scheduler->current = next->thread;
    if (next->thread != THREAD_self(gsv)) THREAD_wake(next->thread);
    return;
  }
}

void BlockUntilRunning(GlobalState* gsv, Task* self) {
  Scheduler* scheduler = gsv->scheduler;
  while (!MayRun(scheduler, self)) {
    const std::uint32_t patience = self->list == &scheduler->sleepers ? TimeUntilDue(self) : kWaitForever;
    if (patience == 0) {
      FireTimers(gsv);
      Dispatch(gsv);
    } else {
      Unlocked(gsv, [&, thread = self->thread] { THREAD_block(thread, patience); });
    }
  }
  if (!IsPreemptive(self)) gsv->locals = &self->locals;
}

void TASK_run_next(GlobalState* gsv, Task* self) {
  const bool switched = GiveUpProcessor(gsv, self);
  BlockUntilRunning(gsv, self);
  if (switched) JoinEndedThreads(gsv);
}

void AwaitEnd(GlobalState* gsv, Task* self, Task* task) {
  // A new task may have taken the place in memory of the one that ended; that one is not doomed.
  while (HasSomethingToAwait(gsv->scheduler, self, {.kind = TaskWaitKind::kTask, .object = task}) &&
         task->flags.has(TaskFlag::kDoomed)) {
    BeginWait(self, TaskWaitKind::kTask, task);
    TASK_run_next(gsv, self);
  }
}

void AwaitChildren(GlobalState* gsv, Task* self) {
  while (self->first_child != nullptr) {
    BeginWait(self, TaskWaitKind::kChildren, nullptr);
    TASK_run_next(gsv, self);
  }
}

StatusCode TASK_schedule(GlobalState* gsv, Task* task, TaskPriority priority) {
  if (gsv->scheduler == nullptr) return kOk;
  task = TaskOrCaller(gsv, task);
  if (task == nullptr) return kFailed;
  const ScopedLock lock(gsv, &gsv->scheduler->mutex);
  const StatusCode status = Schedule(gsv, task, priority);
  Dispatch(gsv);
  return status;
}

void TASK_wake(GlobalState* gsv, Task* task, StatusCode code) {
  task = TaskOrCaller(gsv, task);
  if (task == nullptr) return;
  const ScopedLock lock(gsv, &gsv->scheduler->mutex);
  EndWait(task, code);
}

StatusCode TASK_wait(GlobalState* gsv, TaskWaitKind kind, void* object, std::uint32_t milliseconds, WaitLock lock) {
  return Wait(gsv, {.kind = kind, .object = object, .milliseconds = milliseconds}, lock);
}

StatusCode TaskYield(GlobalState* gsv, TaskPriority priority) {
  return Wait(gsv, {.kind = TaskWaitKind::kYield, .yield_priority = priority}, {});
}

std::int32_t TASK_next_timer(GlobalState* gsv) {
  Scheduler* scheduler = gsv->scheduler;
  if (scheduler == nullptr) return kNoTimer;
  const ScopedLock lock(gsv, &scheduler->mutex);
  FireTimers(gsv);
  if (NextInTurn(scheduler) != nullptr) return 0;
  return scheduler->sleepers.first != nullptr ? TimeUntilDue(scheduler->sleepers.first) : kNoTimer;
}

void TASK_set_idle(GlobalState* gsv, IdleCallback callback) {
  if (gsv->scheduler == nullptr) return;
  const ScopedLock lock(gsv, &gsv->scheduler->mutex);
  gsv->scheduler->idle = callback;
}

StatusCode TASK_set_preemptive(GlobalState* gsv, bool on) {
  Task* self = TASK_current(gsv);
  if (self == nullptr) return kFailed;
  Scheduler* scheduler = gsv->scheduler;
  const ScopedLock lock(gsv, &scheduler->mutex);
  if (on == IsPreemptive(self)) return kOk;

  self->flags.set(TaskFlag::kPreemptive, on);
  if (on) {
    scheduler->current = nullptr;
    gsv->locals = &gsv->taskless_locals;
  } else {
    THREAD_set_priority(gsv, self->thread, TaskPriority::kNormal);
  }
  Schedule(gsv, self, TaskPriority::kBase);
  TASK_run_next(gsv, self);
  return Verdict(self);
}

StatusCode TASK_switch(GlobalState* gsv) {
  Task* self = TASK_current(gsv);
  if (self == nullptr) return kFailed;
  const ScopedLock lock(gsv, &gsv->scheduler->mutex);
  return GiveUpProcessor(gsv, self) ? kOk : kFailed;
}

StatusCode TASK_block(GlobalState* gsv) {
  Task* self = TASK_current(gsv);
  if (self == nullptr) return kOk;
  const ScopedLock lock(gsv, &gsv->scheduler->mutex);
  BlockUntilRunning(gsv, self);
  return Verdict(self);
}

}  // namespace zum

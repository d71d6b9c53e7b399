// The task system's records and inner steps. Private to this folder.
#pragma once

#include <array>
#include <cstdint>

#include "core/base/global_state.h"
#include "core/tasks/task.h"
#include "core/tasks/thread.h"

namespace zum {

enum class TaskFlag : std::uint16_t {
  kPreemptive = 0x0001,
  kLightweight = 0x0002,  ///< Only the dump knows it.
  kRunnable = 0x0100,
  kDeath = 0x0200,  ///< Killed.
  kAlive = 0x0400,
  kEmbryo = 0x0800,  ///< It has not run yet.
  kZombie = 0x1000,  ///< It is waiting for its children before it ends.
  kDoomed = 0x2000,  ///< Another task has destroyed it, so it ends with `end_code`.
  kInIdleCallback = 0x4000,
};
ZUM_FLAG_SET(TaskFlags, TaskFlag)

/// A run queue, the sleepers, or the waiters of a task. A task is in at most one list.
struct TaskList {
  /// A null `successor` is the end.
  void insert(Task* task, Task* successor);
  void remove(Task* task);

  Task* first = nullptr;
  Task* last = nullptr;
};

struct Task {
  TaskList* list = nullptr;
  Task* next = nullptr;
  Task* previous = nullptr;
  Task* parent = nullptr;
  Task* next_sibling = nullptr;
  Task* first_child = nullptr;  ///< The newest.
  TaskFlags flags;
  int failures = 0;
  TaskPriority priority = TaskPriority::kParked;
  TaskPriority base_priority = TaskPriority::kParked;  ///< Until it is first scheduled.
  TaskFunction function = nullptr;
  void* argument = nullptr;
  int end_code = 0;
  TaskWaitKind wait_kind = TaskWaitKind::kYield;  ///< Also while it is not waiting.
  void* wait_object = nullptr;
  std::uint32_t due_tick = 0;
  StatusCode wake_code = kOk;
  TaskList waiters;
  ThreadRecord* thread = nullptr;  ///< Null until it first runs.
  TaskDescriber describer = nullptr;
  TaskLocals locals;
  char* name = nullptr;
};

struct Scheduler {
  Mutex mutex;  ///< Guards all that tasks share: these members and every `Task` but for its locals.
  Task* root = nullptr;
  /// The cooperative thread that has the processor. One that has destroyed its task keeps it until it returns.
  ThreadRecord* current = nullptr;
  TaskList sleepers;  ///< Soonest first.
  std::array<TaskList, ToNumber(TaskPriority::kHighest)> run_queues;
  IdleCallback idle = nullptr;
  Task* orphans = nullptr;  ///< Linked as siblings.

  ThreadRecord root_thread;
  ThreadRecord* threads = nullptr;               ///< All that have been started and not joined.
  platform::ThreadSlot* record_slot = nullptr;   ///< A task thread's `ThreadRecord`.
  platform::ThreadSlot* entry_slot = nullptr;    ///< A thread's innermost `ApiEntry`.
  platform::ThreadSlot* outside_slot = nullptr;  ///< Not null in a thread that has given up the `ApiLock`.
};

/// Such a task never runs; the end of its last child frees it.
inline bool IsUnstartedZombie(const Task* task) {
  return task->thread == nullptr && task->flags.has(TaskFlag::kZombie);
}

/// Makes the thread-local slots and gives the root task's record to the calling thread.
[[nodiscard]] StatusCode THREAD_tls_init(GlobalState* gsv, Task* root);
/// Joins every thread, and undoes `THREAD_tls_init`.
void THREAD_tls_term(GlobalState* gsv);

/// Waits for a `THREAD_wake`, or for the time to pass.
void THREAD_block(ThreadRecord* record, std::uint32_t milliseconds);
void THREAD_wake(ThreadRecord* record);

/// What a task's thread does from beginning to end.
void RunTask(GlobalState* gsv, ThreadRecord* record);

/// `task`, or the caller's for null. Null without a task system.
Task* TaskOrCaller(GlobalState* gsv, Task* task);

// The caller of the routines below holds the scheduler's mutex, exactly once.

/// Starts the thread of `task`, which blocks until the task may run.
[[nodiscard]] StatusCode THREAD_start(GlobalState* gsv, Task* task);
/// Called by a thread as the last thing that it does. Another thread joins it and frees the record.
void THREAD_end(ThreadRecord* record);
void JoinEndedThreads(GlobalState* gsv);

/// Takes the task out of whatever list it is in and makes it unrunnable.
void Park(Task* task);
/// `TASK_schedule`, except that an idle processor is left idle.
StatusCode Schedule(GlobalState* gsv, Task* task, TaskPriority priority);
/// When no task has the processor, gives it to the next one, if any.
void Dispatch(GlobalState* gsv);
/// Gives up the processor if the calling task has it, and returns when it may run again.
void TASK_run_next(GlobalState* gsv, Task* self);
/// `TASK_block`, which releases the mutex while it waits.
void BlockUntilRunning(GlobalState* gsv, Task* self);
/// Returns when the doomed `task` has ended. Not even being killed cuts this short, nor the next.
void AwaitEnd(GlobalState* gsv, Task* self, Task* task);
void AwaitChildren(GlobalState* gsv, Task* self);
/// Ends a task that has no thread, as soon as its children have ended.
void EndUnstarted(GlobalState* gsv, Task* task);

}  // namespace zum

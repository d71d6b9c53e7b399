/*
 * Reads and writes single attributes of a task while the scheduler's mutex is held. Each public
 * routine hands a small action to WithTask, which finds the task, takes the lock and runs the
 * action under it. Without a task the getters give 0 or null and the setters kFailed.
 */
#include "core/runtime/sync.h"
#include "core/tasks/scheduler.h"

namespace zum {
namespace {

// Gives what `action` makes of the task under the scheduler's mutex, or `absent` when there is no such task.
template <typename Result, typename Action>
Result WithTask(GlobalState* gsv, Task* task, Result absent, Action action) {
  // Comes before the lock, so that gsv->scheduler is not read here when there is no task.
  task = TaskOrCaller(gsv, task);
  if (task == nullptr) return absent;
  const ScopedLock lock(gsv, &gsv->scheduler->mutex);
  return action(task);
}

// One reference serves reading and writing. It may be used only under the mutex, so the action in
// TASK_get returns a copy of the pointer.
void*& PointerOf(Task* task, TaskPointer attribute) {
  return attribute == TaskPointer::kWaitObject ? task->wait_object : task->argument;
}

// A priority out of range changes nothing and still gives kOk. Without a preemptive task that has
// a thread, only the base changes, and TASK_get, which reads the other field, does not show it.
StatusCode SetBasePriority(GlobalState* gsv, Task* task, TaskPriority priority) {
  if (priority < TaskPriority::kLowest || priority > TaskPriority::kHighest) return kOk;
  task->base_priority = priority;
  if (!task->flags.has(TaskFlag::kPreemptive) || task->thread == nullptr) return kOk;
  task->priority = priority;
  // Locks the scheduler's mutex again on the same thread, so that mutex must admit its owner
  // twice. When the system refuses, the result is kFailed but both priorities stay changed.
  return THREAD_set_priority(gsv, task->thread, priority);
}

}  // namespace

int TASK_get(GlobalState* gsv, Task* task, TaskNumber attribute) {
  return WithTask(gsv, task, 0, [&](const Task* found) -> int {
    switch (attribute) {
      case TaskNumber::kWakeCode:
        return found->wake_code;
      case TaskNumber::kFailures:
        return found->failures;
      case TaskNumber::kPriority:
        return ToNumber(found->priority);
      case TaskNumber::kKilled:
        return found->flags.has(TaskFlag::kDeath) ? 1 : 0;
    }
    return 0;
  });
}

void* TASK_get(GlobalState* gsv, Task* task, TaskPointer attribute) {
  return WithTask<void*>(gsv, task, nullptr, [&](Task* found) { return PointerOf(found, attribute); });
}

TaskDescriber TaskDescriberOf(GlobalState* gsv, Task* task) {
  return WithTask<TaskDescriber>(gsv, task, nullptr, [](const Task* found) { return found->describer; });
}

StatusCode TASK_set(GlobalState* gsv, Task* task, TaskNumber attribute, int value) {
  return WithTask(gsv, task, kFailed, [&](Task* found) {
    switch (attribute) {
      case TaskNumber::kWakeCode:
        found->wake_code = static_cast<StatusCode>(value);
        break;
      case TaskNumber::kFailures:
        found->failures = value;
        break;
      case TaskNumber::kPriority:
        return SetBasePriority(gsv, found, static_cast<TaskPriority>(value));
      case TaskNumber::kKilled:
        found->flags.set(TaskFlag::kDeath, value != 0);
        break;
    }
    return kOk;
  });
}

StatusCode TASK_set(GlobalState* gsv, Task* task, TaskPointer attribute, void* value) {
  return WithTask(gsv, task, kFailed, [&](Task* found) {
    PointerOf(found, attribute) = value;
    return kOk;
  });
}

StatusCode TASK_set(GlobalState* gsv, Task* task, TaskDescriber describer) {
  return WithTask(gsv, task, kFailed, [&](Task* found) {
    // With a null describer, TASK_describe goes back to the task's name.
    found->describer = describer;
    return kOk;
  });
}

}  // namespace zum

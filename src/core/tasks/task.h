// Tasks: background work on threads that take turns.
//
// One cooperative task at a time has the processor, and keeps it until it waits, yields or ends. The next is the one
// that has been runnable longest at the highest priority. A preemptive task runs beside them. The application's thread
// runs as the root task. Wherever a routine takes a task, null means the caller's. Without threads there are no tasks:
// waits return 0 at once. Nothing is reported.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/base/status.h"

namespace zum {

struct GlobalState;
struct Mutex;
struct Semaphore;
struct Task;

/// 1 to 5, or one of the two that are no priorities.
enum class TaskPriority : int {
  kParked = -1,  ///< Not runnable until somebody schedules it.
  kBase = 0,     ///< The task's own, which is the first that it was scheduled at, else `kNormal`.
  kLowest = 1,
  kLow = 2,
  kNormal = 3,
  kHigh = 4,
  kHighest = 5,
};

enum class TaskWaitKind : int {
  kYield = 0,
  kSleep = 1,
  kChild = 2,     ///< The child that is the object, or any for null.
  kChildren = 3,  ///< All of them; with an object, only until one ends with failures.
  kInputOutput = 4,
  kMessage = 5,
  kApplication = 6,
  kTask = 7,  ///< The end of the task that is the object.
};

using TaskFunction = void (*)(GlobalState* gsv, void* argument);
using TaskDescriber = void (*)(GlobalState* gsv, char* buffer, std::size_t size);
using IdleCallback = StatusCode (*)(GlobalState* gsv);

/// Starts the task system, with the calling thread as the root task.
[[nodiscard]] StatusCode TASK_init(GlobalState* gsv);
/// Kills every task, waits for them and joins their threads.
StatusCode TASK_term(GlobalState* gsv);

Task* TaskRoot(GlobalState* gsv);
/// Null for a thread that runs no task.
Task* TASK_current(GlobalState* gsv);

struct TaskOptions {
  Task* parent = nullptr;
  TaskPriority priority = TaskPriority::kNormal;
  const char* name = nullptr;
  bool preemptive = false;
  bool orphan = false;  ///< No parent, and not scheduled.
};

/// Makes a task that runs `function` once it gets the processor. It does so even when it has been killed by then.
/// `out` may be null. A task pointer is good until the task ends.
[[nodiscard]] StatusCode TASK_create(GlobalState* gsv, TaskFunction function, void* argument,
                                     const TaskOptions& options, Task** out);
/// Gives an orphan a parent. Fails when that is ending.
[[nodiscard]] StatusCode TASK_adopt(GlobalState* gsv, Task* parent, Task* task);

/// Ends a task after killing and awaiting its descendants; a non-zero `code` counts as a failure. A task that ends
/// itself must then return from its function. One that has not run yet never does. Any other is killed and awaited; a
/// caller that cannot wait for it, having no task or being its descendant, gets `kFailed`.
StatusCode TASK_destroy(GlobalState* gsv, Task* task, int code);
/// Tells a task to end: it runs soon, and its waits fail from now on. A preemptive task is also awaited.
StatusCode TASK_kill(GlobalState* gsv, Task* task, int code);

/// Ends the task's wait and makes it runnable, behind the others of that priority.
StatusCode TASK_schedule(GlobalState* gsv, Task* task, TaskPriority priority = TaskPriority::kBase);
/// Ends the task's wait without making it runnable. The wait will return `code`.
void TASK_wake(GlobalState* gsv, Task* task, StatusCode code);

inline constexpr std::uint32_t kWaitForever = 0xFFFFFFFF;

/// A lock that the caller holds, to be released while it waits.
struct WaitLock {
  Semaphore* semaphore = nullptr;
  Mutex* mutex = nullptr;
};

/// Lets other tasks run until what `kind` names has happened or somebody schedules the caller. `milliseconds` counts
/// for `kYield` and `kSleep` alone, where 0 is a yield. Returns the wake code, normally 0, or `kFailed` once the caller
/// has been killed and its children have ended. A thread without a task can yield and sleep; its other waits fail.
[[nodiscard]] StatusCode TASK_wait(GlobalState* gsv, TaskWaitKind kind, void* object = nullptr,
                                   std::uint32_t milliseconds = 0, WaitLock lock = {});
/// A `TASK_wait` that lets the runnable tasks of `priority` and above go first.
[[nodiscard]] StatusCode TaskYield(GlobalState* gsv, TaskPriority priority = TaskPriority::kBase);

inline constexpr std::int32_t kNoTimer = -1;

/// 0 when a task is waiting for the processor, else the milliseconds until the first sleeper is due, or `kNoTimer`.
std::int32_t TASK_next_timer(GlobalState* gsv);
/// A cooperative task calls `callback` before it gives up the processor. The result is ignored.
void TASK_set_idle(GlobalState* gsv, IdleCallback callback);
/// Takes the calling task out of the turns, or back into them.
StatusCode TASK_set_preemptive(GlobalState* gsv, bool on);

// The steps of a wait. Only the task itself calls them.

/// Gives the processor to the next task, after which the caller must block. `kFailed` when no other task got it.
StatusCode TASK_switch(GlobalState* gsv);
/// Blocks until the caller has the processor, or, when preemptive, is runnable. `kFailed` when it has been killed.
StatusCode TASK_block(GlobalState* gsv);

enum class TaskNumber {
  kWakeCode,
  kFailures,  ///< Tasks of its subtree that ended with a non-zero code.
  kPriority,  ///< Reads the current priority, and sets the base priority.
  kKilled,
};
enum class TaskPointer { kWaitObject, kArgument };

/// 0 or null when there is no such task.
int TASK_get(GlobalState* gsv, Task* task, TaskNumber attribute);
void* TASK_get(GlobalState* gsv, Task* task, TaskPointer attribute);
TaskDescriber TaskDescriberOf(GlobalState* gsv, Task* task);
StatusCode TASK_set(GlobalState* gsv, Task* task, TaskNumber attribute, int value);
StatusCode TASK_set(GlobalState* gsv, Task* task, TaskPointer attribute, void* value);
StatusCode TASK_set(GlobalState* gsv, Task* task, TaskDescriber describer);

inline bool TaskKilled(GlobalState* gsv, Task* task = nullptr) { return TASK_get(gsv, task, TaskNumber::kKilled) != 0; }

/// The describer's text, else the name, else "<noDesc>".
void TASK_describe(GlobalState* gsv, Task* task, char* buffer, std::size_t size);
/// Displays a line on the task and, unless `indent` is 0, on each of its descendants.
void TASK_dump(GlobalState* gsv, Task* task, int indent);

}  // namespace zum

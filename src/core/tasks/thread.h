// The threads that tasks run on, and the binding of application threads to the root task. Without threads every
// routine does nothing and gives 0 or null. Nothing is reported.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/base/sync_records.h"
#include "core/tasks/task.h"
#include "platform/threads.h"

namespace zum {

struct ThreadRecord {
  GlobalState* gsv = nullptr;
  Task* task = nullptr;  ///< Null once the task has been destroyed.
  Semaphore hand_over;   ///< Posted when the thread may have something to do; it then looks for itself.
  platform::Thread* native = nullptr;
  std::atomic<platform::ThreadId> id = platform::kNoThread;  ///< In the root's record, the thread that has it.
  int priority_level = 0;                                    ///< -2 to 2.
  bool borrowed = false;                                     ///< The root's record, while a thread is attached.
  bool ended = false;                                        ///< The thread has only to return, and can be joined.
  ThreadRecord* next = nullptr;
  void* user_slot = nullptr;
};

/// The start and end hooks of the thread layer. POSIX threads need no preparation.
inline StatusCode THREAD_layer_init(GlobalState*) { return kOk; }
inline void THREAD_layer_term(GlobalState*) {}

/// The calling thread's record, if it has one.
ThreadRecord* THREAD_self(GlobalState* gsv);

/// Lets a thread without a record run as the root task. Fails while another thread is attached.
StatusCode THREAD_attach(GlobalState* gsv);
/// Fails for a thread that is not attached.
StatusCode THREAD_detach(GlobalState* gsv);

/// Gives up the rest of the time slice.
void THREAD_yield(GlobalState* gsv);
void THREAD_sleep(GlobalState* gsv, std::uint32_t milliseconds);

// Below, a null record is the caller's.

/// Gives the thread the system's priority that goes with a task's. Fails when the system refuses.
StatusCode THREAD_set_priority(GlobalState* gsv, ThreadRecord* record, TaskPriority priority);

enum class ThreadSlot { kTask, kUser };

void* THREAD_get_slot(GlobalState* gsv, ThreadRecord* record, ThreadSlot slot);
void THREAD_set_slot(GlobalState* gsv, ThreadRecord* record, ThreadSlot slot, void* value);

}  // namespace zum

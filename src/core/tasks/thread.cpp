/*
 * Starts, blocks, wakes and joins the threads of tasks, and lends the root task's record to
 * application threads. THREAD_start puts a heap record into the scheduler's list and THREAD_main
 * binds it to the new thread. THREAD_end only marks the record; JoinEndedThreads, at the next
 * start, or THREAD_tls_term later joins the thread and frees it. The root's record is part of the
 * scheduler instead, is in no list, and is recognised by thread id.
 */
#include "core/tasks/thread.h"

#include <algorithm>

#include "core/runtime/heap_ptr.h"
#include "core/runtime/sync.h"
#include "core/tasks/scheduler.h"
#include "platform/clock.h"

namespace zum {
namespace {

void THREAD_main(void* argument) {
  auto* record = static_cast<ThreadRecord*>(argument);
  record->id = platform::CurrentThreadId();
  // Must precede RunTask, since THREAD_self finds a task's thread through this slot.
  platform::Set(record->gsv->scheduler->record_slot, record);
  RunTask(record->gsv, record);
}

// The thread uses its record until it returns, so the join comes first. The caller has already
// taken the record out of the list.
void JoinAndFree(GlobalState* gsv, ThreadRecord* record) {
  platform::Join(record->native);
  SEM_free(gsv, &record->hand_over);
  HeapDelete(gsv, gsv->task_heap, record);
}

ThreadRecord* RecordOrCaller(GlobalState* gsv, ThreadRecord* record) {
  return record != nullptr ? record : THREAD_self(gsv);
}

}  // namespace

StatusCode THREAD_tls_init(GlobalState* gsv, Task* root) {
  Scheduler* scheduler = gsv->scheduler;
  scheduler->record_slot = platform::NewThreadSlot();
  scheduler->entry_slot = platform::NewThreadSlot();
  scheduler->outside_slot = platform::NewThreadSlot();
  if (scheduler->record_slot == nullptr || scheduler->entry_slot == nullptr || scheduler->outside_slot == nullptr) {
    return kFailed;
  }

  // The calling thread gets the root's record without being marked as borrower, so another thread
  // may still take the record over by THREAD_attach.
  ThreadRecord* record = &scheduler->root_thread;
  record->gsv = gsv;
  record->task = root;
  record->id = platform::CurrentThreadId();
  root->thread = record;
  return SEM_init(gsv, &record->hand_over, 0);
}

void THREAD_tls_term(GlobalState* gsv) {
  Scheduler* scheduler = gsv->scheduler;
  // Joins every listed thread, whether marked as ended or not, and so waits until each has
  // returned.
  while (ThreadRecord* record = scheduler->threads) {
    scheduler->threads = record->next;
    JoinAndFree(gsv, record);
  }
  SEM_free(gsv, &scheduler->root_thread.hand_over);
  for (platform::ThreadSlot* slot : {scheduler->record_slot, scheduler->entry_slot, scheduler->outside_slot}) {
    // A slot is null when THREAD_tls_init could not create it.
    if (slot != nullptr) platform::Delete(slot);
  }
}

// Takes no lock although it changes the scheduler's list, so the caller must hold the mutex.
StatusCode THREAD_start(GlobalState* gsv, Task* task) {
  JoinEndedThreads(gsv);
  auto record = MakeHeapPtr<ThreadRecord>(gsv, gsv->task_heap, HeapColor::kTask);
  if (!record) return kFailed;
  record->gsv = gsv;
  record->task = task;
  ZUM_TRY(SEM_init(gsv, &record->hand_over, 0));

  record->native = platform::NewThread(THREAD_main, record.get());
  if (record->native == nullptr) {
    // The heap pointer frees the record on this return, but the semaphore has to be freed by hand.
    SEM_free(gsv, &record->hand_over);
    return kFailed;
  }
  record->next = gsv->scheduler->threads;
  // From here the list owns the record and the task merely points to it.
  gsv->scheduler->threads = task->thread = record.release();
  return kOk;
}

// The record cannot be freed here, because the ending thread is still running on it.
void THREAD_end(ThreadRecord* record) { record->ended = true; }

// A thread is marked under the mutex that the caller holds, and needs it no more afterwards.
void JoinEndedThreads(GlobalState* gsv) {
  // The link is the pointer that leads to the record, be it the head or another record's next.
  // After a removal it already leads to the following record and must not advance.
  for (ThreadRecord** link = &gsv->scheduler->threads; *link != nullptr;) {
    if ((*link)->ended) {
      // exchange() unlinks the record before it is freed, so its next pointer is read in time.
      JoinAndFree(gsv, std::exchange(*link, (*link)->next));
    } else {
      link = &(*link)->next;
    }
  }
}

// Does not tell whether a post or the timeout ended the wait, so the caller has to look at its own
// state again.
void THREAD_block(ThreadRecord* record, std::uint32_t milliseconds) {
  if (milliseconds == kWaitForever) {
    platform::Wait(record->hand_over.native);
  } else {
    platform::WaitFor(record->hand_over.native, milliseconds);
  }
}

// A post that comes before the thread blocks is kept by the semaphore, so the wake is not lost.
void THREAD_wake(ThreadRecord* record) { platform::Post(record->hand_over.native); }

// The root's record is in no thread's slot, where it would go stale when another thread took the record.
ThreadRecord* THREAD_self(GlobalState* gsv) {
  Scheduler* scheduler = gsv->scheduler;
  if (scheduler == nullptr) return nullptr;
  if (void* own = platform::Get(scheduler->record_slot)) return static_cast<ThreadRecord*>(own);
  return scheduler->root_thread.id == platform::CurrentThreadId() ? &scheduler->root_thread : nullptr;
}

StatusCode THREAD_attach(GlobalState* gsv) {
  Scheduler* scheduler = gsv->scheduler;
  if (scheduler == nullptr || platform::Get(scheduler->record_slot) != nullptr) return kOk;
  ThreadRecord* root = &scheduler->root_thread;
  const platform::ThreadId caller = platform::CurrentThreadId();
  // Attaching again from the same thread succeeds but is not counted: a single THREAD_detach ends
  // it.
  if (root->borrowed && root->id != caller) return kFailed;
  root->id = caller;
  root->borrowed = true;
  return kOk;
}

StatusCode THREAD_detach(GlobalState* gsv) {
  if (gsv->scheduler == nullptr) return kOk;
  ThreadRecord* record = THREAD_self(gsv);
  // Only the root's record is ever borrowed, so a task's own thread fails here, as does the
  // initialising thread unless it has attached.
  if (record == nullptr || !record->borrowed) return kFailed;
  record->id = platform::kNoThread;
  record->borrowed = false;
  return kOk;
}

void THREAD_yield(GlobalState* gsv) {
  if (gsv->multithread) platform::YieldTimeSlice();
}

void THREAD_sleep(GlobalState* gsv, std::uint32_t milliseconds) {
  if (gsv->multithread) platform::SleepMilliseconds(milliseconds);
}

StatusCode THREAD_set_priority(GlobalState* gsv, ThreadRecord* record, TaskPriority priority) {
  if (gsv->scheduler == nullptr) return kOk;
  record = RecordOrCaller(gsv, record);
  if (record == nullptr) return kFailed;
  const ScopedLock lock(gsv, &gsv->scheduler->mutex);
  const TaskPriority bounded = std::clamp(priority, TaskPriority::kLowest, TaskPriority::kHighest);
  // The distance from normal, so kNormal gives 0. It is stored even if the thread has no id yet.
  record->priority_level = ToNumber(bounded) - ToNumber(TaskPriority::kNormal);

  // A thread that has yet to say who it is takes its priority when it begins.
  const platform::ThreadId id = record->id;
  return id == platform::kNoThread || platform::SetThreadPriority(id, record->priority_level) ? kOk : kFailed;
}

void* THREAD_get_slot(GlobalState* gsv, ThreadRecord* record, ThreadSlot slot) {
  record = RecordOrCaller(gsv, record);
  if (record == nullptr) return nullptr;
  // Null may mean an empty slot as well as a thread without a record.
  return slot == ThreadSlot::kTask ? record->task : record->user_slot;
}

void THREAD_set_slot(GlobalState* gsv, ThreadRecord* record, ThreadSlot slot, void* value) {
  record = RecordOrCaller(gsv, record);
  if (record == nullptr) return;
  if (slot == ThreadSlot::kTask) {
    // The cast is unchecked: for this slot the value must be a Task or null.
    record->task = static_cast<Task*>(value);
  } else {
    record->user_slot = value;
  }
}

}  // namespace zum

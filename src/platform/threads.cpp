#include "platform/threads.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>

#include "platform/fault_seam.h"

namespace zum::platform {

struct Mutex {
  pthread_mutex_t native = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
};

Mutex* NewMutex() { return new (std::nothrow) Mutex; }

void Delete(Mutex* mutex) {
  pthread_mutex_destroy(&mutex->native);
  delete mutex;
}

bool Lock(Mutex* mutex) { return pthread_mutex_lock(&mutex->native) == 0; }
bool TryLock(Mutex* mutex) { return pthread_mutex_trylock(&mutex->native) == 0; }
bool Unlock(Mutex* mutex) { return pthread_mutex_unlock(&mutex->native) == 0; }

struct Semaphore {
  // Lives on the stack of the thread that waits.
  struct Waiter {
    std::condition_variable signal;
    bool served = false;
    Waiter* next = nullptr;
  };

  Waiter** link_to(const Waiter* waiter) {
    Waiter** link = &first;
    while (*link != waiter)
      link = &(*link)->next;
    return link;
  }

  bool take() {
    if (count == 0) return false;
    --count;
    return true;
  }

  std::mutex guard;
  int count = 0;  // Zero whenever somebody waits.
  Waiter* first = nullptr;
};

Semaphore* NewSemaphore(int count) {
  if (count < 0 || count > kMaxSemaphoreCount) return nullptr;
  return new (std::nothrow) Semaphore{.count = count};
}

void Delete(Semaphore* semaphore) { delete semaphore; }

void Wait(Semaphore* semaphore) {
  std::unique_lock lock(semaphore->guard);
  if (semaphore->take()) return;
  Semaphore::Waiter waiter;
  *semaphore->link_to(nullptr) = &waiter;
  waiter.signal.wait(lock, [&] { return waiter.served; });
}

bool WaitFor(Semaphore* semaphore, std::uint32_t milliseconds) {
  std::unique_lock lock(semaphore->guard);
  if (semaphore->take()) return true;
  if (milliseconds == 0) return false;
  Semaphore::Waiter waiter;
  *semaphore->link_to(nullptr) = &waiter;
  if (waiter.signal.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return waiter.served; })) return true;
  *semaphore->link_to(&waiter) = waiter.next;
  return false;
}

bool Post(Semaphore* semaphore) {
  const std::lock_guard lock(semaphore->guard);
  if (Semaphore::Waiter* waiter = semaphore->first) {
    semaphore->first = waiter->next;
    waiter->served = true;
    waiter->signal.notify_one();
    return true;
  }
  if (semaphore->count == kMaxSemaphoreCount) return false;
  ++semaphore->count;
  return true;
}

int Waiters(Semaphore* semaphore) {
  const std::lock_guard lock(semaphore->guard);
  int count = 0;
  for (const Semaphore::Waiter* waiter = semaphore->first; waiter != nullptr; waiter = waiter->next)
    ++count;
  return count;
}

struct ThreadSlot {
  pthread_key_t key;
};

ThreadSlot* NewThreadSlot() {
  std::unique_ptr<ThreadSlot> slot(new (std::nothrow) ThreadSlot);
  return slot != nullptr && pthread_key_create(&slot->key, nullptr) == 0 ? slot.release() : nullptr;
}

void Delete(ThreadSlot* slot) {
  pthread_key_delete(slot->key);
  delete slot;
}

void* Get(const ThreadSlot* slot) { return pthread_getspecific(slot->key); }
void Set(ThreadSlot* slot, void* value) { pthread_setspecific(slot->key, value); }

struct Thread {
  void (*body)(void* argument);
  void* argument;
  pthread_t native;
};

Thread* NewThread(void (*body)(void* argument), void* argument) {
  if (FaultInjected(Operation::kStartThread)) return nullptr;
  std::unique_ptr<Thread> thread(new (std::nothrow) Thread{.body = body, .argument = argument});
  const auto run = [](void* started) -> void* {
    const auto* self = static_cast<Thread*>(started);
    self->body(self->argument);
    return nullptr;
  };
  return thread != nullptr && pthread_create(&thread->native, nullptr, run, thread.get()) == 0 ? thread.release()
                                                                                               : nullptr;
}

void Join(Thread* thread) {
  pthread_join(thread->native, nullptr);
  delete thread;
}

ThreadId CurrentThreadId() {
  thread_local const ThreadId id = gettid();
  return id;
}

void YieldTimeSlice() { sched_yield(); }

bool SetThreadPriority(ThreadId thread, int level) {
  const int process_niceness = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
  return setpriority(PRIO_PROCESS, static_cast<id_t>(thread), process_niceness - level) == 0;
}

}  // namespace zum::platform

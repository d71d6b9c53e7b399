// Threads and what they synchronise with. Every New routine gives null when the system refuses.
#pragma once

#include <cstdint>

namespace zum::platform {

/// A recursive mutex.
struct Mutex;
[[nodiscard]] Mutex* NewMutex();
void Delete(Mutex* mutex);
bool Lock(Mutex* mutex);
bool TryLock(Mutex* mutex);
/// Fails when the caller does not hold the mutex.
bool Unlock(Mutex* mutex);

/// A counting semaphore. A count that is posted while threads wait goes to the one that has waited longest, so a
/// thread that posts and waits again in a loop cannot starve the others.
struct Semaphore;
inline constexpr int kMaxSemaphoreCount = 65535;
[[nodiscard]] Semaphore* NewSemaphore(int count);
void Delete(Semaphore* semaphore);
void Wait(Semaphore* semaphore);
/// Whether a count was taken before the time ran out. With 0 it does not wait.
bool WaitFor(Semaphore* semaphore, std::uint32_t milliseconds);
/// Fails when the count is at its maximum.
bool Post(Semaphore* semaphore);
int Waiters(Semaphore* semaphore);

/// One pointer for each thread, null at first.
struct ThreadSlot;
[[nodiscard]] ThreadSlot* NewThreadSlot();
void Delete(ThreadSlot* slot);
void* Get(const ThreadSlot* slot);
void Set(ThreadSlot* slot, void* value);

struct Thread;
[[nodiscard]] Thread* NewThread(void (*body)(void* argument), void* argument);
/// Waits until the body has returned, and frees the thread.
void Join(Thread* thread);

using ThreadId = int;
inline constexpr ThreadId kNoThread = 0;
ThreadId CurrentThreadId();
void YieldTimeSlice();

/// Puts a thread `level` steps above the priority of its process. Going up takes a privilege that few processes have.
bool SetThreadPriority(ThreadId thread, int level);

}  // namespace zum::platform

// Records that others embed. Their routines are in core/runtime/sync.h.
#pragma once

namespace zum {

namespace platform {
struct Mutex;
struct Semaphore;
}  // namespace platform

/// A recursive mutex. `native` is null until it is initialised, and always without threads.
struct Mutex {
  platform::Mutex* native = nullptr;
  bool allocated = false;  ///< Made by `MUTEX_new`.
};

/// A counting semaphore, which any thread may post.
struct Semaphore {
  platform::Semaphore* native = nullptr;
  bool allocated = false;  ///< Made by `SEM_new`.
};

}  // namespace zum

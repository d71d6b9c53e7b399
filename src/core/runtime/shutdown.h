// The end of an instance, and of the process.
#pragma once

#include "core/base/global_state.h"

namespace zum {

/// The one answer of a clean-up routine that is heeded: other threads still depend on the instance, so the rest of it
/// must stay until the process ends.
inline constexpr StatusCode kInstanceInUse = 0x7FFF;

/// Adds a routine for `UTL_term` to run, last pushed first.
void UTL_push_cleanup(GlobalState* gsv, CleanupRoutine routine);

inline constexpr int kSilentShutdown = 1;

/// Says goodbye (for a negative `status` with the error stack, for a positive one not at all), runs the clean-up
/// routines and frees the state. Does nothing for a state that is null, still being made or already shutting down.
void UTL_term(GlobalState* gsv, int status);

/// Owns an instance that a program starts for itself, such as a build tool or a benchmark, and ends it silently at the
/// end of the scope, also where it was only partly started.
class ScopedInstance {
 public:
  ScopedInstance() = default;
  ~ScopedInstance() { UTL_term(gsv_, kSilentShutdown); }
  ScopedInstance(const ScopedInstance&) = delete;
  ScopedInstance& operator=(const ScopedInstance&) = delete;

  GlobalState* gsv() const { return gsv_; }
  /// Where the start-up routine puts the new instance.
  GlobalState** out() { return &gsv_; }

 private:
  GlobalState* gsv_ = nullptr;
};

/// Shuts the instance down and ends the process with `status`. During a shut-down it only returns `status`.
int UTL_exit(GlobalState* gsv, int status);

/// Reports a failed assertion as a fatal error and returns `kFailed`. Either text may be null.
StatusCode UTL_assert(GlobalState* gsv, const char* text, int line, const char* file);

}  // namespace zum

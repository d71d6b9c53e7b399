// The first half of start-up: a `GlobalState` with memory, messages and a language, but as yet no files.
#pragma once

#include "core/base/global_state.h"
#include "core/runtime/message_text.h"

namespace zum {

struct CoreOptions {
  bool multithread = false;
  DebugFlags debug;
  MemoryHooks memory_hooks;
  MessageCallback message_callback = nullptr;  ///< By default `MSG_std_sink`.
  void* message_user_data = nullptr;
  const TextOverride* text_overrides = nullptr;
};

/// The clean-up routines of the layers above, which have their places among the core's. Either may be null.
struct UpperCleanups {
  CleanupRoutine channels = nullptr;     ///< Runs when nothing but the heaps is left.
  CleanupRoutine preferences = nullptr;  ///< Runs first.
};

/// Builds a state, to be ended with `UTL_term`. The only failure is lack of memory, which is reported; `*out` is then
/// null.
[[nodiscard]] StatusCode BuildCoreState(const CoreOptions& options, const UpperCleanups& upper, GlobalState** out);

/// Starts the task system of a state with threads. When it cannot, that is reported and the state goes on without.
void StartTasks(GlobalState* gsv);

}  // namespace zum

// Background work: the tasks that it runs under with threads, and the slices that `ZumService` gives it.
#pragma once

#include "core/base/global_state.h"

namespace zum {

struct Task;

/// The worker of `ZumService`.
StatusCode SvcRun(RootObject* root);

/// Does nothing without threads.
[[nodiscard]] StatusCode SvcTasksStart(RootObject* root);
/// Ends the root's task and all beneath it, and waits for them.
void SvcTasksStop(RootObject* root);

/// A task that only has others beneath it, until `TASK_destroy` ends them all. A null `parent` is the application.
[[nodiscard]] StatusCode NewParentTask(GlobalState* gsv, Task* parent, const char* name, Task** out);

}  // namespace zum

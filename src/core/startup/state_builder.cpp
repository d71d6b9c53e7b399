/*
 * Builds a usable state in stages: reporting first, then threads and memory, then the clean-up
 * stack, and last the character map, language block and clock. A prototype on the stack stands in
 * while there is no real state, and it still carries the error report after a half-built one has
 * been ended. `StartTasks` is a separate, later step that may turn threads off again.
 */
#include "core/startup/state_builder.h"

#include <new>

#include "core/dates/clock.h"
#include "core/drivers/driver.h"
#include "core/drivers/utility_vector.h"
#include "core/language/character_map.h"
#include "core/language/language.h"
#include "core/runtime/console.h"
#include "core/runtime/heap_admin.h"
#include "core/runtime/memory.h"
#include "core/runtime/message.h"
#include "core/runtime/message_sink.h"
#include "core/runtime/shutdown.h"
#include "core/tasks/task.h"
#include "core/tasks/thread.h"

namespace zum {
namespace {

// Enough of a state to report that there is no memory for the rest.
void PrepareReporting(GlobalState* gsv, const CoreOptions& options) {
  gsv->debug = options.debug;
  gsv->utilities = DriverUtilities();
  STR_language_default(gsv);
  MSG_init_texts(gsv, options.text_overrides);
  if (options.message_callback != nullptr) {
    MSG_set_callback(gsv, options.message_callback, options.message_user_data);
  } else {
    // No user data yet: the streams and error stack that the sink would use are not ready at this
    // point.
    MSG_set_callback(gsv, MSG_std_sink, nullptr);
  }
}

StatusCode StartMemory(GlobalState* gsv, const MemoryHooks& hooks) {
  ZUM_TRY(MEM_set_hooks(gsv, hooks));
  gsv->memory.live_allocs = 1;  // The state itself.
  ZUM_TRY(HEAP_list_init(gsv));
  return HEAP0_init(gsv);
}

// The allocator is given the prototype, as the state it would normally receive is what is being
// allocated.
GlobalState* NewState(GlobalState* prototype, const CoreOptions& options) {
  void* memory = CompleteMemoryHooks(options.memory_hooks).alloc(prototype, sizeof(GlobalState));
  if (memory == nullptr) return nullptr;
  auto* gsv = new (memory) GlobalState();
  PrepareReporting(gsv, options);
  // Falls back to a state without threads when the thread layer cannot start.
  gsv->multithread = options.multithread && THREAD_layer_init(gsv) == kOk;
  if (StartMemory(gsv, options.memory_hooks) == kOk) return gsv;
  HEAP_list_term(gsv);
  MEM_gsv_free(gsv);
  return nullptr;
}

void PushCleanups(GlobalState* gsv, const UpperCleanups& upper) {
  // Clean-ups run in the reverse of this order: preferences go first and the heap list last,
  // because the routines in between may still need the heaps.
  for (const CleanupRoutine routine : {HEAP_list_term, HEAP0_term, upper.channels, TASK_term, IO_std_term,
                                       MSG_forget_db, DRVR_free_all, CMAP_term, upper.preferences}) {
    if (routine != nullptr) UTL_push_cleanup(gsv, routine);
  }
}

}  // namespace

StatusCode BuildCoreState(const CoreOptions& options, const UpperCleanups& upper, GlobalState** out) {
  *out = nullptr;
  GlobalState prototype;
  PrepareReporting(&prototype, options);
  GlobalState* gsv = NewState(&prototype, options);
  if (gsv == nullptr) return ReportFailure(&prototype, msg::kMemoryStartFailed);

  // With any user data the default sink uses the state's streams and error stack.
  if (options.message_callback == nullptr) MSG_set_callback(gsv, MSG_std_sink, gsv);
  gsv->state = RunState::kBuilt;
  PushCleanups(gsv, upper);
  if (CMAP_init(gsv) != kOk || STR_language_block_init(gsv) != kOk || DT_init(gsv) != kOk) {
    // This ends `gsv`, so the failure has to be reported through the prototype.
    UTL_term(gsv, kSilentShutdown);
    return ReportFailure(&prototype, msg::kMemoryStartFailed);
  }
  *out = gsv;
  return kOk;
}

void StartTasks(GlobalState* gsv) {
  if (TASK_init(gsv) == kOk) return;
  ReportError(gsv, msg::kThreadStartFailed);
  gsv->multithread = false;
}

}  // namespace zum

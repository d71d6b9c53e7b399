#include "core/runtime/shutdown.h"

#include "core/runtime/heap_admin.h"
#include "core/runtime/memory.h"
#include "core/runtime/message.h"
#include "core/runtime/message_sink.h"
#include "platform/exit.h"

namespace zum {
namespace {

void SayGoodbye(GlobalState* gsv, int status) {
  const bool quiet = gsv->debug.has(Debug::kQuiet);
  if (status < 0) {
    if (!quiet) ReportError(gsv, msg::kFatalExit);
    MSG_show_stack(gsv);
  }
  if (status <= 0 && !quiet) MSG_report(gsv, MessageLevel::kStatus, msg::kProgramDone, gsv->program_name);
}

}  // namespace

void UTL_push_cleanup(GlobalState* gsv, CleanupRoutine routine) {
  if (gsv->cleanup_count == std::ssize(gsv->cleanups)) {
    MSG_internal(gsv, kInternalError, "too many clean-up routines");
    return;
  }
  gsv->cleanups[gsv->cleanup_count++] = routine;
}

void UTL_term(GlobalState* gsv, int status) {
  if (gsv == nullptr || gsv->state <= RunState::kBeingBuilt) return;
  gsv->state = RunState::kShuttingDown;
  SayGoodbye(gsv, status);
  // Clean-up routines that trusted a damaged heap would crash.
  if (HEAP0_check(gsv) != kOk) return;

  while (gsv->cleanup_count > 0) {
    if (gsv->cleanups[--gsv->cleanup_count](gsv) == kInstanceInUse) return;
  }
  MEM_gsv_free(gsv);
}

int UTL_exit(GlobalState* gsv, int status) {
  if (gsv != nullptr && gsv->state == RunState::kShuttingDown) return status;
  UTL_term(gsv, status);
  platform::ExitProcess(status);
}

StatusCode UTL_assert(GlobalState* gsv, const char* text, int line, const char* file) {
  MSG_report(gsv, MessageLevel::kFatal, msg::kAssertionFailed, text != nullptr ? text : "", line,
             file != nullptr ? file : "Unknown-File");
  return kFailed;
}

}  // namespace zum

#include "storage/files/system_errors.h"

#include <cerrno>

#include "core/runtime/message.h"
#include "messages/general.h"
#include "platform/file_system.h"

namespace zum {

SavedError MSG_save_errno() { return {errno}; }

const char* MSG_errno_text(SavedError saved) { return platform::ErrorText(saved.number); }

StatusCode MSG_sys_failed(GlobalState* gsv, const char* routine, const char* path) {
  return path != nullptr ? ReportError(gsv, msg::kSystemCallFailedOnPath, routine, path)
                         : ReportError(gsv, msg::kSystemCallFailed, routine);
}

}  // namespace zum

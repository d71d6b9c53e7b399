#include "storage/paths/unlink.h"

#include "core/runtime/message.h"
#include "core/runtime/yield.h"
#include "messages/files.h"
#include "platform/file_system.h"

namespace zum {

StatusCode UnlinkFile(GlobalState* gsv, const char* path, IfMissing if_missing) {
  if (UTL_yield(gsv, YieldPoint::kFileUtility) != 0) return kFailed;
  const platform::Removal removal = platform::RemoveFile(path);
  if (removal == platform::Removal::kFailed) return ReportError(gsv, msg::kFileNotRemoved, path);
  if (removal == platform::Removal::kMissing && if_missing == IfMissing::kFail) {
    return ReportError(gsv, msg::kFileToRemoveMissing, path);
  }
  return kOk;
}

}  // namespace zum

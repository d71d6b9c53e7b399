// The operating system's account of why a call failed.
#pragma once

#include "core/base/status.h"

namespace zum {

struct GlobalState;

struct SavedError {
  int number = 0;
};

/// Keeps the reason for the last failed call, before another call overwrites it.
SavedError MSG_save_errno();
constexpr int MSG_errno_code(SavedError saved) { return saved.number; }
/// Null for a number that the system has no text for.
const char* MSG_errno_text(SavedError saved);

/// Reports that the system's `routine` has just failed, on `path` unless that is null, and returns the code.
StatusCode MSG_sys_failed(GlobalState* gsv, const char* routine, const char* path);

}  // namespace zum

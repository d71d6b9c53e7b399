// Exclusive locks on whole files. A lock belongs to its descriptor, so it also excludes the rest of its own process.
#pragma once

#include "platform/file.h"

namespace zum::platform {

enum class LockOutcome { kLocked, kBusy, kFailed };

/// Opens an existing file and locks it, without waiting. Only `kLocked` leaves a descriptor in `out`.
LockOutcome TryLockFile(const char* path, FileDescriptor* out);
/// The descriptor stays open. Closing it releases the lock too, unless a child process shares it.
bool UnlockFile(FileDescriptor file);

}  // namespace zum::platform

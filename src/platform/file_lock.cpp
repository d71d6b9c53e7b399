/*
 * Takes an exclusive flock on a file and then checks that the path still names that file. If the
 * file was replaced in between, the lock would guard something nobody else can find by its path,
 * so it is dropped and the attempt starts again from the opening.
 */
#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fault_seam.h"

namespace zum::platform {
namespace {

/// How often to start again because the file was replaced or removed between its opening and its locking.
constexpr int kMaxReplacements = 8;

FileDescriptor OpenExisting(const char* path) {
  if (FaultInjected(Operation::kOpen, path)) return kNoFile;
  FileDescriptor file = kNoFile;
  do {
    file = open(path, O_RDWR | O_CLOEXEC | O_NOCTTY);
  } while (file == kNoFile && errno == EINTR);
  return file;
}

}  // namespace

LockOutcome TryLockFile(const char* path, FileDescriptor* out) {
  *out = kNoFile;
  for (int round = 0; round < kMaxReplacements; ++round) {
    const FileDescriptor file = OpenExisting(path);
    if (file == kNoFile) return LockOutcome::kFailed;

    const bool locked = !FaultInjected(Operation::kLock, path) && flock(file, LOCK_EX | LOCK_NB) == 0;
    if (locked && PathLeadsTo(path, file)) {
      *out = file;
      return LockOutcome::kLocked;
    }
    // The close may change errno, which still has to tell busy from failed.
    const int reason = errno;
    close(file);
    errno = reason;
    if (!locked) return reason == EWOULDBLOCK ? LockOutcome::kBusy : LockOutcome::kFailed;
  }
  return LockOutcome::kBusy;
}

bool UnlockFile(FileDescriptor file) { return !FaultInjected(Operation::kLock) && flock(file, LOCK_UN) == 0; }

}  // namespace zum::platform

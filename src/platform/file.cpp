/*
 * Wraps the system calls on open files: interrupted transfers are repeated, short ones are
 * continued, and the seam can make an operation fail. Reads and writes carry their own offset, so
 * on a seekable file the descriptor's position is neither used nor moved. LackedRoom looks only at
 * errno, so it has to be called before anything else changes that.
 */
#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <string>

#include "platform/fault_seam.h"

namespace zum::platform {
namespace {

// The system also takes away the bits of the process's umask: a `mask` of 007 leaves 0660, and a
// umask of 022 then makes it 0640.
constexpr mode_t kNewFilePermissions = 0666;

int OpenFlags(FileAccess access) {
  switch (access) {
    case FileAccess::kRead:
      return O_RDONLY;
    case FileAccess::kUpdate:
      return O_RDWR | O_CREAT;
    case FileAccess::kCreate:
      return O_RDWR | O_CREAT | O_TRUNC;
    case FileAccess::kCreateNew:
      return O_RDWR | O_CREAT | O_EXCL;
  }
  return O_RDONLY;
}

template <typename Call>
auto Uninterrupted(Call call) {
  // errno is looked at only after a negative result, since a call that succeeds may leave an old
  // value there.
  auto result = call();
  while (result < 0 && errno == EINTR)
    result = call();
  return result;
}

/// While a test has moved the clock, what is written bears the moved time.
void FollowMovedClock(FileDescriptor file) {
  const std::chrono::milliseconds shift(seam.clock_shift_ms.load(std::memory_order_relaxed));
  if (shift.count() == 0) return;
  const std::chrono::nanoseconds now = std::chrono::system_clock::now().time_since_epoch() + shift;
  // Rounding down keeps the nanoseconds between 0 and 999999999 even before 1970: -0.25 s becomes
  // second -1 and 750000000 ns.
  const auto seconds = std::chrono::floor<std::chrono::seconds>(now);
  const std::array<timespec, 2> times = {{{0, UTIME_OMIT}, {seconds.count(), (now - seconds).count()}}};
  futimens(file, times.data());
}

/// Asks the seam about a sync, telling it the file's path, which only the system knows here.
bool SyncRefused(FileDescriptor file) {
  if (seam.injector.load(std::memory_order_acquire) == nullptr) return false;
  std::array<char, PATH_MAX> path = {};
  const std::string link = "/proc/self/fd/" + std::to_string(file);
  // readlink writes no terminating zero; the zeroed array and the byte held back supply it.
  const ssize_t length = readlink(link.c_str(), path.data(), path.size() - 1);
  return FaultInjected(Operation::kFlush, length > 0 ? path.data() : nullptr);
}

}  // namespace

FileDescriptor OpenFile(const char* path, FileAccess access, std::uint32_t mask, OpenedFile* opened) {
  if (FaultInjected(Operation::kOpen, path)) return kNoFile;
  const int file =
      Uninterrupted([&] { return open(path, OpenFlags(access) | O_CLOEXEC, kNewFilePermissions & ~mask); });
  if (file < 0) return kNoFile;
  if (access == FileAccess::kCreate || access == FileAccess::kCreateNew) FollowMovedClock(file);

  struct stat status = {};
  // Only an open for reading can succeed on a directory, so the other modes need no check. If
  // fstat fails, the file is still handed out and `opened` stays as the caller set it.
  if (access != FileAccess::kRead || fstat(file, &status) != 0) return file;
  if (S_ISDIR(status.st_mode)) {
    close(file);
    // Set after the close, which could change errno.
    errno = EISDIR;
    return kNoFile;
  }
  if (opened != nullptr) *opened = {.size = status.st_size, .regular = S_ISREG(status.st_mode)};
  return file;
}

bool CloseFile(FileDescriptor file) {
  const bool refused = FaultInjected(Operation::kClose);
  // An interrupted close is not repeated: Linux has already freed the number, and another thread
  // may own it by then.
  return (close(file) == 0 || errno == EINTR) && !refused;
}

std::int64_t ReadFileAt(FileDescriptor file, void* buffer, std::size_t length, std::int64_t offset,
                        ShortRead short_read) {
  if (FaultInjected(Operation::kRead)) return -1;
  std::size_t done = 0;
  while (done < length) {
    char* rest = static_cast<char*>(buffer) + done;
    const ssize_t count = Uninterrupted([&] {
      const ssize_t result = pread(file, rest, length - done, offset + static_cast<off_t>(done));
      // A pipe refuses pread with ESPIPE, and a plain read takes its place.
      return result < 0 && errno == ESPIPE ? read(file, rest, length - done) : result;
    });
    // An error gives -1 even if earlier rounds have filled part of the buffer.
    if (count < 0) return -1;
    if (count == 0) break;
    done += static_cast<std::size_t>(count);
    if (short_read == ShortRead::kOneTransfer) break;
  }
  return static_cast<std::int64_t>(done);
}

bool WriteFileAt(FileDescriptor file, const void* buffer, std::size_t length, std::int64_t offset) {
  if (FaultInjected(Operation::kWrite)) return false;
  for (std::size_t done = 0; done < length;) {
    const char* rest = static_cast<const char*>(buffer) + done;
    const ssize_t count = Uninterrupted([&] {
      const ssize_t result = pwrite(file, rest, length - done, offset + static_cast<off_t>(done));
      return result < 0 && errno == ESPIPE ? write(file, rest, length - done) : result;
    });
    // A transfer of 0 bytes counts as a failure, or the loop might never end.
    if (count <= 0) return false;
    done += static_cast<std::size_t>(count);
  }
  // Comes after the last transfer, because each write sets the modification time anew.
  FollowMovedClock(file);
  return true;
}

bool SyncFile(FileDescriptor file) {
  if (SyncRefused(file)) return false;
  // EINVAL is the answer of a pipe or a device, which has nothing to sync.
  return Uninterrupted([&] { return fdatasync(file); }) == 0 || errno == EINVAL;
}

void StartWriteback(FileDescriptor file) {
  static_cast<void>(Uninterrupted([&] { return sync_file_range(file, 0, 0, SYNC_FILE_RANGE_WRITE); }));
}

bool LackedRoom() { return errno == ENOSPC || errno == EDQUOT; }

std::int64_t FileSize(FileDescriptor file) {
  struct stat status = {};
  return !FaultInjected(Operation::kInspect) && fstat(file, &status) == 0 ? status.st_size : -1;
}

bool PathLeadsTo(const char* path, FileDescriptor file, std::int64_t* size) {
  struct stat named = {};
  struct stat opened = {};
  // Inode numbers are unique only within a device, so both must match. stat follows symbolic
  // links, so a link to the open file counts as leading to it.
  const bool leads = !FaultInjected(Operation::kInspect, path) && stat(path, &named) == 0 &&
                     fstat(file, &opened) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
  if (leads && size != nullptr) *size = opened.st_size;
  return leads;
}

}  // namespace zum::platform

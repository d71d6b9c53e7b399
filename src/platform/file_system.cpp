/*
 * Answers questions about paths and changes the directory tree, mostly with one system call that
 * the seam may refuse first. A refusal looks like a failure of the system, with the reason in
 * errno. Nothing is remembered between calls, so an answer may be out of date when the caller acts
 * on it. Relative paths start from the working directory, which ChangeDirectory moves for all
 * threads at once.
 */
#include "platform/file_system.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/fault_seam.h"

namespace zum::platform {
namespace {

bool Examine(const char* path, Links links, struct stat* out) {
  return !FaultInjected(Operation::kInspect, path) &&
         (links == Links::kFollow ? stat(path, out) : lstat(path, out)) == 0;
}

struct DirectoryCloser {
  void operator()(DIR* directory) const {
    // This runs as ListDirectory returns, and closedir could overwrite the reason its caller is
    // about to read.
    const int reason = errno;
    closedir(directory);
    errno = reason;
  }
};

}  // namespace

PathKind KindOfPath(const char* path, Links links) {
  struct stat status {};
  // Any failure to examine the path ends here, a parent directory that may not be searched
  // included.
  if (!Examine(path, links, &status)) return PathKind::kMissing;
  if (S_ISDIR(status.st_mode)) return PathKind::kDirectory;
  // An unfollowed symbolic link is neither directory nor plain file, so it gives kOther.
  return S_ISREG(status.st_mode) ? PathKind::kFile : PathKind::kOther;
}

std::optional<std::string> RealPath(const char* path) {
  std::array<char, PATH_MAX> resolved{};
  if (::realpath(path, resolved.data()) == nullptr) return std::nullopt;
  return resolved.data();
}

std::optional<std::int64_t> ModificationTime(const char* path) {
  struct stat status {};
  if (!Examine(path, Links::kFollow, &status)) return std::nullopt;
  return status.st_mtime;
}

std::optional<std::int64_t> ModificationNanoseconds(const char* path) {
  constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;
  struct stat status {};
  if (!Examine(path, Links::kFollow, &status)) return std::nullopt;
  return status.st_mtim.tv_sec * kNanosecondsPerSecond + status.st_mtim.tv_nsec;
}

std::optional<ChangeStamp> ChangeStampOf(const char* path) {
  constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;
  struct stat status {};
  if (!Examine(path, Links::kFollow, &status)) return std::nullopt;
  // The system moves the change time for new contents and new permissions alike, and device and
  // inode tell a replacement from the file it replaced.
  return ChangeStamp{.device = status.st_dev,
                     .inode = status.st_ino,
                     .changed = status.st_ctim.tv_sec * kNanosecondsPerSecond + status.st_ctim.tv_nsec};
}

std::int64_t WallClockNanoseconds() {
  constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;
  timespec now{};
  // The seam's clock shift is not added here, unlike in WallClockSeconds.
  clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec * kNanosecondsPerSecond + now.tv_nsec;
}

bool MayAccess(const char* path, bool read, bool write) {
  // eaccess tests the effective user, as an open would. With neither flag set the mode is 0, which
  // asks only whether the path exists.
  return !FaultInjected(Operation::kInspect, path) && eaccess(path, (read ? R_OK : 0) | (write ? W_OK : 0)) == 0;
}

bool RestrictToOwner(const char* path) {
  return !FaultInjected(Operation::kChangeMode, path) && chmod(path, S_IRUSR | S_IWUSR) == 0;
}

std::optional<std::uint64_t> FreeBytes(const char* path) {
  struct statvfs status {};
  if (FaultInjected(Operation::kInspect, path) || statvfs(path, &status) != 0) return std::nullopt;
  // f_bavail leaves out blocks reserved for the superuser and counts in units of f_frsize: 1000
  // blocks of 4096 give 4096000 bytes.
  return std::uint64_t{status.f_bavail} * status.f_frsize;
}

Removal RemoveFile(const char* path) {
  if (!FaultInjected(Operation::kRemove, path) && unlink(path) == 0) return Removal::kRemoved;
  // ENOTDIR means that a parent in the path is no directory, so nothing can exist under that name.
  return errno == ENOENT || errno == ENOTDIR ? Removal::kMissing : Removal::kFailed;
}

bool RenameFile(const char* from, const char* to) {
  if (FaultInjected(Operation::kRename, from)) return false;
  // rename would move a directory as well, so it is turned away first. lstat lets a symbolic link
  // to a directory pass, and the link itself is renamed.
  if (struct stat status{}; lstat(from, &status) == 0 && S_ISDIR(status.st_mode)) {
    errno = EISDIR;
    return false;
  }
  return std::rename(from, to) == 0;
}

bool RenameDirectory(const char* from, const char* to) {
  if (FaultInjected(Operation::kRename, from)) return false;
  // Here a symbolic link to a directory is refused, since lstat sees only the link.
  if (struct stat status{}; lstat(from, &status) != 0 || !S_ISDIR(status.st_mode)) {
    errno = ENOTDIR;
    return false;
  }
  return std::rename(from, to) == 0;
}

bool MakeDirectory(const char* path, std::uint32_t mask) {
  // ACCESSPERMS is 0777, so a `mask` of 027 leaves 0750 before the process's umask applies.
  return !FaultInjected(Operation::kMakeDirectory, path) && mkdir(path, ACCESSPERMS & ~mask) == 0;
}

bool RemoveDirectory(const char* path) { return !FaultInjected(Operation::kRemoveDirectory, path) && rmdir(path) == 0; }

bool ChangeDirectory(const char* path) { return chdir(path) == 0; }

std::optional<std::string> WorkingDirectory() {
  std::array<char, PATH_MAX> buffer{};
  if (getcwd(buffer.data(), buffer.size()) == nullptr) return std::nullopt;
  return buffer.data();
}

std::optional<std::vector<std::string>> ListDirectory(const char* path) {
  if (FaultInjected(Operation::kInspect, path)) return std::nullopt;
  const std::unique_ptr<DIR, DirectoryCloser> directory(opendir(path));
  if (directory == nullptr) return std::nullopt;

  std::vector<std::string> names;
  for (;;) {
    errno = 0;  // Only this tells a failure from the end.
    const dirent* entry = readdir(directory.get());
    if (entry == nullptr) break;
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  // A listing cut short by an error is dropped whole, not returned in part.
  if (errno != 0) return std::nullopt;
  return names;
}

// Gives fixed, untranslated text, and null for a number the library does not know.
const char* ErrorText(int number) { return strerrordesc_np(number); }

}  // namespace zum::platform

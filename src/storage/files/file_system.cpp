/*
 * Turns the platform layer's answers about paths, files and directories into the library's status
 * codes. Reading a file's time, restricting it to its owner and renaming it pass through `Refused`
 * before the file is touched. Unlinking and renaming also make a `ScopedDetach` for each path
 * involved before the change, and commit it once the change has succeeded. The directory routines
 * report a failure together with the path, while the time, access and permission routines fail
 * silently. Both sleeps end in `IO_sleep_plain`, which rounds up to whole milliseconds.
 */
#include "storage/files/file_system.h"

#include <algorithm>
#include <limits>
#include <string>

#include "core/base/bytes.h"
#include "core/dates/clock.h"
#include "core/runtime/message.h"
#include "core/runtime/yield.h"
#include "messages/files.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "storage/channels/open_file_cache.h"
#include "storage/files/system_errors.h"

namespace zum {
namespace {

bool Refused(GlobalState* gsv) { return UTL_yield(gsv, YieldPoint::kFileUtility) != 0; }

/// The longest start of `path` that exists.
std::string NearestExisting(std::string path) {
  // Cuts one component per turn, so the loop must end: "/a/b/c" with just "/a" present becomes
  // "/a/b", then "/a". A relative "x/y" of which nothing exists becomes "x", then ".".
  while (!IO_path_exists(path.c_str())) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    path.resize(slash);
  }
  return path;
}

std::uint32_t WholeMilliseconds(std::int32_t microseconds) {
  // Rounds up, so that a short wait does not become none: 1 gives 1, 1000 gives 1, 1001 gives 2.
  // Negative input counts as 0. The cast comes before the addition because the largest int32 plus
  // 999 would overflow a signed sum.
  return (static_cast<std::uint32_t>(std::max(microseconds, 0)) + kMicrosecondsPerMs - 1) / kMicrosecondsPerMs;
}

}  // namespace

bool IO_path_exists(const char* path) { return platform::KindOfPath(path) != platform::PathKind::kMissing; }

bool IO_is_dir(const char* path) { return platform::KindOfPath(path) == platform::PathKind::kDirectory; }

StatusCode IO_file_time(GlobalState* gsv, const char* path, std::uint32_t* out) {
  *out = 0;
  if (Refused(gsv)) return kFailed;
  const std::optional<std::int64_t> time = platform::ModificationTime(path);
  if (!time) return kFailed;
  *out = DT_from_time(gsv, *time);
  return kOk;
}

FileStamp StampOfFile(const char* path) { return platform::ModificationNanoseconds(path).value_or(kNoFileStamp); }

StatusCode IO_access(const char* path, FileAccessFlags access) {
  if (access.empty()) return kFailed;
  return platform::MayAccess(path, access.has(FileAccess::kRead), access.has(FileAccess::kWrite)) ? kOk : kFailed;
}

StatusCode IO_chmod_rw(GlobalState* gsv, const char* path) {
  return !Refused(gsv) && platform::RestrictToOwner(path) ? kOk : kFailed;
}

StatusCode IO_disk_free(GlobalState* gsv, const char* path, std::int32_t* out) {
  *out = 0;
  // The path may name something not made yet, so its nearest existing ancestor is measured. The
  // result is capped while still 64 bits wide; narrowing first could turn a large disk into a
  // negative number.
  const std::optional<std::uint64_t> bytes = platform::FreeBytes(NearestExisting(path).c_str());
  if (!bytes) {
    MSG_sys_failed(gsv, "GetDiskFreeSpace", path);
    return kFailed;
  }
  *out = static_cast<std::int32_t>(
      std::min<std::uint64_t>(*bytes / kBytesPerKb, std::numeric_limits<std::int32_t>::max()));
  return kOk;
}

StatusCode IO_unlink(GlobalState* gsv, const char* path, IfMissing if_missing) {
  ScopedDetach detach(gsv, path);
  // A failure returns from here with `detach` uncommitted.
  ZUM_TRY(UnlinkFile(gsv, path, if_missing));
  detach.commit();
  return kOk;
}

StatusCode IO_rename(GlobalState* gsv, const char* from, const char* to) {
  if (Refused(gsv)) return kFailed;
  ScopedDetach source(gsv, from);
  ScopedDetach target(gsv, to);
  if (!platform::RenameFile(from, to)) return ReportError(gsv, msg::kFileNotRenamed, from, to);
  // Renaming a file to its own name changes nothing on disk, so neither detach is committed then.
  // The comparison is textual: two spellings of one path count as different.
  if (std::string_view(from) != to) {
    source.commit();
    target.commit();
  }
  return kOk;
}

StatusCode IO_mkdir(GlobalState* gsv, const char* path) {
  return platform::MakeDirectory(path, gsv->locals->file_mask) ? kOk : ReportError(gsv, msg::kDirectoryNotMade, path);
}

StatusCode IO_rmdir(GlobalState* gsv, const char* path) {
  return platform::RemoveDirectory(path) ? kOk : ReportError(gsv, msg::kDirectoryNotRemoved, path);
}

StatusCode IO_chdir(GlobalState* gsv, const char* path) {
  return platform::ChangeDirectory(path) ? kOk : ReportError(gsv, msg::kDirectoryNotEntered, path);
}

StatusCode IO_getcwd(GlobalState* gsv, PathBuffer* out) {
  const std::optional<std::string> directory = platform::WorkingDirectory();
  return directory ? PathAssign(gsv, *directory, out) : ReportError(gsv, msg::kWorkingDirectoryUnknown);
}

std::int32_t IO_sleep(GlobalState* gsv, std::int32_t microseconds) {
  // With multithreading on, the callback is not asked here. An argument of 0 also returns 0, so a
  // caller who wants to recognise a refusal must pass another value.
  if (!gsv->multithread && UTL_yield(gsv, YieldPoint::kSleep) != 0) return 0;
  return IO_sleep_plain(microseconds);
}

std::int32_t IO_sleep_plain(std::int32_t microseconds) {
  platform::SleepMilliseconds(WholeMilliseconds(microseconds));
  return microseconds;
}

}  // namespace zum

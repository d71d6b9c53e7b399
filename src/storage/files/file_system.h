// Asking about, making, renaming and removing files and directories. Most of these routines first ask the application's
// yield callback, and give up with `kFailed` when it refuses. `IO_file_exists` comes with the channel layer.
#pragma once

#include <cstdint>

#include "core/base/flags.h"
#include "core/base/status.h"
#include "storage/channels/channel_layer.h"
#include "storage/paths/path_buffer.h"
#include "storage/paths/unlink.h"

namespace zum {

/// Whether `path` is a file or a directory.
bool IO_path_exists(const char* path);
bool IO_is_dir(const char* path);

/// The DATE at which the file was last changed; 0 and `kFailed`, unreported, when it cannot be examined.
[[nodiscard]] StatusCode IO_file_time(GlobalState* gsv, const char* path, std::uint32_t* out);

/// Tells, far finer than a DATE, whether a file has changed. It is only compared, and never stored in a file.
using FileStamp = std::int64_t;
inline constexpr FileStamp kNoFileStamp = 0;
inline constexpr FileStamp kFileStampsPerSecond = 1'000'000'000;

/// `kNoFileStamp` when the file cannot be examined.
FileStamp StampOfFile(const char* path);

enum class FileAccess : std::uint8_t { kWrite = 2, kRead = 4 };
ZUM_FLAG_SET(FileAccessFlags, FileAccess)

/// `kOk` when the file may be used in all the ways asked for, of which there must be one. Reports nothing.
[[nodiscard]] StatusCode IO_access(const char* path, FileAccessFlags access);
/// Lets the owner, and only the owner, read and write the file. Reports nothing.
[[nodiscard]] StatusCode IO_chmod_rw(GlobalState* gsv, const char* path);
/// The free space, in KB, of the file system that holds `path` or would hold it; at most 2^31 - 1.
[[nodiscard]] StatusCode IO_disk_free(GlobalState* gsv, const char* path, std::int32_t* out);

/// Whoever has the file open keeps it.
[[nodiscard]] StatusCode IO_unlink(GlobalState* gsv, const char* path, IfMissing if_missing = IfMissing::kIgnore);
/// Gives the file `from` the name `to` in one step, replacing a file of that name. A failure leaves both as they were.
[[nodiscard]] StatusCode IO_rename(GlobalState* gsv, const char* from, const char* to);

/// Makes one directory, under the running task's file-creation mask.
[[nodiscard]] StatusCode IO_mkdir(GlobalState* gsv, const char* path);
[[nodiscard]] StatusCode IO_rmdir(GlobalState* gsv, const char* path);
[[nodiscard]] StatusCode IO_chdir(GlobalState* gsv, const char* path);
[[nodiscard]] StatusCode IO_getcwd(GlobalState* gsv, PathBuffer* out);

inline constexpr std::int32_t kMicrosecondsPerMs = 1000;

/// Sleeps for whole milliseconds and returns its argument; 0 at once when the application's yield callback refuses.
std::int32_t IO_sleep(GlobalState* gsv, std::int32_t microseconds);
/// Sleeps without asking.
std::int32_t IO_sleep_plain(std::int32_t microseconds);

}  // namespace zum

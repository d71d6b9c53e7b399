// Scanning directories, and removing what they hold. In a scan's pattern '*' stands for any characters and '?' for one;
// "*.*" also matches names without a dot.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/base/flags.h"
#include "core/base/function_ref.h"
#include "core/base/status.h"
#include "storage/paths/path_buffer.h"

namespace zum {

struct DirScan;

struct EntryPlace {
  std::string directory;
  std::string name;
};

/// Splits a path as the operating system does, at its last '/' only. A bare name lies in ".".
EntryPlace PlaceOfEntry(std::string_view path);

/// Starts a scan of the entries that match now, in byte order. A null directory is ".", a null pattern "*.*".
[[nodiscard]] StatusCode IO_opendir(GlobalState* gsv, const char* directory, const char* pattern, DirScan** out);
/// Gives the next entry as "directory/name". `kEnd` after the last, and when the yield callback refuses;
/// `msg::kPathTooLong` for an entry that does not fit, after which the scan can go on.
[[nodiscard]] StatusCode IO_readdir(GlobalState* gsv, DirScan* scan, PathBuffer* out);
/// A null scan is ignored.
void IO_closedir(GlobalState* gsv, DirScan* scan);

/// Calls `visit` with each entry of a scan and returns its last answer, 0 without entries. A negative answer stops the
/// walk: `kEnd` is returned as it is, any other as `kFailed`. A scan that cannot be completed gives `kFailed`.
[[nodiscard]] int IO_walkdir(GlobalState* gsv, const char* directory, const char* pattern,
                             FunctionRef<int(const char* path)> visit);

/// Syncs to the disk every file named `stem` with an extension, but for those with one of the `kept` extensions: what a
/// pack of the tables of `stem` has left beside them.
[[nodiscard]] StatusCode IO_sync_left_beside(GlobalState* gsv, const std::string& stem,
                                             std::span<const char* const> kept);

/// Whether the path's directory has an entry of exactly that spelling.
bool IO_exists_exact(const char* path);

enum class Remove : std::uint8_t {
  kQuiet = 0x1,      ///< Adds no report of its own to a failure.
  kRecursive = 0x2,  ///< Removes directories with all that they hold, instead of passing over them.
};
ZUM_FLAG_SET(RemoveFlags, Remove)

/// Removes what matches each path, whose last component is a scan's pattern. A symbolic link is removed, never
/// followed. Goes on after a failure, and then returns `kFailed`.
[[nodiscard]] StatusCode IO_rm(GlobalState* gsv, std::span<const char* const> paths, RemoveFlags flags = {});
[[nodiscard]] StatusCode IO_rm(GlobalState* gsv, const char* path, RemoveFlags flags = {});
/// The same for one entry, in whose name no character is special.
[[nodiscard]] StatusCode IO_rm_literal(GlobalState* gsv, const char* path, RemoveFlags flags = {});
/// Removes the files whose "directory/name" matches a pattern of `WILD_match`.
[[nodiscard]] StatusCode IO_rm_matching(GlobalState* gsv, const char* directory, const char* pattern);
/// Removes every file of the directory.
[[nodiscard]] StatusCode IO_rm_all(GlobalState* gsv, const char* directory);

}  // namespace zum

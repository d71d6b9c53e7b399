#pragma once

#include <span>

#include "core/base/status.h"
#include "storage/paths/path_buffer.h"

namespace zum {

struct DirScan;
struct Dstr;

/// Runs through the files that some arguments name. An argument is a file, a pattern, or '@' and a list file, which has
/// one name a line and comments after '#'. The texts given at the start are borrowed.
struct FileList {
  std::span<const char* const> arguments;  ///< Those still to be taken.
  const char* list_name = nullptr;         ///< A list file still to be opened.
  Dstr* list_file = nullptr;
  DirScan* scan = nullptr;
  const char* default_extension = nullptr;
};

inline constexpr StatusCode kFileListEnd = -2;
inline constexpr StatusCode kFileListFailed = -3;

/// `default_extension`, which may be null, is added to the names that have none.
void IO_flist_init(FileList* list, std::span<const char* const> arguments, const char* default_extension);
/// The same for the names in one list file.
void IO_flist_init(FileList* list, const char* list_file, const char* default_extension);

/// `kOk` with the next name, `kFileListEnd`, or `kFileListFailed` after a report.
[[nodiscard]] StatusCode IO_flist_next(GlobalState* gsv, FileList* list, PathBuffer* out);

/// Releases what a list holds that was not read to its end.
void IO_flist_close(GlobalState* gsv, FileList* list);

}  // namespace zum

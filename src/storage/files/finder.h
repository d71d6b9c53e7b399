// Finding the library's files along its three search paths: data, home (the installation) and common.
#pragma once

#include <string_view>

#include "core/base/status.h"
#include "storage/files/path_list.h"
#include "storage/paths/path_buffer.h"

namespace zum {

/// What the installation's own files are called, apart from their extensions.
inline constexpr std::string_view kInstalledStem = "zum10";

enum class FindType {
  IO_FIND_JOIN = 0,    ///< Beside the reference, whether the file exists or not.
  IO_FIND_BESIDE = 1,  ///< Beside the reference.
  IO_FIND_DATA = 2,    ///< As given, then along the data path; "a.x" is looked for as "a/a.x" first.
  IO_FIND_NEAR = 3,    ///< Beside the reference, then along the data path.
  IO_FIND_HOME = 4,    ///< Along the home path. A name of up to three characters is the extension of "zum10".
  IO_FIND_COMMON = 5,  ///< The same along the common path.
};
using enum FindType;

/// Makes the finder's state, or empties it.
[[nodiscard]] StatusCode IO_find_init(GlobalState* gsv);

/// Keeps the first 31 characters of the program's base name.
void IO_set_progname(GlobalState* gsv, std::string_view path);
const char* IO_get_progname(GlobalState* gsv);

/// Replaces the data path with the existing directories of a path-list text. Answers as `IO_path_parse` does.
[[nodiscard]] StatusCode IO_set_data_path(GlobalState* gsv, std::string_view text, std::string_view reference = {});
/// Replaces the common path; its directories need not exist.
[[nodiscard]] StatusCode IO_set_common_path(GlobalState* gsv, std::string_view text);
const PathList* IO_get_data_path(GlobalState* gsv);
const PathList* IO_get_common_path(GlobalState* gsv);
const PathList* IO_get_home_path(GlobalState* gsv);
/// The directory, ending in '/', in which `IO_find_dirs` found the installation; empty when it found none.
const char* IO_get_install_path(GlobalState* gsv);

/// Looks for the file `name`. When there is none the answer is `kFailed`, unreported, and `out` holds the best guess. A
/// result that is too long for a path is reported and leaves `out` empty. `reference` is a file, and may be null.
[[nodiscard]] StatusCode IO_findfile(GlobalState* gsv, const char* reference, const char* name, FindType type,
                                     PathBuffer* out);
/// The same with `data_path` tried before the instance's own.
[[nodiscard]] StatusCode IO_findfile_in(GlobalState* gsv, const char* reference, const char* name,
                                        const PathList* data_path, FindType type, PathBuffer* out);

/// Fills the home and common paths by looking for the installation around the common directory, the start directory,
/// the program and the directories of PATH. Any of the three may be null. Finding nothing is no failure.
[[nodiscard]] StatusCode IO_find_dirs(GlobalState* gsv, const char* start_directory, const char* program_path,
                                      const char* common_directory);

/// Finds a data file that must have `extension`, which is added when the path has none. Failures are reported.
[[nodiscard]] StatusCode WRAP_find_ext(GlobalState* gsv, std::string_view path, std::string_view extension,
                                       PathBuffer* out);
/// A normalised copy of the path in the root heap; null when it is too long or memory is short.
[[nodiscard]] char* WRAP_path_dup(GlobalState* gsv, std::string_view path);

}  // namespace zum

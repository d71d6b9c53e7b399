// Taking paths apart and putting them together, without touching the disk. '/', '\\' and ':' all count as separators.
// A routine that fills a `PathBuffer` fails as `PathConcat` does, and its input may be that same buffer.
#pragma once

#include <string>
#include <string_view>

#include "core/base/status.h"
#include "storage/paths/path_buffer.h"

namespace zum {

/// Whether the path starts with a separator or a drive.
bool IO_is_absolute(std::string_view path);
/// The index of the last separator, or -1.
int IO_last_sep(std::string_view path);
/// What follows the last separator. Being the path's tail, it is NUL-terminated when the path is.
std::string_view IO_basename(std::string_view path);
/// The base name up to its first '.', and at most 64 characters of it.
std::string_view IO_stem(std::string_view path);
/// The base name from its first '.' on; empty when it has none. NUL-terminated when the path is.
std::string_view IO_extension(std::string_view path);
/// What precedes the last separator, not counting one trailing '/'; empty when nothing does.
std::string_view IO_dirname(std::string_view path);
/// The path up to and including its last separator.
std::string_view PathDirectoryPart(std::string_view path);
/// The path without `IO_extension`.
std::string_view PathWithoutExtension(std::string_view path);

/// The form in which the operating system is given a path, which is the library's own.
constexpr const char* IO_native_path(const char* path) { return path; }

/// What `IO_set_extension` does with an extension that the path already has.
enum class OldExtension { kKeep, kReplace };

/// `extension` is given without its '.'.
[[nodiscard]] StatusCode IO_set_extension(GlobalState* gsv, PathBuffer* path, std::string_view extension,
                                          OldExtension old);

/// Drops "./", "name/../", doubled '/' and a trailing '/'. A leading drive, "//" or "../" and a final ".." stay. A
/// relative path of which nothing is left becomes ".".
void IO_canon_path(PathBuffer* path);
/// The same for a text of any length.
std::string PathCanonical(std::string_view path);

/// Takes in a path from outside: turns '\\' into '/' and makes it canonical.
[[nodiscard]] StatusCode IO_copy_path(GlobalState* gsv, std::string_view path, PathBuffer* out);

/// What goes between a directory and a name in it: "/", unless the directory is empty or ends in '/' or ':'.
constexpr std::string_view PathSeparatorAfter(std::string_view directory) {
  return directory.empty() || directory.ends_with('/') || directory.ends_with(':') ? "" : "/";
}

/// `name` in `directory`. An empty name gives the directory in the form that search paths keep.
[[nodiscard]] StatusCode PathJoin(GlobalState* gsv, std::string_view directory, std::string_view name, PathBuffer* out);

/// `name` in the directory of the file `reference`, made canonical. The name is taken as it is when it is absolute or
/// the reference has no directory.
[[nodiscard]] StatusCode PathBeside(GlobalState* gsv, std::string_view reference, std::string_view name,
                                    PathBuffer* out);

}  // namespace zum

// Search paths: lists of directories that are tried in order.
#pragma once

#include <string_view>

#include "core/base/status.h"
#include "storage/paths/path_buffer.h"

namespace zum {

/// A node in the root heap; null is the empty list.
struct PathList {
  PathList* next;
  const char* directory;  ///< Ends in '/' or ':'.
};

/// Puts a directory at the front, even when the list has it already. A failure leaves the list as it was.
[[nodiscard]] StatusCode IO_path_push(GlobalState* gsv, PathList** list, std::string_view directory);
/// Appends a directory unless the list has it already.
[[nodiscard]] StatusCode IO_path_add(GlobalState* gsv, PathList** list, std::string_view directory);
/// Empties the list.
void IO_path_free(GlobalState* gsv, PathList** list);

/// Gives `name`, which may be empty, in the cursor's directory and advances; `kFailed` at the end. A directory in which
/// the name would be too long for a path is passed over.
[[nodiscard]] StatusCode IO_path_iter(const PathList** cursor, std::string_view name, PathBuffer* out);
/// Gives the file `name` in the first directory that holds it; `kFailed`, unreported, when none does.
[[nodiscard]] StatusCode IO_path_search(GlobalState* gsv, const PathList* list, std::string_view name, PathBuffer* out);
/// Every directory followed by a blank, to be freed from the root heap with `HEAP_free_huge`; null without memory.
[[nodiscard]] char* IO_path_join(GlobalState* gsv, const PathList* list);

enum class PathSyntax {
  kList,         ///< Blanks and ';' separate the elements, which may be quoted.
  kEnvironment,  ///< ':' separates them, as in the variable PATH. Elements too long for a path are passed over.
};

/// Takes the next element off a path-list text, normalised and ending in '/' or ':'. `kFailed`, unreported, at the end;
/// `msg::kPathTooLong` for an element that is too long.
[[nodiscard]] StatusCode IO_path_next(GlobalState* gsv, std::string_view* cursor, PathBuffer* out,
                                      PathSyntax syntax = PathSyntax::kList);

enum class PathCheck { kNone, kMustExist };

/// `IO_path_parse` reported some elements and left them out.
inline constexpr StatusCode kPathsLeftOut = 1;

/// Makes a new list of a path-list text. Relative elements lie beside the file `reference`, which may be empty.
[[nodiscard]] StatusCode IO_path_parse(GlobalState* gsv, std::string_view text, std::string_view reference,
                                       PathCheck check, PathList** out);

}  // namespace zum

// What the routines that build and merge partitions have in common.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/base/function_ref.h"
#include "core/base/status.h"
#include "engine/partition/partition.h"
#include "engine/postings/writing.h"
#include "storage/database/types.h"
#include "storage/paths/path_buffer.h"

namespace zum {

/// In bytes: the longest posting list that a build or a merge keeps, unless it is told otherwise.
constexpr std::size_t ListSizeLimit(std::int32_t asked) {
  return asked > 0 ? static_cast<std::size_t>(asked) : kFwLongestList;
}

/// For a table that is read once, from its start to its end.
inline constexpr QdbOpenFlags kOpenSource = QdbOpenFlag::kFindData | QdbOpenFlag::kSequential;

/// Lets other tasks run. Fails when the caller's is to end.
[[nodiscard]] StatusCode LetTasksRun(GlobalState* gsv);

/// The path of one of a partition's files, from the partition's path or that of another of its files.
[[nodiscard]] StatusCode PartitionFile(GlobalState* gsv, std::string_view partition, std::string_view extension,
                                       PathBuffer* out);

/// The relative path that leads from the directory of `file` to `path`.
std::string PathFromFile(GlobalState* gsv, std::string_view path, std::string_view file);

/// Visits the files that paths, wildcard patterns and "@list"s name, until a visit fails. `extension`, which may be
/// null, is for the names that have none.
[[nodiscard]] StatusCode ForEachSource(GlobalState* gsv, std::span<const char* const> names, const char* extension,
                                       FunctionRef<StatusCode(const char* path)> visit);

/// Deletes what there is of a closed table, without a word.
void DiscardTable(GlobalState* gsv, const char* path);

}  // namespace zum

// Merges word indexes, or word lists, into one. The documents of each source follow those of the one before.
#pragma once

#include <cstdint>
#include <span>

#include "core/base/status.h"
#include "engine/word_merge/index_parts.h"

namespace zum {

struct GlobalState;
struct QdbHandle;

struct MrgArgs {
  const char* target_path = nullptr;       ///< Of a table that exists.
  QdbHandle* target = nullptr;             ///< In place of the path; flushed, and left open.
  const char* word_column = nullptr;       ///< By default FWWORD.
  std::span<const char* const> sources;    ///< Paths, wildcard patterns and "@list"s.
  const char* source_extension = nullptr;  ///< For the sources that have none.
  /// Where the merge keeps a file while it makes the cluster columns; by default the temporary directory.
  const char* temporary_directory = nullptr;
  bool verbose = false;
  bool empty_target = false;
  bool delete_sources = false;       ///< After a success.
  std::int32_t list_size_limit = 0;  ///< In bytes; 0 is `kFwLongestList`.
  std::uint32_t ddd_stamp = 0;
  std::uint32_t did_stamp = 0;
  IndexParts options = kWordIndexParts;
  IndexParts options_off;
};

/// After `kFailed` the sources are as they were, and the target is the caller's to discard.
[[nodiscard]] StatusCode MrgRun(GlobalState* gsv, const MrgArgs& args);

}  // namespace zum

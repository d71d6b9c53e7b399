// Appends the document tables of partitions, one after the other, to a new one.
#pragma once

#include <cstdint>
#include <span>

#include "core/base/status.h"

namespace zum {

struct GlobalState;
struct QdbHandle;

struct DmrgArgs {
  const char* target_path = nullptr;          ///< Of a table that exists; deleted after a failure.
  QdbHandle* target = nullptr;                ///< In place of the path; flushed, and left open.
  std::span<const char* const> sources;       ///< Paths, wildcard patterns and "@list"s.
  std::span<QdbHandle* const> source_tables;  ///< In place of `sources`.
  bool verbose = false;
  const char* source_extension = nullptr;  ///< For the sources that have none.
  std::uint32_t ddd_stamp = 0;
  bool mark_sources = false;  ///< Each gets its merge marker before it is read.
  /// Gathers the contents of dispatch fields in the target's "arc" file, and blanks the texts of deleted documents.
  bool security_copy = false;
  bool skip_attributes = false;        ///< The _AT_ columns are left out, and DOC_DT is copied as text.
  bool maintain_indexes = false;       ///< At every write; otherwise they are built at the end.
  std::span<const std::uint8_t> skip;  ///< A bit for each document of a source, set for those to leave out.
};

[[nodiscard]] StatusCode DmrgRun(GlobalState* gsv, const DmrgArgs& args);

/// Makes the merge marker of the partition at `path`, which may have an extension. While that file exists, the
/// partition's documents cannot be deleted.
[[nodiscard]] StatusCode DmrgMarkerCreate(GlobalState* gsv, const char* path);

}  // namespace zum

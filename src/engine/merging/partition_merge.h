// Makes one new partition out of several, or out of one without its deleted documents.
#pragma once

#include <cstdint>
#include <span>

#include "core/base/status.h"
#include "engine/merging/topic_index_merge.h"
#include "engine/partition/owner.h"
#include "engine/word_merge/index_parts.h"

namespace zum {

struct PmrgArgs {
  /// An extension is ignored. When it is named like a source, its old tables stay beside it as "_pmerge_".
  const char* target_path = nullptr;
  const char* style_base = nullptr;  ///< The style's files without an extension: relative to the target, or absolute.
  const char* topic_set = nullptr;   ///< Its knowledge base. Without one, no topic index is made.
  bool verbose = false;
  bool pack_tables = false;                   ///< Each table ends as one container file.
  bool squeeze = false;                       ///< The one source is copied without the documents in `deleted`.
  std::span<const std::uint8_t> deleted;      ///< From `DddDeletedBitmap`.
  std::span<const char* const> sources;       ///< The partitions' paths, without extensions.
  const char* temporary_directory = nullptr;  ///< See `MrgArgs`.
  bool mark_sources = false;                  ///< See `DmrgArgs`.
  std::int32_t list_size_limit = 0;           ///< This and the next two: see `MrgArgs`.
  IndexParts options = kWordIndexParts;
  IndexParts options_off;
  const char* descriptor = nullptr;  ///< A partition descriptor in which the target is to replace the sources.
  std::uint32_t numbering_base = 0;  ///< See `PrtiRequest`.
  bool security_copy = false;        ///< This and the next: see `DmrgArgs`.
  bool maintain_indexes = false;
  CollectionHandle* collection = nullptr;
  TopicIndexRebuilder rebuild = nullptr;
  ProgressNotice progress = nullptr;
};

/// The answer when a squeeze would leave no document. Nothing has been made, and the caller drops the partition.
inline constexpr StatusCode kPmrgNothingLeft = 1;

/// A failure deletes the new tables, and leaves the sources as they were but for their merge markers.
[[nodiscard]] StatusCode PmrgRun(GlobalState* gsv, const PmrgArgs& args);

}  // namespace zum

// Joins the system topic indexes of partitions into that of the partition which they have been merged into.
#pragma once

#include <cstdint>
#include <span>

#include "core/base/status.h"

namespace zum {

struct CollectionHandle;
struct GlobalState;

/// Makes the topic index of the closed partition at `path` from its documents; see `SidRebuild`.
using TopicIndexRebuilder = StatusCode (*)(GlobalState* gsv, CollectionHandle* collection, const char* path);

struct TmrgArgs {
  const char* topic_set = nullptr;       ///< Its knowledge base, as `TopIndexFileName` takes it.
  const char* target_path = nullptr;     ///< Of the new partition.
  const char* style_base = nullptr;      ///< As for `SidCreate`.
  std::span<const char* const> sources;  ///< The partitions: paths, wildcard patterns and "@list"s.
  std::uint32_t did_stamp = 0;
  CollectionHandle* collection = nullptr;
  TopicIndexRebuilder rebuild = nullptr;  ///< Asked when a source has no index. Without it the target gets none.
  bool packed = false;                    ///< The documents have new numbers, so that only `rebuild` will do.
};

inline constexpr StatusCode kTmrgRebuildFailed = -3;

/// A failure leaves the target without an index.
[[nodiscard]] StatusCode TmrgRun(GlobalState* gsv, const TmrgArgs& args);

}  // namespace zum

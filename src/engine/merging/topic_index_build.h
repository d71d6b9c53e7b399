// Making the system topic index of a partition. A `style_base` is the path of the style's files without an extension,
// relative to the partition unless it is absolute.
#pragma once

#include <string_view>

#include "core/base/status.h"
#include "storage/paths/path_buffer.h"

namespace zum {

struct CollectionHandle;
struct GlobalState;
struct Partition;
struct QdbHandle;
struct XidList;

/// The topics to index: those of the open system set.
struct SidTopics {
  const char* topic_set = nullptr;  ///< Its knowledge base, as `TopIndexFileName` takes it.
  XidList** compiled = nullptr;     ///< Where they are kept from build to build, for `XidFree`. Null: not at all.
  bool* set_changed = nullptr;      ///< Unless null: whether those kept are of another set. A build clears it.
};

/// Creates the partition's `sid`, which the caller closes, and evaluates the topics into it. The partition needs its
/// path, collection, document count and both other tables. An index that cannot be created is reported and is no
/// failure.
[[nodiscard]] StatusCode SidBuild(GlobalState* gsv, Partition* partition, const char* style_base,
                                  const SidTopics& topics);

/// The same for the closed partition at `path`, which may be a temporary name.
[[nodiscard]] StatusCode SidRebuild(GlobalState* gsv, CollectionHandle* collection, const char* path,
                                    const char* style_base, const SidTopics& topics);

/// Lets the topic index, if there is one, follow a partition that has moved from one path to another.
[[nodiscard]] StatusCode SidMove(GlobalState* gsv, const CollectionHandle* collection, const char* topic_set,
                                 std::string_view from, std::string_view to);

/// The file of the index of the partition at `path`, whether it exists or not. Its directory is made.
[[nodiscard]] StatusCode SidPath(GlobalState* gsv, const CollectionHandle* collection, const char* topic_set,
                                 std::string_view path, PathBuffer* out);

/// Creates the empty index of the partition at `path`. When the table cannot be made, that is reported and `out` is
/// null; only a topic set that gives it no name is a failure.
[[nodiscard]] StatusCode SidCreate(GlobalState* gsv, const CollectionHandle* collection, const char* topic_set,
                                   std::string_view path, const char* style_base, QdbHandle** out);

}  // namespace zum

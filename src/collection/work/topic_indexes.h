// The topic indexes of a collection's partitions, for the instance's topic set. Without one, nothing is done.
#pragma once

#include <string>
#include <string_view>

#include "collection/record/collection.h"

namespace zum {

/// Empty unless a set is bound and exists on disk. A copy, for the binding may go while other tasks run.
std::string IndexedTopicSet(const CollectionHandle* collection);

/// For a partition whose other tables are open. The caller closes its `sid`.
[[nodiscard]] StatusCode BuildTopicIndex(GlobalState* gsv, Partition* partition);
/// For the closed partition at `path`.
[[nodiscard]] StatusCode RebuildTopicIndex(GlobalState* gsv, CollectionHandle* collection, const char* path);
[[nodiscard]] StatusCode MoveTopicIndex(GlobalState* gsv, const CollectionHandle* collection, std::string_view from,
                                        std::string_view to);

}  // namespace zum

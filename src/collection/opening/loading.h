// Filling a new handle from the files of a collection that is not virtual.
#pragma once

#include "collection/record/collection.h"

namespace zum {

/// Its texts are in the internal character set.
struct LoadRequest {
  const char* mode = nullptr;
  bool create = false;
  const char* style_directory = nullptr;
};

/// Numbers the collection, finds out its kind, and opens its style, gateway and partitions. Besides `kOk` it may
/// succeed with `ZUM_OPENED_UNAVAILABLE` and `ZUM_OPENED_ON_STUB`.
[[nodiscard]] StatusCode IdxLoadCollection(GlobalState* gsv, CollectionHandle* collection, const LoadRequest& request);

}  // namespace zum

// Finding collections by their paths, which are in the internal character set.
#pragma once

#include <string_view>

#include "collection/record/collection.h"

namespace zum {

/// The open collection of exactly this normalised path, or null.
CollectionHandle* IdxFindOpen(const RootObject* root, std::string_view path);

/// `kOk` when there is a collection of any kind at the path, open or not.
[[nodiscard]] StatusCode IdxCollectionProbe(GlobalState* gsv, const char* path);

/// The open collection of this path, else one whose path differs only in case. `kOk` and null for a collection that is
/// not open.
[[nodiscard]] StatusCode CollFindByPath(GlobalState* gsv, const RootObject* root, std::string_view path,
                                        CollectionHandle** out);

}  // namespace zum

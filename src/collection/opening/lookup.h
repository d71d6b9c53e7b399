// Finding collections by their paths, which are in the internal character set.
#pragma once

#include <string_view>

#include "collection/record/collection.h"

namespace zum {

/// The form in which collections are compared.
[[nodiscard]] StatusCode IdxNormalisePath(GlobalState* gsv, std::string_view path, PathBuffer* out);

/// The open collection of exactly this normalised path, or null.
CollectionHandle* IdxFindOpen(const RootObject* root, std::string_view path);

/// `kOk` when there is a collection of any kind at the path, open or not.
[[nodiscard]] StatusCode IdxCollectionProbe(GlobalState* gsv, const char* path);

/// The open collection of this path; `kOk` and null when the one there is not open. When there is none, an open one
/// whose path differs only in case.
[[nodiscard]] StatusCode CollFindByPath(GlobalState* gsv, const RootObject* root, std::string_view path,
                                        CollectionHandle** out);

}  // namespace zum

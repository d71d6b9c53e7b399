// What an application asks of an open collection. These answer with the statuses of the exported calls.
#pragma once

#include <span>

#include "collection/record/collection.h"

namespace zum {

/// Applies the record to the collection, and to every member of a virtual one.
[[nodiscard]] StatusCode CollSetInfo(GlobalState* gsv, CollectionHandle* collection,
                                     const ZumCollectionSetInfoArgs& args);

/// The items are in the internal character set.
[[nodiscard]] StatusCode CollSubmit(GlobalState* gsv, CollectionHandle* collection,
                                    const ZumCollectionSubmitArgs& args);

/// Changes about fields: at once in a collection that this open has created, else through background work.
[[nodiscard]] StatusCode AbtSetInfo(GlobalState* gsv, CollectionHandle* collection, std::span<const AboutField> fields);

}  // namespace zum

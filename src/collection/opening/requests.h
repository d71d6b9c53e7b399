// What an application asks of an open collection. These answer with the statuses of the exported calls.
#pragma once

#include <span>

#include "collection/record/collection.h"
#include "core/runtime/message.h"

namespace zum {

/// Refuses a request: reports `reason` with the collection's path, and answers `status`.
[[nodiscard]] StatusCode CollRefuse(GlobalState* gsv, const CollectionHandle* collection, Message<'s'> reason,
                                    ZumStatus status);
/// `ZUM_ERROR_COLLECTION_UNAVAILABLE`, reported, unless the collection is up.
[[nodiscard]] StatusCode CollCheckUp(GlobalState* gsv, const CollectionHandle* collection);

/// Applies the record to the collection, and to every member of a virtual one.
[[nodiscard]] StatusCode CollSetInfo(GlobalState* gsv, CollectionHandle* collection,
                                     const ZumCollectionSetInfoArgs& args);

/// The items are in the internal character set.
[[nodiscard]] StatusCode CollSubmit(GlobalState* gsv, CollectionHandle* collection,
                                    const ZumCollectionSubmitArgs& args);

/// Changes about fields: at once in a collection that this open has created, else through background work.
[[nodiscard]] StatusCode AbtSetInfo(GlobalState* gsv, CollectionHandle* collection, std::span<const AboutField> fields);

}  // namespace zum

// The end of a collection's record.
#pragma once

#include "collection/record/collection.h"

namespace zum {

/// Gives up one use of a handle; the last frees it.
StatusCode IdxCollectionRelease(GlobalState* gsv, CollectionHandle* collection);

/// Frees an unlisted handle with all that it holds, its number too.
StatusCode IdxCollectionFree(GlobalState* gsv, CollectionHandle* collection);

}  // namespace zum

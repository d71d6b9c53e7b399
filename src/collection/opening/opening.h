// Opening and closing collections of all kinds.
#pragma once

#include "collection/record/collection.h"

namespace zum {

/// Opens a collection as the application asks, and applies the record's settings. Answers as `ZumCollectionOpen` does.
[[nodiscard]] StatusCode CollOpen(GlobalState* gsv, SessionHandle* session, const ZumCollectionOpenArgs& args,
                                  CollectionHandle** out);

/// Also closes the members of a virtual collection. Beneath a callback the handle is only queued for its release.
StatusCode IdxCollectionClose(GlobalState* gsv, CollectionHandle* collection);
inline StatusCode CollClose(GlobalState* gsv, CollectionHandle* collection) {
  return IdxCollectionClose(gsv, collection);
}

}  // namespace zum

// Opening and closing collections of all kinds.
#pragma once

#include "collection/record/collection.h"

namespace zum {

/// A handle that the session and its root list, in the mode DEFAULT and without background work.
[[nodiscard]] StatusCode IdxCollectionNew(GlobalState* gsv, SessionHandle* session, CollectionHandle** out);

/// Opens a collection as the application asks, and applies the record's settings. Answers as `ZumCollectionOpen` does.
[[nodiscard]] StatusCode CollOpen(GlobalState* gsv, SessionHandle* session, const ZumCollectionOpenArgs& args,
                                  CollectionHandle** out);

/// The same for a record whose path, style directory and mode are in the internal character set.
[[nodiscard]] StatusCode CollOpenImported(GlobalState* gsv, SessionHandle* session, const ZumCollectionOpenArgs& args,
                                          CollectionHandle** out);

/// Ends the background work and waits for it. Also closes the members of a virtual collection. Beneath a callback the
/// handle is only queued for its release.
StatusCode IdxCollectionClose(GlobalState* gsv, CollectionHandle* collection);
inline StatusCode CollClose(GlobalState* gsv, CollectionHandle* collection) {
  return IdxCollectionClose(gsv, collection);
}

}  // namespace zum

// What background work needs of the opening of collections, which lies above it.
#pragma once

#include "core/base/status.h"
#include "zum/collections.h"

namespace zum {

struct CollectionHandle;
struct GlobalState;
struct SessionHandle;

/// Reached through `RootObject::opening`. The texts of `args` are in the internal character set.
struct OpeningServices {
  StatusCode (*open)(GlobalState* gsv, SessionHandle* session, const ZumCollectionOpenArgs& args,
                     CollectionHandle** out);
  StatusCode (*close)(GlobalState* gsv, CollectionHandle* collection);
};

}  // namespace zum

// Switching a collection's background work on and off.
#pragma once

#include "collection/record/collection.h"

namespace zum {

/// An empty mode, and any for a read-only collection, is `Service::kNone`. With threads, background work has a task of
/// its own, and switching it off waits for that to end, unless the caller is that task or runs in a callback.
[[nodiscard]] StatusCode IdxSetService(GlobalState* gsv, CollectionHandle* collection, ServiceMode mode);

}  // namespace zum

// Checking a collection after work on it has failed, and moving aside what is damaged.
#pragma once

#include "core/base/status.h"

namespace zum {

struct CollectionHandle;
struct GlobalState;

enum class Recovery : bool { kRepair, kCheckOnly };

/// Takes the collection lock. A repair, which the service mode must allow, leaves the collection up or else DOWN; a
/// check leaves its status alone. `changed` tells whether a repair has moved, deleted or dropped anything.
StatusCode RvyRecover(GlobalState* gsv, CollectionHandle* collection, Recovery asked, bool* changed = nullptr);

/// Reports that a commit has failed, and repairs.
StatusCode RvyCommitFailed(GlobalState* gsv, CollectionHandle* collection);

}  // namespace zum

#pragma once

// Who keeps a node alive. Queries share their leaves, and a leaf may be the whole of one query and part of another. So
// a node lives as long as it has a name, a parent or a holder: whoever keeps an id for later holds it.

#include "core/base/status.h"
#include "topic/model/topic.h"

namespace zum {

struct GlobalState;

/// Adds a holder. A held node is never deleted, neither by itself nor with a parent.
[[nodiscard]] StatusCode TopHold(GlobalState* gsv, TopicId id);

/// Takes a holder away, if there is one, and then does `TopDeleteUnused`.
StatusCode TopRelease(GlobalState* gsv, TopicId id);

bool TopIsHeld(GlobalState* gsv, TopicId id);

/// Deletes a node that has no name, parent or holder, with all that only it keeps alive. Does nothing to any other
/// node or to a free row. `kFailed` for `kNoTopic`.
StatusCode TopDeleteUnused(GlobalState* gsv, TopicId id);

/// Whether a child is removed together with its parent: it has no name, no holder and no second parent, and is not a
/// leaf with a number by which a topic index knows it.
[[nodiscard]] StatusCode TopGoesWithParent(GlobalState* gsv, TopicId child, bool* answer);

}  // namespace zum

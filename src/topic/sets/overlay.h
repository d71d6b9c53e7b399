#pragma once

// Edit overlays. An overlay shows the nodes and links of another set, its base, under ids of its own, and keeps every
// change in memory. With `TopicSetFlag::kProtected` the base's nodes can be given new parents but not changed.

#include "topic/model/topic_set.h"

namespace zum {

/// The base must stay open, and be changed only by `EdtCommit`, as long as the overlay is.
[[nodiscard]] StatusCode EdtOpen(GlobalState* gsv, TopicSet** out, TopicSet* base, TopicSetFlags flags);

/// Drops the changes that were not committed. A null set is ignored.
void EdtClose(GlobalState* gsv, TopicSet* set);

/// Writes the changes into the base, numbers the nodes that need it, and saves the base with its outline backup. After
/// a failure the base holds a part of the changes, and the overlay still all of them.
[[nodiscard]] StatusCode EdtCommit(GlobalState* gsv, TopicSet* set);

/// Whether the node belongs to an overlay in which it, or something below it, has changed.
bool EdtIsChanged(GlobalState* gsv, TopicId id);

}  // namespace zum

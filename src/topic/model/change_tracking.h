#pragma once

// Telling which topics were changed in which set, and the internal numbers (IIDs) by which topic indexes know nodes.
//
// In a system set a node's Stamp is its revision: 1 at first, and higher after each change of it or of anything below
// it. A user set starts as a copy. There a changed node's Stamp counts down from -1, and its Stamp2 is the revision it
// came from, or -1 for a node that the user made or renamed.

#include <cstdint>

#include "topic/model/topic_set.h"

namespace zum {

enum class TopicChange : std::int16_t {
  kCreated = 1,
  kModified = 2,  ///< The node itself or its links.
  kChangedBelow = 3,
  kRenamed = 4,
  kDeleted = 5,
  kMarked = 6,
};

/// Brings the node's stamps and flags up to date, and after a modification those of all nodes above it. A null set is
/// that of `id`.
[[nodiscard]] StatusCode TopNoteChange(GlobalState* gsv, TopicSet* set, TopicId id, TopicChange change);

/// Unless its flags say otherwise, every node but a combining one is numbered.
bool TopNeedsIid(TopicOp op, NodeFlags flags);

/// Gives the node the set's next number if it needs one. An overlay clears the number instead: its commit gives it.
[[nodiscard]] StatusCode TopAssignIid(GlobalState* gsv, TopicSet* set, TopicId id);

/// Stamps all nodes under the set's named roots as its own and numbers those without an IID. The numbers follow a
/// positive `start`, else the higher of the set's `kMaxIid` and -`start`.
[[nodiscard]] StatusCode TopNumberSet(GlobalState* gsv, TopicSet* set, int start);

enum class ChangeClass : std::int16_t {
  kUnreadable = -2,
  kUntracked = -1,
  kDeleted = 1,
  kSystemOriginal = 16,
  kSystemRevised = 17,
  kChangedBelow = 18,  ///< A system node of which the user changed only descendants.
  kUserOwn = 32,
  kUserDerived = 33,
};

ChangeClass TopChangeClass(GlobalState* gsv, TopicId id);

}  // namespace zum

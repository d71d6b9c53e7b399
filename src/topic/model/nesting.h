#pragma once

// Whether operators fit where they stand. Any is transparent: what stands under it must also fit under its parents.
// Nothing is reported, and a tree that cannot be read does not fit.

#include "core/values/operator.h"
#include "topic/model/topic.h"

namespace zum {

struct GlobalState;

/// Whether a child with `child_op` may stand under the node.
bool TopNestCheck(GlobalState* gsv, TopicId node, TopicOp node_op, TopicOp child_op);

/// Whether the node may change from `old_op` to `new_op`.
bool TopOpCheck(GlobalState* gsv, TopicId id, TopicOp old_op, TopicOp new_op);

bool TopChildrenFit(GlobalState* gsv, TopicId id, TopicOp op);
bool TopParentsFit(GlobalState* gsv, TopicId id, TopicOp op);

}  // namespace zum

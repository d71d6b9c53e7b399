#pragma once

// Bringing a tree into the form that the evaluators run: no node stands under one of lower precedence, and no combining
// node under In.

#include "topic/model/topic_set.h"

namespace zum {

/// `*copy` is `kNoTopic` when the tree complies. Otherwise it is a new tree in `set` (null for the default set), in
/// which operators are widened and zones pushed down. It shares only the leaves with the source, and `TopRelease`
/// frees it. A negation or a field test under a proximity operator is an error, and leaves nothing of the copy.
[[nodiscard]] StatusCode TopApplyPrecedence(GlobalState* gsv, TopicSet* set, TopicId root, TopicId* copy);

}  // namespace zum

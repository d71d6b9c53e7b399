#pragma once

// Walking the chains of links, and the nodes of a set.

#include <cstddef>
#include <vector>

#include "core/base/function_ref.h"
#include "core/base/status.h"
#include "topic/model/topic_set.h"

namespace zum {

/// The deepest tree that a recursive walk follows; a deeper one is reported as `msg::kTopicTooDeep`.
inline constexpr int kMaxTopicDepth = 500;

enum class Chain : bool { kChildren, kParents };

/// The links of one chain of the node, in order. A chain without an end is reported.
[[nodiscard]] StatusCode TopLinks(GlobalState* gsv, TopicId id, Chain chain, std::vector<TopicId>* links);

/// The nodes at the far ends of those links.
[[nodiscard]] StatusCode TopNeighbours(GlobalState* gsv, TopicId id, Chain chain, std::vector<TopicId>* nodes);

/// The answer of a visitor that does not want to go on from this node.
inline constexpr StatusCode kSkipNeighbours = 2;

/// Visits `start` and each node below or above it once, depth first and in chain order, to any depth. Ends with the
/// first answer that is neither `kOk` nor `kSkipNeighbours`.
[[nodiscard]] StatusCode TopWalk(GlobalState* gsv, TopicId start, Chain chain, FunctionRef<StatusCode(TopicId)> visit);

/// Visits every node of the set (null for the default set) in row order for `kNodeRows`, and the named ones in name
/// order for `kNameCount`. Ends with the first answer that is not `kOk`.
[[nodiscard]] StatusCode TopForEach(GlobalState* gsv, TopicSet* set, TopicSetInfo item,
                                    FunctionRef<StatusCode(TopicId)> visit);

std::size_t TopChildCount(GlobalState* gsv, TopicId id);
std::size_t TopParentCount(GlobalState* gsv, TopicId id);

/// The n-th link, from 0, of the chain of children; the last for a negative `n`; `kNoTopic` when there are too few.
TopicId TopNthChild(GlobalState* gsv, TopicId id, int n);

/// Whether `node` is `root` or lies below it. True too when the tree cannot be read.
bool TopIsInside(GlobalState* gsv, TopicId node, TopicId root);

/// Whether the node has a combining or proximity operator, and no child.
bool TopIsEmptyOp(GlobalState* gsv, TopicId id);

}  // namespace zum

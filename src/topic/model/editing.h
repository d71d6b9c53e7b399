#pragma once

// Changing topics. Every routine needs a writable set, keeps the rules of names and nesting, and tells the change
// tracker. A null text is an empty one.

#include <cstdint>
#include <optional>

#include "topic/model/topic_set.h"
#include "topic/model/weights.h"

namespace zum {

/// A new node in `set`, or in the default set. `text` is the word of a word operator and the name of any other node.
[[nodiscard]] StatusCode TopNew(GlobalState* gsv, TopicSet* set, TopicId* id, const char* text, TopicOp op);

/// Removes the node with its links; with `recursive` also all that only it keeps alive. A held node is refused, and a
/// free row is left alone.
StatusCode TopDelete(GlobalState* gsv, TopicId id, bool recursive);

/// Puts `child` under `parent`, a node of the same set. Leaves take no children and cycles are refused; with `check`
/// the operators must fit too. `link` and `weight` may be null.
[[nodiscard]] StatusCode TopLinkChecked(GlobalState* gsv, TopicId* link, TopicId parent, TopicId child, int position,
                                        const LinkWeight* weight, bool check);

[[nodiscard]] inline StatusCode TopLink(GlobalState* gsv, TopicId* link, TopicId parent, TopicId child,
                                        int position = kLastPosition, const LinkWeight* weight = nullptr) {
  return TopLinkChecked(gsv, link, parent, child, position, weight, true);
}

[[nodiscard]] StatusCode TopUnlink(GlobalState* gsv, TopicId link);

/// An empty name removes the name, which a node with several parents may not lose.
[[nodiscard]] StatusCode TopRename(GlobalState* gsv, TopicId id, const char* name);

/// Changes those of the operator and its argument that are given. With `check` the operator must pass `TopOpCheck`.
[[nodiscard]] StatusCode TopChange(GlobalState* gsv, TopicId id, std::optional<TopicOp> op,
                                   std::optional<std::int32_t> argument, bool check);

/// Changes the word of a word node.
[[nodiscard]] StatusCode TopSetText(GlobalState* gsv, TopicId id, const char* text);

[[nodiscard]] StatusCode TopGetWeight(GlobalState* gsv, TopicId link, LinkWeight* weight);
/// A null weight is none.
[[nodiscard]] StatusCode TopSetWeight(GlobalState* gsv, TopicId link, const LinkWeight* weight);

/// Reports a name that a node of the set has already, in any case.
[[nodiscard]] StatusCode TopCheckNameFree(GlobalState* gsv, TopicSet* set, const char* name);

}  // namespace zum

#pragma once

// Finding a leaf before making it, so that a set does not fill with copies. A null set is the default set. Whoever
// keeps such a leaf without linking it holds it: see holders.h.

#include <cstdint>
#include <string_view>

#include "topic/model/topic_set.h"

namespace zum {

/// The name that a leaf must have, in any case; null or empty asks for a leaf without one.
struct LeafName {
  constexpr LeafName(const char* name, bool any_name = false) : text(name != nullptr ? name : ""), any(any_name) {}

  const char* text;
  bool any;
};

/// Matches every leaf, and makes one without a name.
inline constexpr LeafName kAnyLeafName(nullptr, true);

/// The answer for a leaf that was there already; a new one is `kOk`.
inline constexpr StatusCode kLeafExisted = 1;

[[nodiscard]] StatusCode TvalFindWord(GlobalState* gsv, TopicSet* set, TopicId* id, LeafName name, const char* text,
                                      TopicOp op, std::int32_t argument);
[[nodiscard]] StatusCode TvalFindField(GlobalState* gsv, TopicSet* set, TopicId* id, LeafName name,
                                       std::string_view field, TopicOp op, std::string_view value);

// The searches alone. They succeed with `kNoTopic` when the set has no such leaf.
[[nodiscard]] StatusCode TvalFindWordAt(GlobalState* gsv, TopicSet* set, TopicId* id, LeafName name, const char* text,
                                        TopicOp op, std::int32_t argument);
[[nodiscard]] StatusCode TvalFindFieldAt(GlobalState* gsv, TopicSet* set, TopicId* id, LeafName name,
                                         std::string_view field, TopicOp op, std::string_view value);

}  // namespace zum

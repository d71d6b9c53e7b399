#pragma once

// Making the node that a record of an outline describes.

#include <cstdint>

#include "topic/model/topic_set.h"
#include "topic/outline/record.h"

namespace zum {

struct OutlineTarget {
  TopicSet* set = nullptr;
  bool use_ids = false;
  std::uint16_t largest_iid = 0;  ///< Of those that were read.
};

// Both report what goes wrong.

/// Makes, finds or defines anew `record->node`, without its children.
[[nodiscard]] StatusCode otlCreate(GlobalState* gsv, OutlineTarget* target, OutlineRecord* record);

/// Finds the node that a reference names. One that is missing is made, with `op`.
[[nodiscard]] StatusCode OutlineResolve(GlobalState* gsv, OutlineTarget* target, OutlineRecord* record, TopicOp op);

}  // namespace zum

#pragma once

// The lines that stand for one node of an outline.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "topic/model/topic.h"
#include "topic/model/weights.h"
#include "topic/outline/writer.h"

namespace zum {

inline constexpr std::size_t kMaxOutlineLine = 320;

struct OutlineNode {
  /// Whether it says nothing, and so is left out.
  bool is_void() const { return op.code == Operator::kNone || (name.empty() && links.empty() && !TpopHasText(op)); }

  TopicId id = kNoTopic;
  TopicOp op;
  std::int32_t argument = 0;
  NodeFlags flags;
  std::string name;
  std::string text;
  std::vector<TopicId> links;  ///< To its children.
};

[[nodiscard]] StatusCode OutlineNodeRead(GlobalState* gsv, TopicId id, OutlineNode* node);

/// Where a record stands, and how much of its node it shows.
struct OutlinePlace {
  int depth = 0;
  LinkWeight weight;
  bool full = false;        ///< Else a named node is a reference.
  bool attributes = false;  ///< With its numbers.
};

/// Writes the node's record line and option lines. `*covers_children` tells whether they have said all that is below
/// it.
[[nodiscard]] StatusCode OutlineWriteRecord(GlobalState* gsv, OutlineSink sink, const OutlineNode& node,
                                            const OutlinePlace& place, bool* covers_children);

}  // namespace zum

// Choosing the order in which the required groups of a combining node are evaluated: the cheap ones first, so that
// they narrow what the costly ones must look at.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/evaluation/partition_search.h"
#include "topic/programs/score_program.h"

namespace zum {

inline const EvalProgram& LeafProgram(const ScoreProgram& program, NodeCell leaf) {
  return *(leaf.kind() == CellKind::kPlain ? program.plain : program.graded)[leaf.index()];
}

struct LeafGroup {
  std::int32_t cost = 0;
  std::vector<NodeCell> leaves;  ///< Without those that are known to find nothing.
};

/// The answer of `CombCostOrder` when a group, and so the node, is known to find nothing.
inline constexpr StatusCode kGroupIsEmpty = 1;

/// The groups that can narrow the search, cheapest first.
[[nodiscard]] StatusCode CombCostOrder(GlobalState* gsv, const ScoreProgram& program, RetPart* part,
                                       std::vector<LeafGroup>* out);

}  // namespace zum

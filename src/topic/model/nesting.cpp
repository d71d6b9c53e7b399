/*
 * Tests operators in pairs with `TpopMayContain`, walking from a node to its children or parents.
 * The walk continues past a neighbour that is Any and stops at any other, and the first misfit or
 * read error ends it with a "no".
 */
#include "topic/model/nesting.h"

#include "topic/model/attributes.h"
#include "topic/model/tree.h"

namespace zum {

namespace {

/// Whether `fits` holds for the operator of each neighbour of the node, and beyond each that is Any.
bool NeighboursFit(GlobalState* gsv, TopicId node, Chain chain, FunctionRef<bool(TopicOp)> fits) {
  const auto visit = [&](TopicId id) -> StatusCode {
    // The walk also visits its starting node, whose operator may be the one about to be replaced,
    // so it is passed over untested.
    if (id == node) return kOk;
    TopicOp op;
    ZUM_TRY(TopGetOp(gsv, id, &op));
    if (!fits(op)) return kFailed;
    return op.code == Operator::kAny ? kOk : kSkipNeighbours;
  };
  return TopWalk(gsv, node, chain, visit) == kOk;
}

}  // namespace

bool TopNestCheck(GlobalState* gsv, TopicId node, TopicOp node_op, TopicOp child_op) {
  // Under Any the child must also suit what stands above: a child of Any below Phrase is tested
  // against Phrase too.
  return TpopMayContain(node_op, child_op) && (node_op.code != Operator::kAny || TopParentsFit(gsv, node, child_op));
}

bool TopOpCheck(GlobalState* gsv, TopicId id, TopicOp old_op, TopicOp new_op) {
  // A combining operator spares one side. Changing to And skips the test of the children, and
  // changing from And skips that of the parents.
  return (TpopIsCombining(new_op) || TopChildrenFit(gsv, id, new_op)) &&
         (TpopIsCombining(old_op) || TopParentsFit(gsv, id, new_op));
}

bool TopChildrenFit(GlobalState* gsv, TopicId id, TopicOp op) {
  return NeighboursFit(gsv, id, Chain::kChildren, [op](TopicOp child) { return TpopMayContain(op, child); });
}

bool TopParentsFit(GlobalState* gsv, TopicId id, TopicOp op) {
  return NeighboursFit(gsv, id, Chain::kParents, [op](TopicOp parent) { return TpopMayContain(parent, op); });
}

}  // namespace zum

/*
 * Counts the holders of each node in a sparse array that belongs to the set and is made when a
 * count is first stored. `TopRelease` lowers the count and passes the node to `TopDeleteUnused`,
 * which deletes it if it has neither a parent nor an anchor. `TopGoesWithParent` applies the same
 * test of anchors to a child, but deletes nothing.
 */
#include "topic/model/holders.h"

#include <string>

#include "core/containers/sparse_array.h"
#include "topic/model/attributes.h"
#include "topic/model/editing.h"
#include "topic/model/errors.h"

namespace zum {

namespace {

std::uint32_t HolderCount(const TopicSet& set, TopicId id) {
  std::uint32_t count = 0;
  // A set in which nothing was ever held has no array, and its nodes count as not held.
  if (set.holders != nullptr) ARRSP_get(set.holders, TopicRow(id), &count);
  return count;
}

StatusCode SetHolderCount(GlobalState* gsv, TopicSet& set, TopicId id, std::uint32_t count) {
  if (set.holders == nullptr) ZUM_TRY(ARRSP_new(gsv, kMaxNodeRows, sizeof(count), &set.holders));
  return ARRSP_set(gsv, set.holders, TopicRow(id), &count);
}

/// Whether something other than a link keeps the node.
StatusCode IsAnchored(GlobalState* gsv, TopicId id, bool* anchored) {
  std::string name;
  ZUM_TRY(TopGetString(gsv, id, TopicAttr::kName, &name));
  *anchored = !name.empty() || TopIsHeld(gsv, id) || TopIsProtected(gsv, id, false);
  return kOk;
}

}  // namespace

StatusCode TopHold(GlobalState* gsv, TopicId id) {
  TopicSet* set = TopSetOf(gsv, id);
  return set != nullptr ? SetHolderCount(gsv, *set, id, HolderCount(*set, id) + 1) : kFailed;
}

StatusCode TopRelease(GlobalState* gsv, TopicId id) {
  TopicSet* set = id != kNoTopic ? TopSetOf(gsv, id) : nullptr;
  if (set == nullptr) return kFailed;
  // A count of 0 is left alone: lowered, the unsigned number would wrap to its maximum and the
  // node would seem held from then on.
  if (const std::uint32_t count = HolderCount(*set, id); count > 0) ZUM_TRY(SetHolderCount(gsv, *set, id, count - 1));
  return TopDeleteUnused(gsv, id);
}

bool TopIsHeld(GlobalState* gsv, TopicId id) {
  const TopicSet* set = TopSetOf(gsv, id);
  return set != nullptr && HolderCount(*set, id) > 0;
}

StatusCode TopDeleteUnused(GlobalState* gsv, TopicId id) {
  if (id == kNoTopic) return kFailed;
  TopicId first_parent = kNoTopic;
  ZUM_TRY(TopGetInt(gsv, id, TopicAttr::kFirstParent, &first_parent));
  // One parent is enough to keep the node, so the anchors need not be read.
  if (first_parent != kNoTopic) return kOk;
  bool anchored = false;
  ZUM_TRY(IsAnchored(gsv, id, &anchored));
  return anchored ? kOk : TopDelete(gsv, id, true);
}

StatusCode TopGoesWithParent(GlobalState* gsv, TopicId child, bool* answer) {
  *answer = false;
  TopicId link = kNoTopic;
  ZUM_TRY(TopGetInt(gsv, child, TopicAttr::kFirstParent, &link));
  // `kFirstParent` gives a link, not a node, and `kNextOfChild` leads to the link from the next
  // parent. A child with one parent ends with `kNoTopic` here and is examined further; with two,
  // the answer stays false.
  if (link != kNoTopic) ZUM_TRY(TopGetInt(gsv, link, TopicAttr::kNextOfChild, &link));
  if (link != kNoTopic) return kOk;

  bool anchored = false;
  TopicOp op;
  std::uint32_t stored_iid = 0;
  ZUM_TRY(IsAnchored(gsv, child, &anchored));
  ZUM_TRY(TopGetOp(gsv, child, &op));
  ZUM_TRY(TopGetInt(gsv, child, TopicAttr::kIid, &stored_iid));
  const auto iid = static_cast<std::uint16_t>(stored_iid);
  // Both 0 and `kUnnumberedIid` mean that the leaf has no number. The comparison uses only the low
  // 16 bits of the stored value.
  const bool numbered_leaf = TpopHasText(op) && iid != 0 && iid != kUnnumberedIid;
  *answer = !anchored && !numbered_leaf;
  return kOk;
}

}  // namespace zum

/*
 * Turns a reported change into new stamps, flags and IIDs. `TopNoteChange` checks the set and
 * decides whether only the node or also everything above it is affected; `NoteOnNode` then treats
 * one node, with `TrackingOf` choosing between the system and the user scheme. `TopNumberSet`
 * stamps whole trees as new instead, working down from the named roots. `TopChangeClass` goes the
 * other way and reads from the same stamps and flags what has happened to a node.
 */
#include "topic/model/change_tracking.h"

#include <algorithm>

#include "core/base/scope_guard.h"
#include "topic/model/attributes.h"
#include "topic/model/errors.h"
#include "topic/model/node_values.h"
#include "topic/model/topic_state.h"
#include "topic/model/tree.h"

namespace zum {

namespace {

constexpr int kFirstSystemStamp = 1;
constexpr int kFirstUserStamp = -1;
constexpr int kNotDerived = -1;

// A stamp that reaches the limit starts again well away from the first ones.
constexpr int kStampLimit = 32752;
constexpr int kStampRestart = 100;

enum class Tracking { kNone, kDeletionsOnly, kSystem, kUser };

// The four flags must match a pair exactly. A set that is both writable and tracked, or has
// neither a system nor a user role, therefore falls through to `kNone`.
Tracking TrackingOf(const TopicSet& set) {
  using enum TopicSetFlag;
  const TopicSetFlags role = set.flags & (kSystem | kUser | kWritable | kTracked);
  if (role == (kSystem | kWritable) || role == (kUser | kWritable)) return Tracking::kDeletionsOnly;
  if (role == (kSystem | kTracked)) return Tracking::kSystem;
  return role == (kUser | kTracked) ? Tracking::kUser : Tracking::kNone;
}

// Only the low 16 bits count, taken as signed: 0xFFFF is read as -1. This is why the stamps have
// to stay within the range of 16 bits.
StatusCode GetStamp(GlobalState* gsv, TopicId id, TopicAttr attribute, int* stamp) {
  std::uint32_t bits = 0;
  ZUM_TRY(TopGetInt(gsv, id, attribute, &bits));
  *stamp = static_cast<std::int16_t>(bits);
  return kOk;
}

StatusCode SetStamp(GlobalState* gsv, TopicId id, TopicAttr attribute, int stamp) {
  return TopSetInt(gsv, id, attribute, static_cast<std::uint32_t>(stamp));
}

// A system node gets Stamp 1 and keeps its Stamp2. A user node gets -1 in both, which
// `TopChangeClass` reports as `kUserOwn`.
StatusCode StampAsNew(GlobalState* gsv, const TopicSet& set, TopicId id) {
  if (set.flags.has(TopicSetFlag::kSystem)) return SetStamp(gsv, id, TopicAttr::kStamp, kFirstSystemStamp);
  ZUM_TRY(SetStamp(gsv, id, TopicAttr::kStamp, kFirstUserStamp));
  return SetStamp(gsv, id, TopicAttr::kStamp2, kNotDerived);
}

StatusCode ReviseSystemNode(GlobalState* gsv, TopicId id) {
  int stamp = 0;
  ZUM_TRY(GetStamp(gsv, id, TopicAttr::kStamp, &stamp));
  // A negative stamp belongs to the user scheme, so counting it up would produce a false revision.
  if (stamp < 0) return TopError(gsv, id, msg::kTopicStampNegative, true, stamp);
  // 7 becomes 8, and 32752 becomes 101. The restart avoids 1, which would make a revised node look
  // original.
  return SetStamp(gsv, id, TopicAttr::kStamp, (stamp >= kStampLimit ? kStampRestart : stamp) + 1);
}

// For a node copied with Stamp 7, the first direct change sets Stamp2 to 7 and Stamp to -1; the
// next one only moves Stamp to -2. If the first change was below the node, Stamp becomes -1 while
// Stamp2 stays 0, and the 7 is lost. A later direct change then finds no origin and records 1.
StatusCode ReviseUserNode(GlobalState* gsv, TopicSet* set, TopicId id, bool direct) {
  int stamp = 0;
  ZUM_TRY(GetStamp(gsv, id, TopicAttr::kStamp, &stamp));
  int origin = 0;
  ZUM_TRY(GetStamp(gsv, id, TopicAttr::kStamp2, &origin));
  // A backup holds the nodes that have an origin. Where a change below has wiped the revision, the first stands in.
  if (direct && (stamp >= 0 || origin == 0)) {
    ZUM_TRY(SetStamp(gsv, id, TopicAttr::kStamp2, std::max(stamp, kFirstSystemStamp)));
  }
  // The first change in the user set also gives the node an IID if it needs one and has none.
  if (stamp >= 0) {
    ZUM_TRY(SetStamp(gsv, id, TopicAttr::kStamp, kFirstUserStamp));
    return TopAssignIid(gsv, set, id);
  }
  // During a rebuild a node that already has a negative stamp keeps it, so rebuilding does not
  // count as further user changes.
  if (set->flags.has(TopicSetFlag::kRebuilding)) return kOk;
  // Mirrors the system count: -5 becomes -6, and a stamp below -32752 becomes -101.
  return SetStamp(gsv, id, TopicAttr::kStamp, (stamp < -kStampLimit ? -kStampRestart : stamp) - 1);
}

// Moves the stamps of one node. Deletion and marking leave them alone, as these show only in the
// flags that `NoteOnNode` sets.
StatusCode UpdateStamps(GlobalState* gsv, TopicSet* set, TopicId id, TopicChange change) {
  const Tracking tracking = TrackingOf(*set);
  if (tracking != Tracking::kSystem && tracking != Tracking::kUser) return kOk;
  switch (change) {
    case TopicChange::kCreated:
      ZUM_TRY(StampAsNew(gsv, *set, id));
      return TopAssignIid(gsv, set, id);
    case TopicChange::kModified:
    case TopicChange::kChangedBelow:
      if (tracking == Tracking::kSystem) return ReviseSystemNode(gsv, id);
      return ReviseUserNode(gsv, set, id, change == TopicChange::kModified);
    case TopicChange::kRenamed:
      // A renamed user node no longer counts as derived from the system node, so its origin is
      // overwritten. In a system set a new name does not raise the revision.
      return tracking == Tracking::kUser ? SetStamp(gsv, id, TopicAttr::kStamp2, kNotDerived) : kOk;
    default:
      return kOk;
  }
}

StatusCode NoteOnNode(GlobalState* gsv, TopicSet* set, TopicId id, TopicChange change) {
  NodeFlags old_flags;
  ZUM_TRY(TopGetFlags(gsv, id, &old_flags));
  ZUM_TRY(UpdateStamps(gsv, set, id, change));

  const Tracking tracking = TrackingOf(*set);
  NodeFlags flags = old_flags;
  if (set->kind == TopicSetKind::kOverlay) flags.set(NodeFlag::kChanged);
  if (change == TopicChange::kDeleted && tracking != Tracking::kNone) flags.set(NodeFlag::kFree);
  if (change == TopicChange::kMarked && tracking == Tracking::kUser) flags.set(NodeFlag::kMarked);
  // Flags are written only when they differ, which spares the driver a write for most repeated
  // changes.
  return flags != old_flags ? TopSetInt(gsv, id, TopicAttr::kFlags, flags.bits()) : kOk;
}

/// Gives the node the number after `*counter` if it lacks one and needs one.
StatusCode NumberNode(GlobalState* gsv, TopicId id, std::uint32_t* counter) {
  std::uint32_t iid = 0;
  TopicOp op;
  NodeFlags flags;
  ZUM_TRY(TopGetInt(gsv, id, TopicAttr::kIid, &iid));
  ZUM_TRY(TopGetOp(gsv, id, &op));
  ZUM_TRY(TopGetFlags(gsv, id, &flags));
  // An existing number is kept, so this can be called again for the same node.
  if (iid != 0 || !TopNeedsIid(op, flags)) return kOk;
  if (*counter + 1 >= kUnnumberedIid) return TopError(gsv, id, msg::kTopicIidsUsedUp, true);
  // The counter moves only when a number is handed out, so callers can compare it with its old
  // value to see whether that happened.
  return TopSetInt(gsv, id, TopicAttr::kIid, ++*counter);
}

/// Unlike `TopSetInfo`, this leaves the base of an overlay alone.
StatusCode StoreMaxIid(GlobalState* gsv, TopicSet* set, std::uint32_t counter) {
  return TopGetInfo(gsv, set, TopicSetInfo::kMaxIid, &counter);
}

struct Numbering {
  TopicSet* set = nullptr;
  TopTempArray* reached = nullptr;
  std::uint32_t counter = 0;
};

StatusCode TopNumberTree(GlobalState* gsv, Numbering& numbering, TopicId root) {
  return TopWalk(gsv, root, Chain::kChildren, [&](TopicId id) -> StatusCode {
    if (TopTempGet(gsv, numbering.reached, id) != 0) return kSkipNeighbours;
    ZUM_TRY(TopTempSet(gsv, numbering.reached, id, 1));
    // Every node reached is stamped afresh, even one that keeps its IID, so earlier revisions and
    // origins are overwritten.
    ZUM_TRY(StampAsNew(gsv, *numbering.set, id));
    return NumberNode(gsv, id, &numbering.counter);
  });
}

}  // namespace

// In a tracked set, modifying a node passes `kModified` to that node and `kChangedBelow` to those
// above it. Creation, renaming, deletion and marking concern the node alone, as does any change in
// a set without tracking.
StatusCode TopNoteChange(GlobalState* gsv, TopicSet* set, TopicId id, TopicChange change) {
  if (set == nullptr) set = TopSetOf(gsv, id);
  if (set == nullptr) return kFailed;
  if (!set->writable()) return TopError(gsv, id, msg::kTopicSetNotWritable, true);
  const Tracking tracking = TrackingOf(*set);
  // Such a set keeps no stamps, so everything but a deletion succeeds without touching the node.
  if (tracking == Tracking::kDeletionsOnly && change != TopicChange::kDeleted) return kOk;

  const bool revises = change == TopicChange::kModified || change == TopicChange::kChangedBelow;
  if (!revises || tracking == Tracking::kNone) return NoteOnNode(gsv, set, id, change);
  // Each ancestor is revised once, however many paths lead to it: following each path would count one change several
  // times, and where topics share topics the paths can be far more than the nodes.
  return TopWalk(gsv, id, Chain::kParents, [&](TopicId node) {
    return NoteOnNode(gsv, set, node, node == id ? change : TopicChange::kChangedBelow);
  });
}

bool TopNeedsIid(TopicOp op, NodeFlags flags) {
  // `kNeverNumbered` wins if both flags are set.
  return !flags.has(NodeFlag::kNeverNumbered) && (flags.has(NodeFlag::kAlwaysNumbered) || !TpopIsCombining(op));
}

StatusCode TopAssignIid(GlobalState* gsv, TopicSet* set, TopicId id) {
  if (set->kind == TopicSetKind::kOverlay) return TopSetInt(gsv, id, TopicAttr::kIid, 0) == kOk ? kOk : kFailed;
  std::uint32_t highest = 0;
  if (TopGetInfo(gsv, set, TopicSetInfo::kMaxIid, &highest) != kOk) return kFailed;
  std::uint32_t counter = highest;
  if (NumberNode(gsv, id, &counter) != kOk) return kFailed;
  // An unchanged counter means that the node already had a number or needs none.
  return counter == highest || StoreMaxIid(gsv, set, counter) == kOk ? kOk : kFailed;
}

StatusCode TopNumberSet(GlobalState* gsv, TopicSet* set, int start) {
  Numbering numbering = {.set = TopDefaultSet(gsv, set)};
  if (numbering.set == nullptr || TopGetInfo(gsv, set, TopicSetInfo::kMaxIid, &numbering.counter) != kOk)
    return kFailed;
  const auto given = static_cast<std::uint32_t>(start);
  // With a `kMaxIid` of 300, a start of 100 gives 101 as the first number, -500 gives 501, and 0
  // or -200 gives 301.
  numbering.counter = start > 0 ? given : std::max(numbering.counter, -given);
  if (TopTempNew(gsv, &numbering.reached, set, 1) != kOk) return kFailed;
  const ScopeGuard free_marks([&] { TopTempFree(gsv, numbering.reached); });

  const StatusCode walked = TopForEach(gsv, set, TopicSetInfo::kNameCount, [&](TopicId id) -> StatusCode {
    TopicId first_parent = kNoTopic;
    ZUM_TRY(TopGetInt(gsv, id, TopicAttr::kFirstParent, &first_parent));
    // Named nodes that have a parent are passed over here, as the walk starts only from those at
    // the top.
    return first_parent == kNoTopic ? TopNumberTree(gsv, numbering, id) : kOk;
  });
  // Stored after a failure too, so that no number is given twice.
  return StoreMaxIid(gsv, set, numbering.counter) == kOk && walked == kOk ? kOk : kFailed;
}

// The order of the tests matters because the marks overlap. A user's node with Stamp -3 and Stamp2
// 7 is `kUserDerived`; only with Stamp2 0 does the negative stamp mean `kChangedBelow`. Stamp 1
// alone is original, 5 is revised, and 0 in both is untracked.
ChangeClass TopChangeClass(GlobalState* gsv, TopicId id) {
  NodeFlags flags;
  int stamp = 0;
  int origin = 0;
  if (TopGetFlags(gsv, id, &flags) != kOk || GetStamp(gsv, id, TopicAttr::kStamp, &stamp) != kOk ||
      GetStamp(gsv, id, TopicAttr::kStamp2, &origin) != kOk) {
    return ChangeClass::kUnreadable;
  }
  // Deletion comes first, since a deleted node keeps the stamps it had.
  if (flags.has(NodeFlag::kFree)) return ChangeClass::kDeleted;
  if (origin != 0) return origin < 0 ? ChangeClass::kUserOwn : ChangeClass::kUserDerived;
  if (stamp > 0) return stamp == kFirstSystemStamp ? ChangeClass::kSystemOriginal : ChangeClass::kSystemRevised;
  return stamp < 0 ? ChangeClass::kChangedBelow : ChangeClass::kUntracked;
}

}  // namespace zum

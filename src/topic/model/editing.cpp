/*
 * Edits nodes and links under the rules of topics and reports each edit to the change tracker,
 * which the plain attribute writers do not do. An edit finds its writable set, makes its checks,
 * and returns early where nothing would change. The change is usually noted before the data is
 * written, so an edit that cannot be tracked is not made; `TopNew` and `TopChange` note it
 * afterwards. Where creating, linking or deleting fails halfway, the step already taken is undone
 * through the driver.
 */
#include "topic/model/editing.h"

#include <string>

#include "core/base/characters.h"
#include "core/values/operator_names.h"
#include "topic/model/attributes.h"
#include "topic/model/change_tracking.h"
#include "topic/model/errors.h"
#include "topic/model/holders.h"
#include "topic/model/nesting.h"
#include "topic/model/topic_state.h"
#include "topic/model/tree.h"
#include "topic/model/words.h"

namespace zum {

namespace {

const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }

// The text of a word node is a word and may occur in many nodes, while that of any other node is
// its name and must be free in the set. Empty text passes for both.
StatusCode CheckNewText(GlobalState* gsv, TopicSet* set, const char* text, TopicOp op) {
  if (*text == '\0') return kOk;
  if (TpopIsWord(op)) return TopWordCheck(gsv, text, op, true) ? kOk : kFailed;
  return TopTextCheck(gsv, text, op, true) ? TopCheckNameFree(gsv, set, text) : kFailed;
}

// `check` switches off only the nesting rules. Children under a text node and links that would
// close a cycle are refused in any case.
StatusCode CheckLink(GlobalState* gsv, TopicId parent, TopicOp parent_op, TopicId child, TopicOp child_op, bool check) {
  const auto refuse = [&](Message<'s', 's', 's', 's'> message) {
    return TopError(gsv, parent, message, true, TopName(gsv, child), TpopToStr(gsv, parent_op),
                    TpopToStr(gsv, child_op));
  };
  if (TpopHasText(parent_op)) return refuse(msg::kTopicIsLeaf);
  if (check && !TopNestCheck(gsv, parent, parent_op, child_op)) return refuse(msg::kTopicBadNesting);
  if (TopIsInside(gsv, parent, child)) return refuse(msg::kTopicCycle);
  return kOk;
}

std::uint32_t PackWeight(LinkWeight weight) {
  // Both values share one integer, so weight bits outside `kWeightMask` are dropped to keep them
  // from reaching the negation bit.
  return (weight.negate ? kNegateBit : 0U) | (weight.weight & kWeightMask);
}

// The change is booked on the parent, as its links count as part of a node.
StatusCode NoteLinkChange(GlobalState* gsv, TopicSet* set, TopicId link) {
  TopicId parent = kNoTopic;
  ZUM_TRY(TopGetInt(gsv, link, TopicAttr::kParent, &parent));
  return TopNoteChange(gsv, set, parent, TopicChange::kModified);
}

}  // namespace

StatusCode TopCheckNameFree(GlobalState* gsv, TopicSet* set, const char* name) {
  TopicId owner = kNoTopic;
  const StatusCode status = TopLookup(gsv, set, TopicLookup::kIdOfName, name, &owner);
  if (status == kTopicNotFound) return kOk;
  // Not finding the name is the good outcome here. Any other failure of the lookup is passed on,
  // so it is not mistaken for a free name.
  return status == kOk ? ReportError(gsv, msg::kTopicNameTaken, name) : status;
}

// A name goes to the driver at creation, whereas a word is stored afterwards as an attribute of
// the finished node. `*id` is set only at the very end, so after a failure it is `kNoTopic`.
StatusCode TopNew(GlobalState* gsv, TopicSet* set, TopicId* id, const char* text, TopicOp op) {
  *id = kNoTopic;
  set = TopDefaultSet(gsv, set);
  if (set == nullptr) return kFailed;
  if (!set->writable()) return TopError(gsv, set->topic_base, msg::kTopicSetNotWritable, false);
  text = OrEmpty(text);
  ZUM_TRY(CheckNewText(gsv, set, text, op));

  const bool has_word = *text != '\0' && TpopIsWord(op);
  const bool has_name = *text != '\0' && !has_word;
  TopicId node = kNoTopic;
  if (set->driver.CreateTopic(gsv, set, &node, has_name ? text : nullptr, op) != kOk) return kFailed;
  // `TopSetText` reports a modification of its own, so `kCreated` must come second: its stamps
  // replace those and mark the node as new.
  if ((has_word && TopSetText(gsv, node, text) != kOk) || TopNoteChange(gsv, set, node, TopicChange::kCreated) != kOk) {
    set->driver.RemoveTopic(gsv, set, node, false);
    return kFailed;
  }
  *id = node;
  return kOk;
}

StatusCode TopDelete(GlobalState* gsv, TopicId id, bool recursive) {
  TopicSet* set = nullptr;
  NodeFlags flags;
  ZUM_TRY(TopWritableSet(gsv, id, &set, false));
  ZUM_TRY(TopGetFlags(gsv, id, &flags));
  // Deleting a node that is already marked free succeeds without doing anything.
  if (flags.has(NodeFlag::kFree)) return kOk;
  if (TopIsHeld(gsv, id)) return TopError(gsv, id, msg::kTopicInUse, true);
  if (TopIsProtected(gsv, id, true)) return msg::kTopicProtected;

  // The node is marked while its row can still be written. The flags read above are kept so that
  // the mark can be taken back if the removal fails.
  if (TopNoteChange(gsv, set, id, TopicChange::kDeleted) != kOk) return kFailed;
  if (set->driver.RemoveTopic(gsv, set, id, recursive) == kOk) return kOk;
  // The row is still in use, and must not look free.
  set->driver.SetInt(gsv, set, id, TopicAttr::kFlags, flags.bits());
  return kFailed;
}

StatusCode TopLinkChecked(GlobalState* gsv, TopicId* link, TopicId parent, TopicId child, int position,
                          const LinkWeight* weight, bool check) {
  if (link != nullptr) *link = kNoTopic;
  TopicSet* set = nullptr;
  ZUM_TRY(TopWritableSet(gsv, parent, &set));
  // A link keeps only rows, so it would lead to some other node of the parent's set.
  if (TopicSlot(child) != set->slot) {
    return MSG_internal(gsv, kInternalError, "the topics 0x%lX and 0x%lX are of different sets", parent, child);
  }
  TopicOp parent_op;
  TopicOp child_op;
  ZUM_TRY(TopGetOp(gsv, parent, &parent_op));
  ZUM_TRY(TopGetOp(gsv, child, &child_op));
  // All checks precede the note below, so a refused link leaves the stamps of the parent and its
  // ancestors as they were.
  ZUM_TRY(CheckLink(gsv, parent, parent_op, child, child_op, check));
  ZUM_TRY(TopNoteChange(gsv, set, parent, TopicChange::kModified));

  TopicId made = kNoTopic;
  if (set->driver.InsertLink(gsv, set, &made, parent, child, position, parent_op, child_op) != kOk) return kFailed;
  // Without a weight the link gets the default one. The first value is always written, the second
  // only if it is not 0.
  const LinkWeight given = weight != nullptr ? *weight : LinkWeight();
  if (TopSetInt(gsv, made, TopicAttr::kWeight, PackWeight(given)) != kOk ||
      (given.second != 0 && TopSetInt(gsv, made, TopicAttr::kWeight2, given.second) != kOk)) {
    // A link whose weight could not be stored is taken out again, so the caller never finds a
    // half-made one.
    set->driver.Unlink(gsv, set, made);
    return kFailed;
  }
  if (link != nullptr) *link = made;
  return kOk;
}

StatusCode TopUnlink(GlobalState* gsv, TopicId link) {
  TopicSet* set = nullptr;
  ZUM_TRY(TopWritableSet(gsv, link, &set));
  // This must precede the unlinking, because the parent is read from the link itself.
  ZUM_TRY(NoteLinkChange(gsv, set, link));
  return set->driver.Unlink(gsv, set, link);
}

StatusCode TopRename(GlobalState* gsv, TopicId id, const char* name) {
  TopicSet* set = nullptr;
  ZUM_TRY(TopWritableSet(gsv, id, &set));
  const std::string new_name = OrEmpty(name);
  if (!new_name.empty() && !TopTextCheck(gsv, new_name, TopOpOf(gsv, id), true)) return kFailed;
  std::string old_name;
  ZUM_TRY(TopGetString(gsv, id, TopicAttr::kName, &old_name));
  if (new_name == old_name) return kOk;

  if (new_name.empty()) {
    // A node with several parents has to keep a name; one with a single parent or none may lose
    // it.
    if (TopParentCount(gsv, id) > 1) return TopError(gsv, id, msg::kTopicNameNeeded, true);
  } else if (!EqualIgnoringCase(gsv, new_name, old_name)) {
    ZUM_TRY(TopCheckNameFree(gsv, set, new_name.c_str()));
  }
  ZUM_TRY(TopNoteChange(gsv, set, id, TopicChange::kRenamed));
  return TopSetString(gsv, id, TopicAttr::kName, new_name);
}

// An absent operator or argument keeps its present value. If neither ends up different, nothing is
// written or noted.
StatusCode TopChange(GlobalState* gsv, TopicId id, std::optional<TopicOp> op, std::optional<std::int32_t> argument,
                     bool check) {
  TopicSet* set = nullptr;
  TopicOp old_op;
  std::uint32_t old_argument = 0;
  ZUM_TRY(TopWritableSet(gsv, id, &set));
  ZUM_TRY(TopGetOp(gsv, id, &old_op));
  ZUM_TRY(TopGetInt(gsv, id, TopicAttr::kOpArg, &old_argument));
  const TopicOp new_op = op.value_or(old_op);
  const std::uint32_t new_argument = argument ? static_cast<std::uint32_t>(*argument) : old_argument;
  if (new_op == old_op && new_argument == old_argument) return kOk;

  // The fit is tested only for a new operator, so changing just the argument is never refused on
  // that ground.
  if (check && new_op != old_op && !TopOpCheck(gsv, id, old_op, new_op)) {
    return TopError(gsv, id, msg::kTopicOperatorMisfit, true, TpopToStr(gsv, new_op));
  }
  ZUM_TRY(TopSetInt(gsv, id, TopicAttr::kOp, new_op.bits()));
  ZUM_TRY(TopSetInt(gsv, id, TopicAttr::kOpArg, new_argument));
  // Noted after the writes, because the tracker may give the node an IID now and decides by the
  // stored operator whether it needs one.
  return TopNoteChange(gsv, set, id, TopicChange::kModified);
}

StatusCode TopSetText(GlobalState* gsv, TopicId id, const char* text) {
  TopicSet* set = nullptr;
  TopicOp op;
  ZUM_TRY(TopWritableSet(gsv, id, &set));
  ZUM_TRY(TopGetOp(gsv, id, &op));
  const std::string word = OrEmpty(text);
  // Nodes of other operators carry a name instead, which `TopRename` changes.
  if (!TpopIsWord(op)) return ReportError(gsv, msg::kTopicBadWord, word, TpopToStr(gsv, op));
  if (!TopWordCheck(gsv, word, op, false)) return kFailed;

  std::string old_word;
  ZUM_TRY(TopGetString(gsv, id, TopicAttr::kText, &old_word));
  // The comparison is exact, so a change of case alone counts as an edit.
  if (word == old_word) return kOk;
  ZUM_TRY(TopNoteChange(gsv, set, id, TopicChange::kModified));
  return TopSetString(gsv, id, TopicAttr::kText, word);
}

// Both integers are read before `*weight` is touched, so a failure leaves the caller's value
// whole.
StatusCode TopGetWeight(GlobalState* gsv, TopicId link, LinkWeight* weight) {
  std::uint32_t packed = 0;
  std::uint32_t second = 0;
  ZUM_TRY(TopGetInt(gsv, link, TopicAttr::kWeight, &packed));
  ZUM_TRY(TopGetInt(gsv, link, TopicAttr::kWeight2, &second));
  *weight = {.negate = (packed & kNegateBit) != 0,
             .weight = static_cast<std::uint8_t>(packed & kWeightMask),
             .second = static_cast<std::uint8_t>(second)};
  return kOk;
}

StatusCode TopSetWeight(GlobalState* gsv, TopicId link, const LinkWeight* weight) {
  TopicSet* set = nullptr;
  LinkWeight stored;
  ZUM_TRY(TopWritableSet(gsv, link, &set));
  ZUM_TRY(TopGetWeight(gsv, link, &stored));
  const LinkWeight given = weight != nullptr ? *weight : LinkWeight();
  // Setting the weight a link already has must not raise the revision of its parent and all nodes
  // above.
  if (given == stored) return kOk;

  ZUM_TRY(NoteLinkChange(gsv, set, link));
  ZUM_TRY(TopSetInt(gsv, link, TopicAttr::kWeight, PackWeight(given)));
  // Written even when it is 0, unlike for a new link, because an earlier value may have to be
  // cleared.
  return TopSetInt(gsv, link, TopicAttr::kWeight2, given.second);
}

}  // namespace zum

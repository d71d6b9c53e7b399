#include "topic/sets/common_driver.h"

#include <cstring>
#include <vector>

#include "core/base/scope_guard.h"
#include "topic/model/attributes.h"
#include "topic/model/errors.h"
#include "topic/model/holders.h"

namespace zum {
namespace {

using enum TopicAttr;

// A place that points at a link: the head of a chain in a node, or the successor in another link.
struct ChainPlace {
  TopicId owner;
  TopicAttr attribute;
  TopicId link = kNoTopic;
};

struct ChainKind {
  TopicAttr head;
  TopicAttr next;
  Message<'s'> broken;
};
constexpr ChainKind kChildren = {kFirstChild, kNextOfParent, msg::kChildChainBroken};
constexpr ChainKind kParents = {kFirstParent, kNextOfChild, msg::kParentChainBroken};

// The first place in the node's chain for which `stop(links passed, link)` holds, or else the chain's end.
template <typename Stop>
StatusCode FindPlace(GlobalState* gsv, TopicSet* set, TopicId node, const ChainKind& chain, Stop stop,
                     ChainPlace* place) {
  *place = {node, chain.head};
  for (int passed = 0; passed < static_cast<int>(kMaxLinkRows); ++passed) {
    ZUM_TRY(set->driver.GetInt(gsv, set, place->owner, place->attribute, &place->link));
    if (place->link == kNoTopic || stop(passed, place->link)) return kOk;
    *place = {place->link, chain.next};
  }
  return TopError(gsv, node, chain.broken, true);
}

StatusCode FindPlaceOf(GlobalState* gsv, TopicSet* set, TopicId node, const ChainKind& chain, TopicId link,
                       ChainPlace* place) {
  if (node == kNoTopic) return TopError(gsv, link, chain.broken, false);
  const auto is_link = [link](int, TopicId other) { return TopicRow(other) == TopicRow(link); };
  ZUM_TRY(FindPlace(gsv, set, node, chain, is_link, place));
  return place->link != kNoTopic ? kOk : TopError(gsv, node, chain.broken, true);
}

// Changes a place in each of a link's two chains, or neither.
StatusCode Repoint(GlobalState* gsv, TopicSet* set, const ChainPlace& first, TopicId first_link,
                   const ChainPlace& second, TopicId second_link) {
  ZUM_TRY(set->driver.SetInt(gsv, set, first.owner, first.attribute, first_link));
  const StatusCode status = set->driver.SetInt(gsv, set, second.owner, second.attribute, second_link);
  if (status != kOk) set->driver.SetInt(gsv, set, first.owner, first.attribute, first.link);
  return status;
}

StatusCode UnlinkParents(GlobalState* gsv, TopicSet* set, TopicId id) {
  for (;;) {
    TopicId link = kNoTopic;
    ZUM_TRY(set->driver.GetInt(gsv, set, id, kFirstParent, &link));
    if (link == kNoTopic) return kOk;
    ZUM_TRY(TdrvUnlink(gsv, set, link));
  }
}

// Unlinks the node's children up to the first that is to be removed with it. `kNoTopic` when none is left.
StatusCode NextDoomedChild(GlobalState* gsv, TopicSet* set, TopicId id, bool recursive, TopicId* child) {
  for (bool doomed = false; !doomed;) {
    TopicId link = kNoTopic;
    *child = kNoTopic;
    ZUM_TRY(set->driver.GetInt(gsv, set, id, kFirstChild, &link));
    if (link == kNoTopic) break;
    ZUM_TRY(set->driver.GetInt(gsv, set, link, kChild, child));
    if (recursive && *child != kNoTopic && !TopIsProtected(gsv, *child, false)) {
      ZUM_TRY(TopGoesWithParent(gsv, *child, &doomed));
    }
    ZUM_TRY(TdrvUnlink(gsv, set, link));
  }
  return kOk;
}

StatusCode FreeNode(GlobalState* gsv, TopicSet* set, TopicId id) {
  ZUM_TRY(set->driver.SetData(gsv, set, id, kName, nullptr, 0));
  ZUM_TRY(set->driver.SetData(gsv, set, id, kText, nullptr, 0));
  return set->driver.DeleteTopic(gsv, set, id);
}

}  // namespace

StatusCode TdrvLookupResult(const TopicSet* set, TopicLookup mode, std::int32_t found, std::uint32_t* result) {
  if (found < 0) return kTopicNotFound;
  *result = static_cast<std::uint32_t>(found);
  if (mode == TopicLookup::kIdOfName || mode == TopicLookup::kIdAtPosition) {
    *result = set->topic_base | TopicRow(*result);
  }
  return kOk;
}

std::uint32_t TdrvValueOut(const TopicSet* set, TopicAttr attribute, std::uint32_t stored) {
  const std::uint32_t value = TdrvValueIn(attribute, stored);
  const AttrTraits traits = TopAttrTraits(attribute);
  if (value != 0 && traits.has(AttrTrait::kLinkId)) return value | set->link_base;
  if (value != 0 && traits.has(AttrTrait::kTopicId)) return value | set->topic_base;
  return value;
}

std::uint32_t TdrvValueIn(TopicAttr attribute, std::uint32_t value) {
  switch (attribute) {
    case kOp:
    case kOpArg:
      return value;
    case kIid:
    case kStamp:
    case kStamp2:
    case kFlags:
      return static_cast<std::uint16_t>(value);
    case kWeight:
    case kWeight2:
      return static_cast<std::uint8_t>(value);
    default:
      return TopicRow(value);
  }
}

StatusCode TdrvCheckRowFree(GlobalState* gsv, TopicSet* set, TopicId id, std::uint32_t rows) {
  const bool is_link = IsTopicLink(id);
  if (TopicRow(id) < rows) {
    std::uint32_t value = 0;
    ZUM_TRY(set->driver.GetInt(gsv, set, id, is_link ? kParent : kFlags, &value));
    if (is_link ? value == kNoTopic : (value & ToNumber(NodeFlag::kFree)) != 0) return kOk;
  }
  return TopError(gsv, id, msg::kTopicReadFailed, false, TopAttrName(gsv, is_link ? kNextOfChild : kFirstParent));
}

StatusCode TdrvCreateTopic(GlobalState* gsv, TopicSet* set, TopicId* id, const char* name, TopicOp op) {
  ZUM_TRY(set->driver.NewTopic(gsv, set, id));
  ScopeGuard undo([&] { set->driver.DeleteTopic(gsv, set, std::exchange(*id, kNoTopic)); });
  ZUM_TRY(set->driver.SetInt(gsv, set, *id, kOp, op.bits()));
  if (name != nullptr && *name != '\0') ZUM_TRY(set->driver.SetData(gsv, set, *id, kName, name, std::strlen(name) + 1));
  undo.dismiss();
  return kOk;
}

StatusCode TdrvRemoveTopic(GlobalState* gsv, TopicSet* set, TopicId id, bool recursive) {
  if (TopIsProtected(gsv, set->topic_base | TopicRow(id), true)) return msg::kTopicProtected;
  ZUM_TRY(UnlinkParents(gsv, set, id));

  std::vector<TopicId> path = {id};
  while (!path.empty()) {
    TopicId child = kNoTopic;
    ZUM_TRY(NextDoomedChild(gsv, set, path.back(), recursive, &child));
    if (child != kNoTopic) {
      path.push_back(child);
    } else {
      ZUM_TRY(FreeNode(gsv, set, path.back()));
      path.pop_back();
    }
  }
  return kOk;
}

StatusCode TdrvInsertLink(GlobalState* gsv, TopicSet* set, TopicId* link, TopicId parent, TopicId child, int position,
                          TopicOp /*parent_op*/, TopicOp /*child_op*/) {
  *link = kNoTopic;
  ChainPlace among_children{};
  ChainPlace among_parents{child, kFirstParent};
  const auto at_position = [position](int passed, TopicId) { return passed == position; };
  ZUM_TRY(FindPlace(gsv, set, parent, kChildren, at_position, &among_children));
  ZUM_TRY(set->driver.GetInt(gsv, set, child, kFirstParent, &among_parents.link));

  ZUM_TRY(set->driver.NewLink(gsv, set, link));
  ScopeGuard undo([&] { set->driver.DeleteLink(gsv, set, std::exchange(*link, kNoTopic)); });
  for (const auto& [attribute, value] : {std::pair{kChild, child},
                                         {kParent, parent},
                                         {kNextOfParent, among_children.link},
                                         {kNextOfChild, among_parents.link}}) {
    ZUM_TRY(set->driver.SetInt(gsv, set, *link, attribute, value));
  }
  ZUM_TRY(Repoint(gsv, set, among_children, *link, among_parents, *link));
  undo.dismiss();
  return kOk;
}

StatusCode TdrvUnlink(GlobalState* gsv, TopicSet* set, TopicId link) {
  if (TopIsProtected(gsv, set->link_base | TopicRow(link), true)) return msg::kTopicProtected;

  TopicId parent = kNoTopic;
  TopicId child = kNoTopic;
  TopicId next_of_parent = kNoTopic;
  TopicId next_of_child = kNoTopic;
  for (const auto& [attribute, value] : {std::pair{kParent, &parent},
                                         {kChild, &child},
                                         {kNextOfParent, &next_of_parent},
                                         {kNextOfChild, &next_of_child}}) {
    ZUM_TRY(set->driver.GetInt(gsv, set, link, attribute, value));
  }

  ChainPlace among_children{};
  ChainPlace among_parents{};
  ZUM_TRY(FindPlaceOf(gsv, set, parent, kChildren, link, &among_children));
  ZUM_TRY(FindPlaceOf(gsv, set, child, kParents, link, &among_parents));
  ZUM_TRY(Repoint(gsv, set, among_children, next_of_parent, among_parents, next_of_child));
  return set->driver.DeleteLink(gsv, set, link);
}

StatusCode TdrvTextIsEmpty(GlobalState* gsv, TopicSet* set, TopicId id, TopicAttr attribute, bool* empty) {
  const char* text = nullptr;
  std::size_t length = 0;
  ZUM_TRY(set->driver.GetData(gsv, set, id, attribute, &text, &length));
  *empty = text == nullptr;
  return *empty ? kOk : set->driver.FreeData(gsv, set, id, attribute, text);
}

StatusCode TdrvBadInfoItem(GlobalState* gsv, TopicSetInfo item) {
  return MSG_internal(gsv, kInternalError, "KZC info usage (%d)", ToNumber(item));
}

}  // namespace zum

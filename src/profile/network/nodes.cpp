/*
 * Builds a profile's node graph from topic trees and takes it apart again. A link can sit in two
 * lists, among its parent's children and among its child's parents, and a child is freed when its
 * parents list becomes empty. Compiling looks up leaves before adding them, while operators go
 * through NtabOpNode or NtabInNode, which take over their links and return an equal existing node
 * where there is one. NtabRelease undoes this from the top down. NtabCreate must come first, since
 * links, operators and queries are drawn from its pools.
 */
#include <algorithm>
#include <string>
#include <utility>

#include "core/base/characters.h"
#include "core/base/global_state.h"
#include "core/runtime/heap.h"
#include "core/runtime/message.h"
#include "core/values/operator_names.h"
#include "profile/network/profile.h"
#include "topic/model/attributes.h"
#include "topic/model/editing.h"
#include "topic/model/field_nodes.h"
#include "topic/model/weights.h"
#include "topic/programs/leaf_programs.h"
#include "topic/text/leaf_text.h"

namespace zum {
namespace {

/// Proximity programs index their nodes with 16 bits.
constexpr std::size_t kMostProximityNodes = 32766;

// Steps to the next sibling before the action runs, because the action may return the link to the
// pool. A null list does nothing.
template <typename Action>
void ForEachLink(NtabLink* first, Action action) {
  for (NtabLink* link = first; link != nullptr;)
    action(std::exchange(link, link->next_sibling));
}

StatusCode Refuse(Profile* profile, TopicOp op) {
  ReportFormatted(profile->gsv, MessageLevel::kError, "A profile cannot evaluate this use of %s",
                  TpopToStr(profile->gsv, op));
  return kFailed;
}

// An operator that is not listed, such as Phrase or Near, needs all its children, and so does a
// new one unless it is added here.
bool NeedsAllChildren(Operator code) {
  switch (code) {
    case Operator::kAccrue:
    case Operator::kOr:
    case Operator::kAny:
    case Operator::kSum:
    case Operator::kProduct:
    case Operator::kComplement:
    case Operator::kYesNo:
      return false;
    default:
      return true;
  }
}

/// Whether the link leads to something found at positions: a word, a zone or a proximity operator, or an Or of them.
bool HasPositions(const NtabLink& link) {
  // The link must have a child; NtabOpNode and NtabInNode test for that before they call.
  const PrfNode& node = *link.child;
  if (link.flags.has(LinkFlag::kNot) || node.kind == NodeKind::kField) return false;
  if (node.kind != NodeKind::kAccrue) return true;
  if (node.op().code != Operator::kOr) return false;
  for (const NtabLink* child = node.children; child != nullptr; child = child->next_sibling) {
    if (!HasPositions(*child)) return false;
  }
  return true;
}

/// The nodes of the proximity program that `node` needs, counting each use, up to just past the limit.
std::size_t ProgramSize(const PrfNode& node, std::size_t limit) {
  // With limit 3 and three words below, the size goes 1, 2, 3, and the last word, called with
  // limit 0, makes it 4 and ends the loop. The result is never more than limit + 1, so heavily
  // shared subtrees cannot make the walk explode. The subtraction cannot wrap, because the loop
  // tests size <= limit first.
  std::size_t size = 1;
  for (const NtabLink* link = node.children; link != nullptr && size <= limit; link = link->next_sibling)
    size += ProgramSize(*link->child, limit - size);
  return size;
}

// A leaf counts as one word, Any as its longest child and other operators as the sum of theirs. An
// Any over a single word and a two-word phrase gives max(1, 2) = 2.
std::int32_t NtabWordCount(const PrfNode& node) {
  if (node.children == nullptr) return 1;
  std::int32_t count = 0;
  for (const NtabLink* link = node.children; link != nullptr; link = link->next_sibling) {
    const std::int32_t words = NtabWordCount(*link->child);
    count = node.op().code == Operator::kAny ? std::max(count, words) : count + words;
  }
  return count;
}

// Comparing child pointers is enough, because equal subtrees are shared as they are built. Order
// counts: the same links in another sequence do not match.
bool NtabSameChildren(const NtabLink* a, const NtabLink* b) {
  for (; a != nullptr && b != nullptr; a = a->next_sibling, b = b->next_sibling) {
    if (a->child != b->child || a->weight != b->weight || a->threshold != b->threshold || a->flags != b->flags) {
      return false;
    }
  }
  return a == nullptr && b == nullptr;
}

/// An equal node is a parent of each child, so the parents of the least shared child are enough to look at.
PrfNode* NtabFindShared(NtabLink* links, TopicOp op, std::int32_t parameter) {
  // `links` must not be empty, and each link in it must already have its child.
  const PrfNode* rarest = links->child;
  ForEachLink(links, [&](NtabLink* link) {
    if (link->child->parent_count <= rarest->parent_count) rarest = link->child;
  });
  for (const NtabLink* up = rarest->parents; up != nullptr; up = up->next_parent) {
    PrfNode* parent = up->parent;
    // Links that are not adopted yet, such as those in `links` itself, have no parent. A query can
    // be a parent too but is no PrfOpNode, so the kind must be tested before the cast.
    if (parent == nullptr || (parent->kind != NodeKind::kAccrue && parent->kind != NodeKind::kProximity)) continue;
    const auto* candidate = reinterpret_cast<const PrfOpNode*>(parent);
    if (parent->op() == op && candidate->parameter == parameter && NtabSameChildren(parent->children, links)) {
      return parent;
    }
  }
  return nullptr;
}

// On success the node owns the links. On failure they are untouched, and the caller still has to
// release them.
PrfOpNode* NewOperator(Profile* profile, NodeKind kind, TopicOp op, std::int32_t parameter, NtabLink* links) {
  auto* node = PoolGet<PrfOpNode>(profile->gsv, profile->nodes->operators);
  if (node == nullptr) {
    PrfReportNoMemory(profile->gsv, "NtabOpNode");
    return nullptr;
  }
  node->node.kind = kind;
  node->node.set_op(op);
  node->parameter = parameter;
  node->all = NeedsAllChildren(op.code) ? 1 : 0;
  NtabAdopt(&node->node, links);
  ForEachLink(links, [&](NtabLink* link) {
    // Negated children are left out, so two plain links and one with Not give a count of 2.
    if (!link->flags.has(LinkFlag::kNot)) ++node->child_count;
  });
  return node;
}

StatusCode NtabCompile(Profile* profile, NtabLink* link, TopicId topic);

/// Sets the link's child, unless it has one.
StatusCode Attach(Profile* profile, NtabLink* link, PrfNode* child, TopicOp op) {
  if (child == nullptr) return Refuse(profile, op);
  if (!link->attach.has(LinkAttach::kToChild)) NtabAttach(link, child);
  return kOk;
}

// The topic may expand into another topic or into hyphen spellings, and these are compiled into
// the same link. Only kNotExpanded from both leads on to a leaf.
StatusCode NtabCompileWord(Profile* profile, NtabLink* link, TopicId topic) {
  GlobalState* gsv = profile->gsv;
  WordLeaf word;
  const StatusCode expanded =
      ExpandOrReadWord(gsv, topic, &word, [&](TopicId expansion) { return NtabCompile(profile, link, expansion); });
  if (expanded != kNotExpanded) return expanded;

  const StatusCode spelled =
      CompileHyphenSpellings(gsv, word, [&](TopicId spellings) { return NtabCompile(profile, link, spellings); });
  if (spelled != kNotExpanded) return spelled;
  // NtabCompile has already put Many and Not on the link. Without them in the operator, a word and
  // its negation find the same leaf.
  const TopicOp op(word.op.code, word.op.modifiers.without(Modifier::kMany).without(Modifier::kNot));
  if (!op.has(Modifier::kCase)) {
    for (char& c : word.text)
      c = ToUpper(gsv, c);
  }
  LtabLeaf* leaf = LtabLeafFind(profile, word.text.c_str(), op);
  if (leaf == nullptr) leaf = LtabLeafAdd(profile, word.text.c_str(), op);
  return Attach(profile, link, leaf != nullptr ? &leaf->node : nullptr, op);
}

StatusCode NtabCompileField(Profile* profile, NtabLink* link, TopicId topic, TopicOp op) {
  FieldTest test;
  ZUM_TRY(TopFieldGet(profile->gsv, topic, &test));
  FtabCrit* criterion = FtabFldFind(profile, test.name.c_str(), op, test.value.c_str());
  if (criterion == nullptr) criterion = FtabFldInsert(profile, test.name.c_str(), op, test.value.c_str());
  return Attach(profile, link, criterion != nullptr ? &criterion->node : nullptr, op);
}

NtabLink* NewLink(Profile* profile, const LinkWeight& weight) {
  auto* link = PoolGet<NtabLink>(profile->gsv, profile->nodes->links);
  if (link == nullptr) {
    PrfReportNoMemory(profile->gsv, "NtabCompile");
    return nullptr;
  }
  // A weight above kFullWeight is marked as not given, and a default takes its place when the node
  // above is built.
  link->weight = weight.weight <= kFullWeight ? weight.weight : kWeightNotGiven;
  if (weight.negate) link->flags.set(LinkFlag::kNot);
  return link;
}

// `expression` belongs to this function until NtabInNode takes it over, so it is released here
// only when its own compile fails.
StatusCode NtabCompileIn(Profile* profile, NtabLink* link, TopicId topic, TopicOp op) {
  GlobalState* gsv = profile->gsv;
  const TopicId first = TopAttr(gsv, topic, TopicAttr::kFirstChild);
  ZoneNames zones;
  ZUM_TRY(TopInGet(gsv, topic, &zones));
  if (first == kNoTopic || zones.empty()) return Refuse(profile, op);
  NtabLink* expression = NewLink(profile, {});
  if (expression == nullptr) return kFailed;
  if (NtabCompile(profile, expression, TopAttr(gsv, first, TopicAttr::kChild)) != kOk) {
    NtabRelease(profile, expression);
    return kFailed;
  }
  // Must be read before NtabInNode, which may release the expression. Many then applies to the
  // link that leads to the In.
  if (expression->flags.has(LinkFlag::kMany)) link->flags.set(LinkFlag::kMany);
  PrfNode* node = NtabInNode(profile, zones.front().c_str(), expression);
  return node != nullptr ? Attach(profile, link, node, op) : kFailed;
}

StatusCode NtabCompileOp(Profile* profile, NtabLink* link, TopicId topic, TopicOp op) {
  GlobalState* gsv = profile->gsv;
  NtabLink* first = nullptr;
  NtabLink** last = &first;
  for (TopicId child = TopAttr(gsv, topic, TopicAttr::kFirstChild); child != kNoTopic;
       child = TopAttr(gsv, child, TopicAttr::kNextOfParent)) {
    LinkWeight weight;
    NtabLink* compiled = TopGetWeight(gsv, child, &weight) == kOk ? NewLink(profile, weight) : nullptr;
    // The link joins the list before it is compiled, so that a failure releases it together with
    // the ones before it.
    if (compiled != nullptr) *last = compiled;
    if (compiled == nullptr || NtabCompile(profile, compiled, TopAttr(gsv, child, TopicAttr::kChild)) != kOk) {
      NtabReleaseList(profile, first);
      return kFailed;
    }
    last = &compiled->next_sibling;
  }
  if (first == nullptr) return Refuse(profile, op);
  PrfNode* node = NtabOpNode(profile, op, TopArgOf(gsv, topic), first);
  // NtabOpNode has already reported a null result and released the links, so a call to Attach
  // would only add a second message.
  return node != nullptr ? Attach(profile, link, node, op) : kFailed;
}

StatusCode NtabCompile(Profile* profile, NtabLink* link, TopicId topic) {
  TopicOp op;
  ZUM_TRY(TopGetOp(profile->gsv, topic, &op));
  if (op.has(Modifier::kMany)) link->flags.set(LinkFlag::kMany);
  if (op.has(Modifier::kNot)) link->flags.set(LinkFlag::kNot);
  op.modifiers = op.modifiers.without(Modifier::kMany).without(Modifier::kNot);
  // In is picked out before the classes, because it needs a zone name besides its expression.
  if (op.code == Operator::kIn) return NtabCompileIn(profile, link, topic, op);
  switch (TpopClass(op)) {
    case OperatorClass::kWord:
      return NtabCompileWord(profile, link, topic);
    case OperatorClass::kField:
      return NtabCompileField(profile, link, topic, op);
    case OperatorClass::kCombining:
    case OperatorClass::kProximity:
      return NtabCompileOp(profile, link, topic, op);
    default:
      return Refuse(profile, op);
  }
}

}  // namespace

StatusCode NtabCreate(Profile* profile) {
  GlobalState* gsv = profile->gsv;
  Ntab* table = HeapNew<Ntab>(gsv, gsv->root_heap, HeapColor::kSession);
  // Stored before the pools are made, so that NtabDestroy can find a table that was only partly
  // built.
  profile->nodes = table;
  if (table != nullptr && PrfPoolNew(gsv, &table->links, sizeof(NtabLink)) == kOk &&
      PrfPoolNew(gsv, &table->operators, sizeof(PrfOpNode)) == kOk &&
      PrfPoolNew(gsv, &table->queries, sizeof(PrfQuery)) == kOk &&
      (table->heap = HEAP_create(gsv, 0, 0, "PrfNtab")) != nullptr) {
    return kOk;
  }
  NtabDestroy(profile);
  return PrfReportNoMemory(gsv, "NtabCreate");
}

// Frees whole pools without walking the graph, so pointers to the profile's queries, operators and
// links are dead afterwards. The table is detached first, which makes a second call do nothing.
void NtabDestroy(Profile* profile) {
  GlobalState* gsv = profile->gsv;
  Ntab* table = std::exchange(profile->nodes, nullptr);
  if (table == nullptr) return;
  PrfPoolFree(gsv, table->links);
  PrfPoolFree(gsv, table->operators);
  PrfPoolFree(gsv, table->queries);
  if (table->heap != nullptr) HEAP_destroy(gsv, table->heap);
  HEAP_free(gsv, gsv->root_heap, table);
}

// Unlike NewLink, attaches the child at once and stores the weight unchanged. On failure the node
// gains no parent, and the caller must deal with it if nothing else uses it.
NtabLink* NtabLinkNew(Profile* profile, PrfNode* node, bool negate, std::uint8_t weight) {
  auto* link = PoolGet<NtabLink>(profile->gsv, profile->nodes->links);
  if (link == nullptr) {
    PrfReportNoMemory(profile->gsv, "NtabLinkNew");
    return nullptr;
  }
  link->weight = weight;
  if (negate) link->flags.set(LinkFlag::kNot);
  NtabAttach(link, node);
  return link;
}

// Takes over `links` in every case: a new node adopts them, and they are released when an equal
// node is found or the call fails. A new node has no parent until the caller attaches it to a
// link.
PrfNode* NtabOpNode(Profile* profile, TopicOp op, std::int32_t parameter, NtabLink* links) {
  const bool combines = TpopIsCombining(op);
  const bool known = op.code != Operator::kIn && op.code != Operator::kAverage && (combines || TpopIsProximity(op));
  bool fits = known && links != nullptr;
  ForEachLink(links,
              [&](NtabLink* link) { fits = fits && link->child != nullptr && (combines || HasPositions(*link)); });
  if (!fits) {
    NtabReleaseList(profile, links);
    Refuse(profile, op);
    return nullptr;
  }

  // A phrase's parameter is its length in words, whatever the caller passed: two words and a
  // nested phrase of two words give 4.
  if (op.code == Operator::kPhrase) {
    parameter = 0;
    ForEachLink(links, [&](NtabLink* link) { parameter += NtabWordCount(*link->child); });
  }
  // Near turns 0 into -1, and operators other than Near and Phrase get 0. Sharing compares the
  // parameter, so an argument that an operator does not use must not keep equal nodes apart.
  if (op.code == Operator::kNear && parameter == 0) parameter = -1;
  if (op.code != Operator::kNear && op.code != Operator::kPhrase) parameter = 0;
  // Defaults must be filled in before the search, which compares weights. An Accrue without
  // weights can then share with one that gives kAccrueWeight to each child.
  ForEachLink(links, [&](NtabLink* link) {
    if (link->weight == kWeightNotGiven || link->weight == kNoWeight) {
      link->weight = op.code == Operator::kAccrue ? kAccrueWeight : kFullWeight;
    }
  });

  if (PrfNode* shared = NtabFindShared(links, op, parameter)) {
    // The children survive this, because the shared node has links of its own to them.
    NtabReleaseList(profile, links);
    return shared;
  }
  PrfOpNode* node = NewOperator(profile, combines ? NodeKind::kAccrue : NodeKind::kProximity, op, parameter, links);
  if (node == nullptr) {
    NtabReleaseList(profile, links);
    return nullptr;
  }
  // Measured after adoption, since ProgramSize walks the node's children. A combining operator is
  // not measured by itself but counts towards a proximity operator above it.
  if (!combines && ProgramSize(node->node, kMostProximityNodes) > kMostProximityNodes) {
    NtabNodeFree(profile, &node->node);
    Refuse(profile, op);
    return nullptr;
  }
  return &node->node;
}

// Takes over `expression` in every case, as NtabOpNode does with its links. The node's children
// are the zone first and the expression second.
PrfNode* NtabInNode(Profile* profile, const char* zone, NtabLink* expression) {
  const TopicOp op(Operator::kIn);
  if (expression->child == nullptr || !HasPositions(*expression)) {
    NtabRelease(profile, expression);
    Refuse(profile, op);
    return nullptr;
  }
  LtabLeaf* leaf = LtabZoneFind(profile, zone);
  if (leaf == nullptr) leaf = LtabZoneNew(profile, zone);
  NtabLink* zone_link = leaf != nullptr ? NtabLinkNew(profile, &leaf->node, false, kFullWeight) : nullptr;
  if (zone_link == nullptr) {
    // A zone leaf that was just made has no parent, and nothing else would free it. A leaf that
    // other nodes use stays.
    if (leaf != nullptr && leaf->node.parents == nullptr) LtabZoneFree(profile, leaf);
    NtabRelease(profile, expression);
    return nullptr;
  }
  zone_link->next_sibling = expression;
  if (expression->weight == kWeightNotGiven || expression->weight == kNoWeight) expression->weight = kFullWeight;
  if (PrfNode* shared = NtabFindShared(zone_link, op, 0)) {
    NtabReleaseList(profile, zone_link);
    return shared;
  }
  PrfOpNode* node = NewOperator(profile, NodeKind::kProximity, op, 0, zone_link);
  if (node == nullptr) {
    NtabReleaseList(profile, zone_link);
    return nullptr;
  }
  // NewOperator has set `all` to 1 and counted 2 children, the zone and the expression. Both
  // values are replaced, so In counts as having one child and not as needing all.
  node->all = 0;
  node->child_count = 1;
  if (ProgramSize(node->node, kMostProximityNodes) > kMostProximityNodes) {
    NtabNodeFree(profile, &node->node);
    Refuse(profile, op);
    return nullptr;
  }
  return &node->node;
}

void NtabAttach(NtabLink* link, PrfNode* child) {
  link->child = child;
  link->next_parent = std::exchange(child->parents, link);
  link->attach.set(LinkAttach::kToChild);
  // The count stops at kMostParents instead of wrapping round to zero.
  if (child->parent_count != kMostParents) ++child->parent_count;
}

void NtabAdopt(PrfNode* parent, NtabLink* first) {
  parent->children = first;
  ForEachLink(first, [&](NtabLink* link) {
    link->parent = parent;
    link->attach.set(LinkAttach::kUnderParent);
  });
}

// Takes the link out of the lists it is in and frees a child left without parents, which may
// continue down the graph. The attach flags tell which lists those are, so a link can be released
// at any stage of building, even before it has a child.
void NtabRelease(Profile* profile, NtabLink* link) {
  if (link->attach.has(LinkAttach::kUnderParent)) {
    NtabLink** place = &link->parent->children;
    while (*place != nullptr && *place != link)
      place = &(*place)->next_sibling;
    if (*place != nullptr) *place = link->next_sibling;
  }
  PrfNode* child = link->child;
  if (link->attach.has(LinkAttach::kToChild)) {
    NtabLink** place = &child->parents;
    while (*place != nullptr && *place != link)
      place = &(*place)->next_parent;
    if (*place != nullptr) *place = link->next_parent;
    // A count that has reached kMostParents stays there, because the true number is no longer
    // known. It only guides NtabFindShared; the parents list itself decides whether a child is
    // freed.
    if (child->parent_count > 0 && child->parent_count < kMostParents) --child->parent_count;
  }
  // The link must not be read after this, which is why the child was copied out earlier.
  PrfPoolPut(profile->gsv, profile->nodes->links, link);
  if (child != nullptr && child->parents == nullptr) NtabNodeFree(profile, child);
}

void NtabReleaseList(Profile* profile, NtabLink* first) {
  ForEachLink(first, [&](NtabLink* link) { NtabRelease(profile, link); });
}

// The children go first, while the node still exists, because releasing them rewrites its list of
// children. The casts rely on `node` being the first member of each larger type. A query is not
// returned to its pool here; PrfQryFree does that.
void NtabNodeFree(Profile* profile, PrfNode* node) {
  NtabReleaseList(profile, node->children);
  switch (node->kind) {
    case NodeKind::kAccrue:
    case NodeKind::kProximity:
      XpxeFree(profile, reinterpret_cast<PrfOpNode*>(node));
      PrfPoolPut(profile->gsv, profile->nodes->operators, node);
      return;
    case NodeKind::kWord:
      LtabLeafFree(profile, reinterpret_cast<LtabLeaf*>(node));
      return;
    case NodeKind::kField:
      FtabFldFree(profile, reinterpret_cast<FtabCrit*>(node));
      return;
    case NodeKind::kZone:
      LtabZoneFree(profile, reinterpret_cast<LtabLeaf*>(node));
      return;
    default:
      return;
  }
}

// Takes over `link` and releases it if no query can be made. The threshold is kept on the link and
// not on the query.
PrfQuery* NtabQueryNew(Profile* profile, NtabLink* link, std::int8_t threshold) {
  auto* query = PoolGet<PrfQuery>(profile->gsv, profile->nodes->queries);
  if (query == nullptr) {
    PrfReportNoMemory(profile->gsv, "PrfQryNew");
    NtabRelease(profile, link);
    return nullptr;
  }
  query->node.kind = NodeKind::kQuery;
  link->weight = kFullWeight;
  link->threshold = threshold;
  NtabAdopt(&query->node, link);
  return query;
}

StatusCode PrfQryCompile(Profile* profile, PrfQuery** out, TopicId tree, std::int8_t threshold) {
  *out = nullptr;
  NtabLink* link = NewLink(profile, {});
  if (link == nullptr) return kFailed;
  // The query adopts the link while it still has no child, so that PrfQryFree alone cleans up a
  // compile that fails at any depth.
  PrfQuery* query = NtabQueryNew(profile, link, threshold);
  if (query == nullptr) return kFailed;
  if (NtabCompile(profile, link, tree) != kOk) {
    static_cast<void>(PrfQryFree(profile, query));
    return kFailed;
  }
  *out = query;
  return kOk;
}

StatusCode PrfQryFree(Profile* profile, PrfQuery* query) {
  // A null pointer or a node of another kind is turned down before anything is changed.
  if (query == nullptr || query->node.kind != NodeKind::kQuery) return kFailed;
  // A query that the current document has reached leaves the hit list first.
  for (PrfQuery** place = &profile->hits; *place != nullptr; place = &(*place)->next_hit) {
    if (*place == query) {
      *place = query->next_hit;
      break;
    }
  }
  // Nodes that other queries also use remain, since their parents lists do not become empty.
  NtabReleaseList(profile, query->node.children);
  PrfPoolPut(profile->gsv, profile->nodes->queries, query);
  return kOk;
}

}  // namespace zum

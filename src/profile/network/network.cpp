/*
 * Compiles query terms into one graph of nodes that queries share, and takes queries out again.
 * Words, zones and field tests are looked up in the network's tables and made only if absent, and
 * an operator over equal links reuses the node already above them. Links own the nodes below them
 * through shared_ptr, while tables and parent lists hold plain pointers, so a node must remove
 * itself from both when its last owner goes. A compile that fails halfway therefore only has to
 * return: its unfinished nodes unhook themselves.
 */
#include "profile/network/network.h"

#include <algorithm>
#include <limits>

#include "core/base/characters.h"
#include "core/hashing/string_hash.h"
#include "core/language/language.h"
#include "core/runtime/message.h"
#include "core/strings/strings.h"
#include "core/values/operator_names.h"
#include "messages/collections.h"
#include "storage/database/fields.h"
#include "storage/dates/date_parser.h"

namespace zum {
namespace {

using NodePtr = std::shared_ptr<PrfNode>;

constexpr std::uint8_t kAccrueWeight = 50;
// The int16_t maximum is 32767, so a proximity node may have a size of at most 32766.
constexpr std::size_t kMaxProximityNodes = std::numeric_limits<std::int16_t>::max() - 1;

StatusCode Refuse(Network* network, TopicOp op) {
  ReportFormatted(network->gsv, MessageLevel::kError, "A profile cannot evaluate this use of %s",
                  TpopToStr(network->gsv, op));
  return kFailed;
}

// Returns the leaf already filed under this key or files a new one. The key is compared as it
// stands, so it must already be in the form that LeafKey gives.
StatusCode FileLeaf(Network* network, PrfHtab<PrfNode>* table, NodeKind kind, TopicOp op, const std::string& key,
                    NodePtr* out) {
  if (PrfNode* found = LtabLeafFind(*table, key)) {
    *out = found->shared_from_this();
    return kOk;
  }
  *out = std::make_shared<PrfNode>(network, kind, op);
  (*out)->key = key;
  // The leaf learns its table only after the insert has succeeded. Otherwise the destructor of a
  // leaf that could not be filed would try to remove it from a table it is not in.
  if (table->insert(out->get(), UTL_hash(key)) != kOk)
    return ReportFailure(network->gsv, msg::kProfileOutOfMemory, "LtabLeafNew");
  (*out)->table = table;
  return kOk;
}

NodePtr WildcardLeaf(Network* network, TopicOp op, const std::string& key) {
  const LetterCase letter_case = op.has(Modifier::kCase) ? LetterCase::kExact : LetterCase::kFold;
  if (WildPattern* found = network->wildcards.find(key, letter_case))
    return static_cast<PrfNode*>(found)->shared_from_this();
  NodePtr leaf = std::make_shared<PrfNode>(network, NodeKind::kWord, op);
  leaf->key = key;
  leaf->text = leaf->key;
  leaf->letter_case = letter_case;
  network->wildcards.add(leaf.get());
  return leaf;
}

StatusCode NtabCompileWord(Network* network, TopicOp op, const std::string& word, NodePtr* out) {
  if (word.empty()) return Refuse(network, op);
  const std::string key = LeafKey(network->gsv, op, word.c_str());
  switch (op.code) {
    case Operator::kWord:
      // Exact and folded spellings live in separate tables: `Cat` is filed as `Cat` in cases with
      // the Case modifier, and as `CAT` in words without it.
      return FileLeaf(network, op.has(Modifier::kCase) ? &network->cases : &network->words, NodeKind::kWord, op, key,
                      out);
    case Operator::kStem:
      return FileLeaf(network, &network->stems, NodeKind::kWord, op, key, out);
    case Operator::kSoundex:
      return FileLeaf(network, &network->sounds, NodeKind::kWord, op, key, out);
    case Operator::kWildcard:
      *out = WildcardLeaf(network, op, key);
      return kOk;
    default:
      return Refuse(network, op);
  }
}

// Criteria of a field are shared when operator and text are equal. The new node is dropped if an
// equal one turns up, and since the attribute then still has a criterion, the destructor leaves
// the attribute in place.
NodePtr NtabCompileField(Network* network, TopicOp op, const QueryTerm& term) {
  GlobalState* gsv = network->gsv;
  NodePtr node = std::make_shared<PrfNode>(network, NodeKind::kField, op);
  node->key = term.text;
  node->attribute = network->attributes.try_emplace(LeafKey(gsv, Operator::kWord, term.name.c_str())).first;
  node->has_attribute = true;
  FieldAttribute& attribute = node->attribute->second;
  for (PrfNode* other : attribute.criteria) {
    if (other->op == op && other->key == term.text) return other->shared_from_this();
  }
  if (const FieldId field = QDBN_find_field(gsv, network->documents, term.name.c_str()); field >= 0) {
    attribute.type = QDBF_type(gsv, network->documents, field).value_type;
  }
  // Converts the node's own copy of the text, because a text operand borrows the string and must
  // not outlive it.
  FtabConvert(gsv, attribute.type, node->key, &node->operand);
  attribute.criteria.push_back(node.get());
  return node;
}

// Enters the node among the parents of each child and keeps the iterators, so that the destructor
// can erase the entries without a search. An operator over two words gets size 1 + 1 + 1 = 3; a
// child linked twice counts twice.
void NtabAdopt(PrfNode* node, std::vector<NtabLink> links) {
  node->children = std::move(links);
  // Reserved beforehand so that storing an iterator cannot throw once its entry is in the list.
  // `places` thus matches the entries made, even if a later insert throws.
  node->places.reserve(node->children.size());
  for (const NtabLink& link : node->children) {
    node->places.push_back(link.child->parents.insert(link.child->parents.end(), {node, link.negate}));
    node->size += link.child->size;
  }
}

/// An equal node is a parent of every child, so the child with the fewest parents is the place to look.
PrfNode* NtabFindShared(TopicOp op, std::int32_t parameter, const std::vector<NtabLink>& links) {
  // `links` must not be empty, because the result is dereferenced unchecked.
  const auto rarest =
      std::ranges::min_element(links, {}, [](const NtabLink& link) { return link.child->parents.size(); });
  for (const PrfNode::Parent& parent : rarest->child->parents) {
    // Links are compared in order, by child pointer, weight, negation and Many, so the same
    // children in another order do not match.
    if (parent.node->op == op && parent.node->parameter == parameter && parent.node->children == links)
      return parent.node;
  }
  return nullptr;
}

bool NeedsAllChildren(Operator code) {
  using enum Operator;
  return code == kAnd || code == kAll || code == kParagraph || code == kSentence || code == kPhrase || code == kNear;
}

/// Whether the link leads to something that is found at positions.
bool HasPositions(const NtabLink& link) {
  const PrfNode& node = *link.child;
  if (link.negate || node.kind == NodeKind::kField) return false;
  return node.kind != NodeKind::kCombining ||
         (node.op.code == Operator::kOr && std::ranges::all_of(node.children, HasPositions));
}

StatusCode NtabCompile(Network* network, const QueryTerm& term, NtabLink* out);

StatusCode NtabCompileOp(Network* network, TopicOp op, const QueryTerm& term, NtabLink* out) {
  const bool is_in = op.code == Operator::kIn;
  const bool combines = !is_in && TpopIsCombining(op);
  const bool known = is_in ? term.children.size() == 1 : combines || TpopIsProximity(op);
  if (!known || term.children.empty() || op.code == Operator::kAverage) return Refuse(network, op);

  std::vector<NtabLink> links;
  if (is_in) {
    const std::string zone = LeafKey(network->gsv, Operator::kWord, term.name.c_str());
    // The zone goes in front, which makes links.back() the expression that is searched for in it.
    ZUM_TRY(FileLeaf(network, &network->zones, NodeKind::kZone, Operator::kNone, zone, &links.emplace_back().child));
  }
  for (const QueryTerm& child : term.children) {
    NtabLink& link = links.emplace_back();
    ZUM_TRY(NtabCompile(network, child, &link));
    // A weight up to kFullWeight is taken as given, zero included. Anything higher is replaced by
    // 50 under Accrue and by kFullWeight under other operators.
    const std::uint8_t usual = op.code == Operator::kAccrue ? kAccrueWeight : kFullWeight;
    link.weight = child.weight <= kFullWeight ? child.weight : usual;
    if (!combines && !HasPositions(link)) return Refuse(network, op);
  }
  // Many on the expression inside an In is handed up to the link that leads to the In.
  if (is_in && links.back().many) out->many = true;

  const std::int32_t parameter = op.code == Operator::kNear ? term.parameter : 0;
  if (PrfNode* shared = NtabFindShared(op, parameter, links)) {
    out->child = shared->shared_from_this();
    return kOk;
  }
  out->child = std::make_shared<PrfNode>(network, combines ? NodeKind::kCombining : NodeKind::kProximity, op);
  out->child->parameter = parameter;
  // An And over two plain children and a negated one needs 2 hits. Operators outside this group
  // keep the default of 1.
  if (NeedsAllChildren(op.code)) {
    out->child->hits_needed = static_cast<std::size_t>(std::ranges::count(links, false, &NtabLink::negate));
  }
  NtabAdopt(out->child.get(), std::move(links));
  return combines || out->child->size <= kMaxProximityNodes ? kOk : Refuse(network, op);
}

StatusCode NtabCompile(Network* network, const QueryTerm& term, NtabLink* out) {
  out->negate = term.negated();
  out->many = term.op.has(Modifier::kMany);
  // Many and Not have just been noted on the link. Taking them off the operator lets a word and
  // its negation meet in the same leaf.
  const TopicOp op(term.op.code, term.op.modifiers.without(Modifier::kMany).without(Modifier::kNot));
  if (TpopIsWord(op)) return NtabCompileWord(network, op, term.text, &out->child);
  if (!TpopIsFieldOp(op)) return NtabCompileOp(network, op, term, out);
  out->child = NtabCompileField(network, op, term);
  return kOk;
}

}  // namespace

// The members are destroyed only after this body, so the children are still alive while their
// parent entries are erased. The loop counts `places`, which is shorter than `children` if
// adoption stopped midway.
PrfNode::~PrfNode() {
  for (std::size_t i = 0; i < places.size(); ++i)
    children[i].child->parents.erase(places[i]);
  if (table != nullptr) static_cast<void>(table->remove(this));
  if (op.code == Operator::kWildcard) network->wildcards.remove(this);
  if (has_attribute) {
    attribute->second.criteria.remove(this);
    if (attribute->second.criteria.empty()) network->attributes.erase(attribute);
  }
}

NodeState& PrfNode::now() {
  // The state is cleared on first use in a new document, recognised by its pass number, so nodes
  // that a document does not touch need no reset.
  if (std::exchange(pass, network->pass) != network->pass) state = {};
  return state;
}

Network::Network(GlobalState* state, QdbHandle* document_table, PositionFormat position_format)
    : gsv(state),
      documents(document_table),
      format(position_format),
      cases(gsv, gsv->root_heap),
      words(gsv, gsv->root_heap),
      stems(gsv, gsv->root_heap),
      sounds(gsv, gsv->root_heap),
      zones(gsv, gsv->root_heap),
      wildcards(gsv),
      positions(format),
      query_pool(gsv, gsv->root_heap) {}

// Each query gets a root of its own that carries the threshold; sharing starts below it. Until the
// root is in `queries`, returning is enough to undo the work.
StatusCode PrfQryCompile(Network* network, const QueryTerm& term, std::int8_t threshold, ProfileQuery** out) {
  NtabLink link;
  ZUM_TRY(NtabCompile(network, term, &link));
  const NodePtr root = std::make_shared<PrfNode>(network, NodeKind::kQuery, Operator::kNone);
  root->threshold = threshold;
  NtabAdopt(root.get(), {link});
  root->query = network->query_pool.get();
  if (root->query == nullptr) return ReportFailure(network->gsv, msg::kProfileOutOfMemory, "PrfQryNew");
  root->query->kind = ToNumber(NodeKind::kQuery);
  network->queries.emplace(root->query, root);
  *out = root->query;
  return kOk;
}

StatusCode RemoveQuery(Network* network, ProfileQuery* query) {
  const auto found = network->queries.find(query);
  if (found == network->queries.end()) return kFailed;
  // `reached` holds plain pointers, so the root must leave it before the erase below gives up the
  // network's ownership.
  std::erase(network->reached, found->second.get());
  network->queries.erase(found);
  network->query_pool.put(query);
  return kOk;
}

// A Soundex code is filed as decimal text. Case is kept only for operators other than Stem; a stem
// is taken from the upper-case word, and that whole word is the key if STR_stem returns a negative
// number.
std::string LeafKey(GlobalState* gsv, TopicOp op, const char* word) {
  if (op.code == Operator::kSoundex) return std::to_string(gsv->language.Soundex(gsv, word));
  std::string key = word;
  if (op.has(Modifier::kCase) && op.code != Operator::kStem) return key;
  for (char& c : key)
    c = ToUpper(gsv, c);
  if (op.code != Operator::kStem) return key;
  constexpr std::size_t kStemSize = 256;
  char stem[kStemSize];
  return STR_stem(gsv, stem, key.c_str(), kStemSize) >= 0 ? stem : key;
}

PrfNode* LtabLeafFind(const PrfHtab<PrfNode>& table, const std::string& key) {
  // Different keys may have equal hashes, so the key itself decides.
  return table.find(UTL_hash(key), [&](const PrfNode& leaf) { return leaf.key == key; });
}

StatusCode FtabConvert(GlobalState* gsv, QdbValueType type, const std::string& text, QdbValue* out) {
  *out = QdbValue{std::string_view{text}};
  if (type == QdbValueType::kFloat) return QFLOAT_parse(gsv, text.c_str(), &out->real);
  if (type == QdbValueType::kDate) {
    DATE date{};
    ZUM_TRY(DT_parse(gsv, text.c_str(), &date));
    *out = date;
  } else if (type == QdbValueType::kXdate) {
    XDATE date{};
    ZUM_TRY(DT_xparse(gsv, text.c_str(), &date));
    *out = date;
  } else if (type != QdbValueType::kText) {
    *out = STR_atoi(text);
  }
  return kOk;
}

}  // namespace zum

// Expanding a word of the word list into its group, and a word or a query of the knowledge bases into the tree of what
// it stands for, followed into the topics that it names.
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "collection/assists/assist_record.h"
#include "collection/assists/assist_work.h"
#include "collection/assists/kb_graph.h"
#include "collection/handles/records.h"
#include "collection/handles/session.h"
#include "collection/knowledge/expansion.h"
#include "collection/parsers/parser.h"
#include "core/base/scope_guard.h"
#include "core/runtime/heap.h"
#include "core/runtime/message.h"
#include "core/values/operator_names.h"
#include "engine/words/expansion.h"
#include "messages/queries.h"
#include "storage/database/fields.h"
#include "topic/model/field_nodes.h"
#include "topic/model/holders.h"
#include "topic/model/topic_state.h"
#include "topic/model/weights.h"
#include "topic/model/words.h"
#include "topic/query/builder.h"
#include "topic/query/grammar.h"
#include "topic/query/nodes.h"
#include "topic/query/parse_tree.h"
#include "topic/text/topic_text.h"

namespace zum {
namespace {

constexpr std::size_t kWordBytes = 256;

ZumBoolean Negation(bool negated) { return negated ? ZUM_YES : ZUM_NO; }

// Words of the list.

StatusCode QastExpWords(GlobalState* gsv, AssistHandle* assist, AssistSource type, const char* word, KbGraph* graph) {
  // Builds two levels: a root for the word as asked and one child for each row of its group.
  // `source` is fixed before `type` can fall back below, so the graph still names the list that
  // was asked for.
  const ZumKB source = ToApp(type);
  graph->source = source;
  ZUM_TRY(KbGraphStr(gsv, graph, &graph->text, word));
  std::int32_t root = 0;
  ZUM_TRY(KbGraphNewNode(gsv, graph, &root));
  graph->root = root;
  graph->nodes[root].source = source;
  ZUM_TRY(KbGraphStr(gsv, graph, &graph->nodes[root].word, word));

  CollectionHandle* collection = nullptr;
  ZUM_TRY(QastWordList(gsv, assist, &collection));
  // Without a word list the type falls back to plain words, which skips the group lookup; `rows`
  // stays null and the word becomes its own only child.
  if (collection == nullptr) type = AssistSource::kWords;
  Operator op = Operator::kWord;
  if (type == AssistSource::kSounds) op = Operator::kSoundex;
  if (type == AssistSource::kStems) op = Operator::kStem;

  FwRowList* rows = nullptr;
  const ScopeGuard free_rows([&] { HEAP_free_huge(gsv, gsv->root_heap, rows); });
  if (type != AssistSource::kWords) {
    const AssistRecord& list = collection->assists;
    ZUM_TRY(DylWordGroup(gsv, list.word_list, list.FWWORD, word, nullptr, &rows, TopicOp(op)));
  }
  const std::string word_op = TpopToStr(gsv, Operator::kWord);
  // `root` and `child` are kept as numbers because a new node can move the array. `node` is taken
  // after the node is made and stays valid here, since writing texts and linking add no nodes.
  const auto add_child = [&](const char* text, ZumKB child_source) -> StatusCode {
    std::int32_t child = 0;
    ZUM_TRY(KbGraphNewNode(gsv, graph, &child));
    KbGraphNode& node = graph->nodes[child];
    node.depth = 1;
    node.source = child_source;
    ZUM_TRY(KbGraphStr(gsv, graph, &node.word, text));
    ZUM_TRY(KbGraphStr(gsv, graph, &node.op, word_op.c_str()));
    return KbGraphLink(gsv, graph, root, child, kFullGraphWeight, ZUM_NO);
  };

  if (rows == nullptr || rows->rows().empty()) return add_child(word, ToApp(AssistSource::kWords));
  ZUM_TRY(KbGraphStr(gsv, graph, &graph->nodes[root].op, TpopToStr(gsv, op)));
  const std::size_t count = rows->rows().size();
  // Two edges are counted per child because KbGraphLink records a link at both ends: 40 rows under
  // the root ask for 41 nodes and 80 edges. The request is capped at the graph's limits, so a
  // larger group fails later, in `add_child`.
  ZUM_TRY(KbGraphGrow(gsv, graph, static_cast<std::size_t>(graph->node_count) + count,
                      static_cast<std::size_t>(graph->edge_count) + 2 * count));
  const AssistRecord& list = collection->assists;
  for (const RecNo row : rows->rows()) {
    std::array<char, kWordBytes> text{};
    ZUM_TRY(QDBF_read(gsv, list.word_list, list.FWWORD, row, text.data(), static_cast<std::int32_t>(text.size())));
    text.back() = '\0';
    ZUM_TRY(add_child(text.data(), source));
  }
  return kOk;
}

// Knowledge bases.

/// The texts of the query language for a node of a parse.
class ParseTexts {
 public:
  ParseTexts(GlobalState* gsv, const PqParse* parse) : gsv_(gsv), parse_(parse) {}

  std::string marks(Modifiers marks) const {
    std::string text;
    if (marks.has(Modifier::kMany)) text += TpopToStr(gsv_, Operator::kMany);
    if (marks.has(Modifier::kCase)) text += TpopToStr(gsv_, Operator::kCase);
    if (marks.has(Modifier::kOrder)) text += TpopToStr(gsv_, Operator::kOrder);
    return text;
  }

  std::string QastOpText(const PqNode& node, TopicOp op) const {
    return marks(node.marks) + TpopToStr(gsv_, op, op.code == Operator::kNear ? node.op_argument : 0);
  }

  std::string QastWordText(const PqNode& node, TopicOp op, const std::string& word) const {
    // An operator with a quote character is shown by the quotes alone; one without is written by
    // name before the word.
    const char quote = TopQuoteChar(op);
    if (quote == '\0') return marks(node.marks) + TpopToStr(gsv_, op) + word;
    return marks(node.marks) + quote + word + quote;
  }

  /// A phrase of plain words that share the `quote` of their operator is written as the quoted words; any other node
  /// as its operator over the texts of its children.
  std::string QastOpNodeText(const PqNode& node, TopicOp op, std::span<PqNode* const> children, char quote,
                             const std::vector<std::string>& child_texts) const {
    if (quote != '\0') {
      // The words are cut from the query by their spans and joined with one space, however they
      // were spaced there; `child_texts` is not used.
      std::string words;
      for (const PqNode* child : children)
        words.append(words.empty() ? "" : " ").append(view(child->span));
      return marks(node.marks) + quote + words + quote;
    }
    std::string text = QastOpText(node, op) + "(";
    for (std::size_t i = 0; i < child_texts.size(); ++i)
      text.append(i == 0 ? "" : ", ").append(child_texts[i]);
    return text + ")";
  }

  static std::string QastFieldText(const std::string& field, const std::string& op, const std::string& value) {
    return field + " " + op + " `" + value + "`";
  }

  std::string view(PqSpan span) const { return std::string(parse_->view(span)); }

 private:
  GlobalState* gsv_;
  const PqParse* parse_;
};

/// What a node's parent needs of it for their link.
struct LinkFrom {
  std::uint8_t weight = kFullGraphWeight;
  bool negated = false;
};

/// One expansion of a word or a query into the graph.
class Expander {
 public:
  // The pointers are borrowed. A `depth_limit` of zero or more is the number of levels whose edges
  // are shown; the negative values are modes that `expand_found` tells apart.
  Expander(GlobalState* gsv, AssistHandle* assist, KbGraph* graph, KbExpansion* expansion, std::int32_t depth_limit)
      : gsv_(gsv), assist_(assist), graph_(graph), expansion_(expansion), limit_(depth_limit) {}

  StatusCode QastExpTopic(std::int32_t node, const char* word, KBHandle* kb, std::int32_t depth, bool* expanded);
  StatusCode QastExpQuery(std::int32_t node, const char* text, ZumQParser parser, std::int32_t depth, LinkFrom* link);

 private:
  // The reference holds only until the next KbGraphNewNode, which may move the array, so ask again
  // by number after anything that can add nodes.
  KbGraphNode& at(std::int32_t node) { return graph_->nodes[node]; }
  StatusCode set(const char** field, const std::string& text) { return KbGraphStr(gsv_, graph_, field, text.c_str()); }
  StatusCode set_once(const char** field, const std::string& text) {
    return *field != nullptr ? kOk : set(field, text);
  }

  /// Whether the edges of a node at `depth` are shown.
  bool shows(std::int32_t depth) const { return limit_ < 0 ? !hiding_ : depth < limit_; }

  StatusCode link(std::int32_t parent, std::int32_t child, std::int32_t depth, LinkFrom from) {
    // `depth` is the parent's. With a limit of 2, edges leave nodes at depths 0 and 1; a child of
    // a node at depth 2 is still made, and its text used, but it is not linked.
    if (!shows(depth)) return kOk;
    const std::uint8_t weight = from.weight > kFullGraphWeight ? kNoGraphWeight : from.weight;
    return KbGraphLink(gsv_, graph_, parent, child, weight, Negation(from.negated));
  }

  ZumKB current_source() const {
    KBHandle* kb = KbExpCurrent(*expansion_);
    return kb != nullptr ? ToApp(kb) : ToApp(AssistSource::kWords);
  }

  StatusCode expand_found(std::int32_t node, const char* word, const std::string& text, std::int32_t depth);
  StatusCode QastExpParse(const PqParse* parse, const ParserConfig& config, const PqNode& pnode, std::int32_t node,
                          std::int32_t depth);
  StatusCode operator_node(const PqParse* parse, const ParserConfig& config, const PqNode& pnode, std::int32_t node,
                           std::int32_t depth);
  StatusCode word_node(const PqParse* parse, const ParserConfig& config, const PqNode& pnode, std::int32_t node,
                       std::int32_t depth);
  StatusCode topic_node(std::int32_t node, const std::string& name, std::int32_t depth, bool reference, bool* named);
  StatusCode field_node(const ParserConfig& config, std::int32_t node, const std::string& field, TopicOp op,
                        const std::string& value);
  StatusCode QastLeafText(const PqParse* parse, const ParserConfig& config, const PqNode& pnode, std::string* out);

  GlobalState* gsv_;
  AssistHandle* assist_;
  KbGraph* graph_;
  // Changes during an expansion: `expand_found` swaps in one over a single knowledge base and puts
  // this one back.
  KbExpansion* expansion_;
  std::int32_t limit_;
  bool hiding_ = false;  ///< Within a topic that is shown without its children.
};

std::string KbName(const KBHandle* kb) {
  if (kb->alias != nullptr) return kb->alias;
  return kb->source != nullptr && kb->source->default_name != nullptr ? kb->source->default_name : "";
}

// Looks the word up as a topic and expands its query into the node. An unknown word, a topic with
// an empty text or one already in progress leaves a plain word and still returns kOk, so callers
// must read `expanded` and not just the status.
StatusCode Expander::QastExpTopic(std::int32_t node, const char* word, KBHandle* kb, std::int32_t depth,
                                  bool* expanded) {
  *expanded = false;
  const std::string name = kb != nullptr ? KbName(kb) + ':' + word : std::string(word);
  std::optional<std::string> text;
  const StatusCode found = KbExpLookup(gsv_, expansion_, name.c_str(), &text, false);
  if (found < 0) return found;
  if (found == kOk && text.has_value()) {
    // Entered: it is popped again whatever happens.
    const ScopeGuard pop([&] { KbExpPop(expansion_); });
    if (text->empty()) {
      ZUM_TRY(set_once(&at(node).word, word));
      return set_once(&at(node).text, word);
    }
    // The node is already a topic when that topic's query is itself just the name of another,
    // because a query is expanded into the node it belongs to. If `a` stands for {b}, the node
    // keeps `a` and a new child one level down holds `b`.
    if (at(node).topic != nullptr) {
      std::int32_t inner = 0;
      ZUM_TRY(KbGraphNewNode(gsv_, graph_, &inner));
      ZUM_TRY(link(node, inner, depth, {}));
      node = inner;
      ++depth;
    }
    KBHandle* origin = KbExpCurrent(*expansion_);
    const std::string qualified =
        name.find(':') != std::string::npos || origin == nullptr ? name : KbName(origin) + ':' + name;
    at(node).depth = depth;
    at(node).source = origin != nullptr ? ToApp(origin) : ToApp(AssistSource::kWords);
    // Must be set before `expand_found` runs: the check above relies on it to notice a second
    // topic that arrives at the same node.
    ZUM_TRY(set(&at(node).topic, word));
    ZUM_TRY(set(&at(node).qualified, qualified));
    ZUM_TRY(set(&at(node).word, word));
    ZUM_TRY(set(&at(node).text, *text));
    ZUM_TRY(expand_found(node, word, *text, depth));
    *expanded = true;
    return kOk;
  }
  // Not found, or already being expanded above.
  if (at(node).source == nullptr) at(node).source = ToApp(AssistSource::kWords);
  ZUM_TRY(set_once(&at(node).word, word));
  return set_once(&at(node).text, word);
}

StatusCode Expander::expand_found(std::int32_t node, const char* word, const std::string& text, std::int32_t depth) {
  LinkFrom ignored;
  // A limit of zero or more does not stop the expansion: the whole query is still parsed and its
  // texts are built, and only `link` leaves edges out.
  if (depth == 0 || limit_ >= 0 || limit_ == ZUM_EXPAND_ALL)
    return QastExpQuery(node, text.c_str(), nullptr, depth, &ignored);
  // The topic stays a leaf here, though QastExpTopic still reports it as expanded. Testing
  // `hiding_` as well makes a hidden expansion go one topic deep, without following the topics
  // inside it.
  if (limit_ == ZUM_EXPAND_NOT_INNER || hiding_) return kOk;
  if (limit_ == ZUM_EXPAND_INNER_HIDDEN) {
    // The guard can reset to false instead of to a saved value, because the test above keeps this
    // branch from being entered while already hiding.
    hiding_ = true;
    const ScopeGuard shown([&] { hiding_ = false; });
    return QastExpQuery(node, text.c_str(), nullptr, depth, &ignored);
  }
  // Looked up again in its own knowledge base alone.
  KBHandle* own = KbExpCurrent(*expansion_);
  if (own == nullptr) return QastExpQuery(node, text.c_str(), nullptr, depth, &ignored);
  KbExpansion alone;
  const ScopeGuard free_alone([&] { KbExpFree(gsv_, &alone); });
  ZUM_TRY(ObjVectorAppend(gsv_, &alone.knowledge_bases, own));
  // What encloses the topic is still being expanded, so that a topic that names one of them ends there.
  alone.in_progress.assign(expansion_->in_progress.begin(), expansion_->in_progress.end() - 1);
  // The copy above drops the last entry, which is this topic: the lookup below enters it anew and
  // would otherwise find it already in progress. Nested topics reach `alone` through the member,
  // so the swap lasts for the whole expansion.
  KbExpansion* outer = std::exchange(expansion_, &alone);
  const ScopeGuard restore([&] { expansion_ = outer; });
  std::optional<std::string> again;
  const StatusCode found = KbExpLookup(gsv_, expansion_, word, &again, false);
  if (found < 0) return found;
  if (found != kOk || !again.has_value()) return kOk;
  // Guards run in reverse order, so this pops from `alone` before `restore` puts the outer
  // expansion back and `free_alone` releases the inner one.
  const ScopeGuard pop([&] { KbExpPop(expansion_); });
  return QastExpQuery(node, again->c_str(), nullptr, depth, &ignored);
}

// Parses the text and expands the top of its tree into an existing node. The top's own weight and
// negation have no edge to sit on, so they are handed back through `link`.
StatusCode Expander::QastExpQuery(std::int32_t node, const char* text, ZumQParser parser, std::int32_t depth,
                                  LinkFrom* link) {
  const SessionHandle* session = assist_->session;
  // Topics pass a null parser, so their queries are read by the session's default one even when
  // the request chose another for its own query.
  if (parser == nullptr || parser == ZUM_PARSER_SIMPLE) parser = session->default_parser;
  const QParserHandle* resolved = QprsResolve(session->root, parser);
  if (resolved == nullptr) return FailWith(gsv_, ZUM_ERROR_BAD_HANDLE);
  ZUM_TRY(set_once(&at(node).text, text));

  ScopedParser parse(gsv_);
  ZUM_TRY(parse.create());
  // The parser has said why: a mistake in the text, or no memory.
  ZUM_TRY(PqParseRun(gsv_, parse.get(), &resolved->config, text));
  const PqNode& tree = *parse->result;
  ZUM_TRY(QastExpParse(parse.get(), resolved->config, tree, node, depth));
  *link = {.weight = tree.weight > kFullGraphWeight ? kNoGraphWeight : tree.weight, .negated = tree.negate};
  return kOk;
}

// The operator for which a parse's pseudo operators stand.
TopicOp QastMapOp(const ParserConfig& config, TopicOp op) {
  // Once mapped, an operator that the query wrote looks the same as one that the parser supplied,
  // so code that must tell them apart, as for automatch, tests the unmapped `op`.
  if (op == Operator::kDefaultLeaf) return config.op_defleaf;
  if (op == Operator::kDefaultCombiner) return config.op_defcomb;
  if (op == Operator::kDefaultPhrase) return config.op_defphrs;
  return op;
}

// Fills one graph node from one parse node and recurses through `operator_node`. The order of the
// tests matters: a default phrase is tried as a topic before it is read as a field's value or as
// an operator.
StatusCode Expander::QastExpParse(const PqParse* parse, const ParserConfig& config, const PqNode& pnode,
                                  std::int32_t node, std::int32_t depth) {
  at(node).depth = depth;
  at(node).source = current_source();
  const ParseTexts texts(gsv_, parse);
  const TopicOp op = QastMapOp(config, pnode.op);
  if (pnode.kind == PqNodeKind::kField) {
    ZUM_TRY(set(&at(node).word, pnode.value != nullptr ? pnode.value : ""));
    ZUM_TRY(set(&at(node).field, texts.view(pnode.span)));
    const std::string op_text = texts.QastOpText(pnode, op);
    ZUM_TRY(set(&at(node).op, op_text));
    return set(&at(node).text, ParseTexts::QastFieldText(texts.view(pnode.span), op_text, pnode.value));
  }
  if (pnode.kind == PqNodeKind::kWord) return word_node(parse, config, pnode, node, depth);
  // Words side by side may name a topic, by their words joined with hyphens.
  if (pnode.op == Operator::kDefaultPhrase && config.automatch) {
    bool named = false;
    ZUM_TRY(topic_node(node, PqPhraseToStr(gsv_, parse, &pnode, "-"), depth, false, &named));
    if (named) return kOk;
  }
  if (pnode.op == Operator::kDefaultPhrase && TpopIsFieldOp(op)) {
    return field_node(config, node, "", op, PqPhraseToStr(gsv_, parse, &pnode, " "));
  }
  return operator_node(parse, config, pnode, node, depth);
}

StatusCode Expander::operator_node(const PqParse* parse, const ParserConfig& config, const PqNode& pnode,
                                   std::int32_t node, std::int32_t depth) {
  const ParseTexts texts(gsv_, parse);
  const TopicOp op = QastMapOp(config, pnode.op);
  ZUM_TRY(set(&at(node).op, texts.QastOpText(pnode, op)));

  std::span<PqNode* const> children = pnode.children.span();
  // The first operand of kIn names the zones and gets no node of its own: a single zone goes into
  // `field` as its bare name, several as the list that TopZoneListStr writes.
  if (op.code == Operator::kIn && !children.empty()) {
    const PqNode& zones = *children.front();
    std::vector<std::string> names;
    if (zones.op == Operator::kDefaultCombiner) {
      for (const PqNode* zone : zones.children)
        names.push_back(texts.view(zone->span));
    } else {
      names.push_back(texts.view(zones.span));
    }
    ZUM_TRY(set(&at(node).field, names.size() == 1 ? names.front() : TopZoneListStr(names)));
    children = children.subspan(1);
    // A lone default combiner only groups the operands, so its children hang from this node
    // directly: zones followed by a combiner of x and y give two children, not one child with two
    // below it.
    if (children.size() == 1 && children.front()->op == Operator::kDefaultCombiner) {
      children = children.front()->children.span();
    }
  }

  const bool automatic = config.accrue_weights && op == Operator::kAccrue;
  std::vector<std::string> child_texts;
  bool plain_words = op.code == Operator::kPhrase && !children.empty();
  char quote = '\0';
  for (const PqNode* child : children) {
    std::int32_t number = 0;
    ZUM_TRY(KbGraphNewNode(gsv_, graph_, &number));
    ZUM_TRY(QastExpParse(parse, config, *child, number, depth + 1));
    std::uint8_t weight = child->weight;
    // The automatic weight depends on the number of operands left once the zones are taken off and
    // a lone combiner is opened; a weight that the query wrote is kept.
    if (weight == kNoWeight && automatic) weight = PqAutoMatch(children.size());
    ZUM_TRY(link(node, number, depth, {.weight = weight, .negated = child->negate}));

    const KbGraphNode& made = at(number);
    // Read after the child is expanded, and even when `link` left the edge out, so a depth limit
    // does not shorten the parent's text.
    child_texts.emplace_back(made.text != nullptr ? made.text : "");
    const TopicOp child_op = QastMapOp(config, child->op);
    const char child_quote = TopQuoteChar(child_op);
    // One operand that is no plain word, bears a mark or has no quote character rules the quoted
    // form out for good. Each quote is compared with the one before it, so words that share a
    // quote pass and a mixture does not.
    plain_words = plain_words && child->kind == PqNodeKind::kWord && child->marks.empty() && child_quote != '\0' &&
                  (quote == '\0' || quote == child_quote);
    quote = child_quote;
  }

  if (plain_words) {
    // These words come straight from the parse and still have to be converted, unlike the text
    // built below.
    return KbGraphStr(gsv_, graph_, &at(node).text, texts.QastOpNodeText(pnode, op, children, quote, {}).c_str());
  }
  // The children's texts are in the session's character set already.
  const std::string text = texts.QastOpNodeText(pnode, op, children, '\0', child_texts);
  return KbGraphStr(gsv_, graph_, &at(node).text, text.c_str(), false);
}

// A name that a query uses as a topic's, or that its parser looks up first as one. A name that is looked up and names
// no topic is left to be read otherwise (`named` false).
StatusCode Expander::topic_node(std::int32_t node, const std::string& name, std::int32_t depth, bool reference,
                                bool* named) {
  bool expanded = false;
  ZUM_TRY(QastExpTopic(node, name.c_str(), nullptr, depth, &expanded));
  *named = reference || expanded;
  if (!*named) {
    // The lookup has left the name as the node's word and text, so the node is emptied before
    // another reading fills it; depth and source are put back as QastExpParse had set them.
    at(node) = {.depth = depth, .source = current_source()};
    return kOk;
  }
  // A topic whose query is one word has become that word, which its text then writes. Any other is written as a
  // reference to it, which every parser reads alike; one that is not followed has no operator.
  const KbGraphNode& made = at(node);
  // Edges or a field show that the query came to more than a word. A null operator marks a topic
  // that was not followed, as under ZUM_EXPAND_NOT_INNER: it counts as expanded, yet is written as
  // a reference.
  const bool became_word = expanded && made.out_count == 0 && made.field == nullptr && made.op != nullptr;
  if (!became_word) ZUM_TRY(set(&at(node).text, "{" + name + "}"));
  if (!expanded) ZUM_TRY(set(&at(node).op, TpopToStr(gsv_, Operator::kTopic)));
  return kOk;
}

// Tries the word as a topic, then as a value for the default field, and last as a plain leaf. A
// written kTopic always ends at the first step, since `topic_node` is told that it is a reference;
// a bare word does so only if the topic exists.
StatusCode Expander::word_node(const PqParse* parse, const ParserConfig& config, const PqNode& pnode, std::int32_t node,
                               std::int32_t depth) {
  const ParseTexts texts(gsv_, parse);
  const std::string word = texts.view(pnode.span);
  const bool bare = pnode.op == Operator::kDefaultLeaf;
  const TopicOp op = QastMapOp(config, pnode.op);
  if (op == Operator::kTopic || (bare && config.automatch)) {
    bool named = false;
    ZUM_TRY(topic_node(node, word, depth, op == Operator::kTopic, &named));
    if (named) return kOk;
  }
  if (TpopIsFieldOp(op)) return field_node(config, node, "", op, word);
  ZUM_TRY(set(&at(node).word, word));
  ZUM_TRY(set(&at(node).op, texts.QastOpText(pnode, op)));
  std::string exact;
  ZUM_TRY(QastLeafText(parse, config, pnode, &exact));
  return set(&at(node).text, !exact.empty() ? exact : texts.QastWordText(pnode, op, word));
}

// The leaf as a query would search for it, with its operator written out, so that any parser reads its text alike:
// a bare word under one parser is a stem, and under another the name of a topic. Empty when the leaf is left out.
StatusCode Expander::QastLeafText(const PqParse* parse, const ParserConfig& config, const PqNode& pnode,
                                  std::string* out) {
  out->clear();
  ParserConfig alone = config;
  // Switched off on a copy, so the caller's parser keeps its settings. `word_node` has already
  // tried the word as a topic, and here it is wanted as a leaf.
  alone.automatch = alone.autocreate = false;
  TopicId leaf = kNoTopic;
  ZUM_TRY(PqBuildNode(gsv_, parse, pnode, alone, TopDefaultSet(gsv_), &leaf));
  if (leaf == kNoTopic) return kOk;
  ZUM_TRY(TopHold(gsv_, leaf));
  const ScopeGuard release([&] { TopRelease(gsv_, leaf); });
  return TvalToStr(gsv_, leaf, out, kDefaultTopicTextSize, nullptr, true);
}

StatusCode Expander::field_node(const ParserConfig& config, std::int32_t node, const std::string& field, TopicOp op,
                                const std::string& value) {
  // Both callers pass an empty `field`, so the parser's default field is what gets compared;
  // having none is reported as a failure.
  const std::string name = !field.empty() ? field : config.deffield != nullptr ? config.deffield : "";
  if (name.empty()) return ReportFailure(gsv_, msg::kQueryNoFieldName, TpopToStr(gsv_, op));
  const std::string op_text = TpopToStr(gsv_, op);
  ZUM_TRY(set(&at(node).word, value));
  ZUM_TRY(set(&at(node).field, name));
  ZUM_TRY(set(&at(node).op, op_text));
  return set(&at(node).text, ParseTexts::QastFieldText(name, op_text, value));
}

StatusCode QastExpKb(GlobalState* gsv, AssistHandle* assist, KBHandle* kb, const char* word, const char* query,
                     const ZumAssistExpandArgs& request, KbGraph* graph) {
  std::vector<ZumKB> kbs;
  for (const ZumKB source : assist->sources) {
    if (!IsAssistSource(source) && FromApp(gsv, source) != nullptr) kbs.push_back(source);
  }
  KbExpansion expansion;
  const ScopeGuard free_expansion([&] { KbExpFree(gsv, &expansion); });
  const std::int16_t count = kbs.empty() ? std::int16_t{ZUM_NO_HANDLES} : static_cast<std::int16_t>(kbs.size());
  ZUM_TRY(KbExpNew(assist->session, &expansion, {count, kbs.data()}));

  std::int32_t root = 0;
  ZUM_TRY(KbGraphNewNode(gsv, graph, &root));
  graph->root = root;
  Expander expander(gsv, assist, graph, &expansion, request.depth);
  // Keeps its defaults when a word is expanded, since QastExpTopic hands no link back; the root
  // then has full weight and no negation.
  LinkFrom own;
  if (word != nullptr) {
    bool expanded = false;
    ZUM_TRY(expander.QastExpTopic(root, word, kb, 0, &expanded));
  } else {
    ZUM_TRY(expander.QastExpQuery(root, query, request.parser, 0, &own));
  }
  graph->root_weight = own.weight > kFullGraphWeight ? kNoGraphWeight : own.weight;
  graph->root_negated = Negation(own.negated);
  ZUM_TRY(KbGraphStr(gsv, graph, &graph->text, word != nullptr ? word : query));
  graph->source = kb != nullptr ? ToApp(kb) : graph->nodes[root].source;
  return kOk;
}

// A word may name its knowledge base, which must be one of the assist's; else the request's source is used, if any.
StatusCode SplitWord(GlobalState* gsv, const AssistHandle* assist, const ZumAssistExpandArgs& request,
                     std::string* word, KBHandle** kb) {
  // A knowledge base named in the word wins over the request's source, but a source that does not
  // resolve fails the call even then, because it is checked first. Without such a name `word`
  // stays as the caller set it.
  std::vector<KBHandle*> kbs;
  for (const ZumKB source : assist->sources) {
    if (KBHandle* listed = IsAssistSource(source) ? nullptr : FromApp(gsv, source)) kbs.push_back(listed);
  }
  KbReference reference;
  ZUM_TRY(KbSplitRef(gsv, kbs, request.word, nullptr, &reference));
  if (reference.foreign) return ZUM_ERROR_BAD_ARGUMENT;
  *kb = request.source != nullptr ? FromApp(gsv, request.source) : nullptr;
  if (request.source != nullptr && *kb == nullptr) return ZUM_ERROR_BAD_HANDLE;
  if (reference.kb != nullptr && reference.name.has_value()) {
    *kb = reference.kb;
    *word = *reference.name;
  }
  return kOk;
}

}  // namespace

// Sends a source that is a kind of word form to the word list and any other to the knowledge
// bases. If both a word and a query are given, the word is expanded and the query is only echoed
// in the result.
StatusCode QastExpand(GlobalState* gsv, AssistHandle* assist, const ZumAssistExpandArgs& request,
                      ZumAssistExpandResult* result) {
  result->assist = ToApp(assist);
  result->source = request.source;
  const char* word = request.word;
  std::string topic = word != nullptr ? word : "";
  KBHandle* kb = nullptr;
  if (word != nullptr && !IsAssistSource(request.source)) {
    ZUM_TRY(SplitWord(gsv, assist, request, &topic, &kb));
    if (kb != nullptr) result->source = ToApp(kb);
    word = topic.c_str();
  }
  ZUM_TRY(ResultExport(result, word, &result->word));
  ZUM_TRY(ResultExport(result, request.query, &result->query));

  KbGraph* graph = KbGraphNew(gsv, assist->session);
  if (graph == nullptr) return kFailed;
  // Handed over before it is filled, so the failures below leave the graph with the result.
  result->graph = graph;
  StatusCode status = kOk;
  if (!IsAssistSource(request.source)) {
    status = QastExpKb(gsv, assist, kb, word, word != nullptr ? nullptr : request.query, request, graph);
  } else {
    const AssistSource type = AssistSourceOf(request.source);
    // Relies on the order of AssistSource: only kSounds and the values after it are expanded from
    // the word list, and a query alone gives no word to look up.
    if (type < AssistSource::kSounds || word == nullptr) return kFailed;
    status = QastExpWords(gsv, assist, type, word, graph);
  }
  if (result->source == nullptr) result->source = graph->source;
  // Positive codes become kOk; negative ones pass through as failures.
  return status > kOk ? kOk : status;
}

}  // namespace zum

/*
 * Builds topics in a topic set from the tree of a parsed query. A builder handles one parsed node:
 * it finds or creates the topic, builds the operands below it with a configuration adapted to
 * them, and then links the topic to its parent. Topics that existed before are shared and never
 * deleted here, while those a failed builder created are removed again. Something the
 * configuration cannot express may instead be dropped with a warning, and the rest of the query is
 * still built.
 */
#include "topic/query/builder.h"

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "core/base/characters.h"
#include "core/base/scope_guard.h"
#include "core/runtime/message.h"
#include "core/strings/strings.h"
#include "core/values/operator_names.h"
#include "messages/queries.h"
#include "topic/model/attributes.h"
#include "topic/model/editing.h"
#include "topic/model/field_nodes.h"
#include "topic/model/shared_leaves.h"
#include "topic/model/topic_set.h"
#include "topic/model/tree.h"
#include "topic/model/weights.h"
#include "topic/query/nodes.h"

namespace zum {
namespace {

/// Of a word, and of a topic name with its qualifier.
constexpr std::size_t kMaxNameLength = 255;

/// `op` with those of `marks` that it allows; the others are dropped with a warning.
TopicOp PqApplyModifiers(GlobalState* gsv, TopicOp op, Modifiers marks) {
  for (const Operator modifier : {Operator::kCase, Operator::kMany, Operator::kOrder}) {
    if (!marks.has(TpopModifierBit(modifier))) continue;
    const TopicOp modified = TpopSetModifier(op, modifier, ModifierChange::kSet);
    // kNone is the answer for a modifier that the operator does not take; `op` then keeps those it
    // has gained so far.
    if (modified != Operator::kNone) {
      op = modified;
    } else {
      MSG_report(gsv, MessageLevel::kWarning, msg::kQueryModifierNotAllowed, TpopToStr(gsv, modifier),
                 TpopToStr(gsv, op));
    }
  }
  return op;
}

/// The word as it is when the markers would make it too long.
std::string WithOptionalHyphens(const std::string& word) {
  std::string marked;
  for (const char& c : word)
    marked += c == '-' ? kOptionalHyphen : std::string_view(&c, 1);
  return marked.size() <= kMaxNameLength ? marked : word;
}

/// Whether the index cuts a word at `text[at]`. It keeps a dot between letters or digits, as in "3.14"; wildcard
/// characters stand for parts of a word, and a hyphen is kept when it is to be optional.
bool CutsWord(const GlobalState* gsv, std::string_view text, std::size_t at, bool keep_hyphens) {
  const char c = text[at];
  if (IsAlnum(gsv, c) || c == '*' || c == '?' || (keep_hyphens && c == '-')) return false;
  // Needs a letter or digit on both sides, so the dot of "3.14" stays, while the one that ends
  // "end." and both in "a..b" cut.
  const bool inner = at > 0 && at + 1 < text.size() && IsAlnum(gsv, text[at - 1]) && IsAlnum(gsv, text[at + 1]);
  return !(c == '.' && inner);
}

/// The pieces of a word that the index holds as several, as "don't" or "O'Reilly" or "a/b"; none when the word has
/// no punctuation between its letters, so that what it has only at its ends stays as it is typed.
std::vector<std::string> IndexedPieces(const GlobalState* gsv, std::string_view text, bool keep_hyphens) {
  // A run of cutting characters closes a piece once, so no empty piece arises in the middle, and
  // the last one is removed if empty. Empty text gives no pieces.
  const auto cut = [&](bool keeping) {
    std::vector<std::string> pieces(1);
    for (std::size_t at = 0; at < text.size(); ++at) {
      if (!CutsWord(gsv, text, at, keeping)) {
        pieces.back() += text[at];
      } else if (!pieces.back().empty()) {
        pieces.emplace_back();
      }
    }
    if (pieces.back().empty()) pieces.pop_back();
    return pieces;
  };
  // Hyphens cut in this test even if they are to be kept. So "(well-known)" passes it with two
  // pieces and then comes back as the single "well-known", without its brackets, while "(cat)"
  // gives none and stays as typed.
  if (cut(false).size() < 2) return {};
  return cut(keep_hyphens);
}

/// Gives a proximity node its modifiers, and hands its Case down to the words.
void ApplyProximityRules(TopicOp op, Modifiers* marks, ParserConfig* for_children) {
  for_children->force_case = marks->has(Modifier::kCase);
  marks->clear(Modifier::kCase);
  // A forced Many is taken by this node and switched off for what is below, so the words do not
  // get it as well.
  if (std::exchange(for_children->force_many, false)) marks->set(Modifier::kMany);
  // An Any never has Order, neither from the query nor from the configuration.
  marks->set(Modifier::kOrder,
             op.code != Operator::kAny && (marks->has(Modifier::kOrder) || for_children->force_order));
}

/// What all nodes of one query share.
struct BuildScope {
  GlobalState* gsv;
  const PqParse* parser;
  TopicSet* set;
  const char* prefix;
};

/// Builds one node with all below it. A step that succeeds without a topic has dropped the node.
class NodeBuilder {
 public:
  // The marks are copied because the builder changes them. Scope, node and configuration are held
  // by reference and must outlive it.
  NodeBuilder(const BuildScope& scope, const PqNode& node, const ParserConfig& config, TopicId parent, int depth)
      : gsv_(scope.gsv),
        scope_(scope),
        node_(node),
        config_(config),
        parent_(parent),
        depth_(depth),
        marks_(node.marks) {}

  // On failure the guard deletes the topic with all below it, but only if this builder created it;
  // a topic found by name or a leaf that existed stays. A dropped node has no topic to link, and
  // the root has no parent to link to.
  StatusCode build(std::uint8_t weight) {
    ScopeGuard undo([this] {
      if (created_) TopDelete(gsv_, topic_, true);
    });
    ZUM_TRY(find_or_create());
    if (topic_ != kNoTopic && parent_ != kNoTopic) ZUM_TRY(link(weight));
    undo.dismiss();
    return kOk;
  }

  TopicId topic() const { return topic_; }

 private:
  StatusCode find_or_create() {
    // With a default field the query is a test of that field, so a word or proximity operator is
    // dropped with a warning and the query does not fail.
    if (config_.deffield != nullptr && (TpopIsProximity(node_.op) || TpopIsWord(node_.op))) {
      return drop(msg::kQueryOperatorNotForField, TpopToStr(gsv_, node_.op));
    }
    const std::string_view text = scope_.parser->view(node_.span);
    if (node_.kind == PqNodeKind::kField) return field_test(text, node_.op, node_.value);
    if (node_.kind == PqNodeKind::kWord) return leaf(std::string(text));
    if (node_.op == Operator::kDefaultPhrase) return adjacent_words();
    // An operator written in the query passes no default distance, whereas the default combiner
    // brings the one configured for it.
    if (node_.op != Operator::kDefaultCombiner) return operator_node(node_.op, 0);
    if (config_.op_defcomb == Operator::kNone) return drop(msg::kQueryNoCombiner);
    return operator_node(config_.op_defcomb, config_.comb_arg);
  }

  /// A quoted word with punctuation inside is the phrase of the pieces that the index holds of it, each taken as it
  /// is typed.
  StatusCode leaf(const std::string& text) {
    ZUM_TRY(check_length(text));
    const bool is_bare = node_.op == Operator::kDefaultLeaf;
    if ((is_bare ? config_.op_defleaf : node_.op) == Operator::kTopic) return reference(qualified(text));
    if (node_.quoted && splits_words()) {
      // Hyphens cut here, whatever the setting for optional ones, so a quoted "well-known" becomes
      // the phrase of "well" and "known".
      const std::vector<std::string> pieces = IndexedPieces(gsv_, text, false);
      if (pieces.size() > 1) return phrase_of_pieces(pieces, node_.op, true);
    }
    return is_bare ? bare_word(text) : word(text, node_.op);
  }

  StatusCode reference(const std::string& name) {
    // Checked again because the qualifier has made the name longer than the text that leaf()
    // checked.
    ZUM_TRY(check_length(name));
    bool taken = false;
    ZUM_TRY(PqTopicRef(name, &taken));
    if (taken) return kOk;
    if (!config_.autocreate) return drop(msg::kQueryUnknownTopic, name);
    // The new topic takes the operator of its parent, or Accrue if it is the root.
    return create(name.c_str(), parent_ != kNoTopic ? TopOpOf(gsv_, parent_) : Operator::kAccrue);
  }

  // Tries the text in turn as a topic name, as the value of a field test if the default operator
  // is one, as a phrase of its pieces and as a single word.
  StatusCode bare_word(const std::string& text) {
    bool taken = false;
    if (config_.automatch) ZUM_TRY(PqTopicRef(qualified(text), &taken));
    if (taken) return kOk;
    TopicOp op = config_.op_defleaf;
    // If the default operator does not take Case, the word is searched for with Word, which keeps
    // the Many of that operator. Otherwise the Case typed by the user would be dropped with a
    // warning. The Many must be read before `op` is replaced.
    if (marks_.has(Modifier::kCase) && !TpopRow(op).allowed_modifiers.has(Modifier::kCase)) {
      marks_.set(op.modifiers & Modifier::kMany);
      op = Operator::kWord;
    }
    if (TpopIsFieldOp(op)) return field_test({}, op, text);
    if (splits_words() && op != Operator::kNone) {
      const std::vector<std::string> pieces = IndexedPieces(gsv_, text, config_.autohyphen);
      if (pieces.size() > 1) return phrase_of_pieces(pieces, op);
      // A single piece remains when only kept hyphens held the word together, as in "(well-known)"
      // with optional hyphens on.
      if (pieces.size() == 1) return spelled_word(pieces.front(), op, marks_, &topic_, &created_);
    }
    return spelled_word(text, op, marks_, &topic_, &created_);
  }

  /// A word with punctuation inside is cut as the index cuts it, unless the parser reads words only and has cut it
  /// already. A comparison's value and a name stay whole.
  bool splits_words() const { return config_.punct_leaf && !config_.free_text && config_.deffield == nullptr; }

  /// The pieces of a word as the phrase that the index holds of them.
  StatusCode phrase_of_pieces(const std::vector<std::string>& pieces, TopicOp op, bool as_typed = false) {
    // The phrase stands at this node's depth and its pieces one below, so the limit is tested as
    // for an operator.
    if (depth_ >= kMaxTopicDepth) return ReportFailure(gsv_, msg::kQueryTooDeep, kMaxTopicDepth);
    Modifiers piece_marks = marks_;
    // Order belongs to the phrase, which gets it below, and not to the single words.
    piece_marks.clear(Modifier::kOrder);
    TopicOp phrase = Operator::kPhrase;
    if (config_.force_many) phrase.modifiers.set(Modifier::kMany);
    if (config_.force_order || marks_.has(Modifier::kOrder)) phrase.modifiers.set(Modifier::kOrder);

    ZUM_TRY(TopNew(gsv_, scope_.set, &topic_, nullptr, phrase));
    // Set before any piece is built, so that the guard in build() removes the phrase if a piece
    // fails.
    created_ = true;
    for (const std::string& piece : pieces) {
      TopicId leaf = kNoTopic;
      bool made = false;
      ZUM_TRY(as_typed ? find_word(piece, op, piece_marks, &leaf, &made)
                       : spelled_word(piece, op, piece_marks, &leaf, &made));
      if (leaf == kNoTopic) continue;
      if (TopLinkChecked(gsv_, nullptr, topic_, leaf, kLastPosition, nullptr, false) != kOk) {
        // The leaf is not below the phrase yet, so deleting the phrase would not reach it. One
        // that existed before may serve other topics and is left.
        if (made) TopDelete(gsv_, leaf, true);
        return kFailed;
      }
    }
    return kOk;
  }

  /// A word whose hyphens may be optional or that may hold wildcards.
  StatusCode spelled_word(const std::string& text, TopicOp op, Modifiers marks, TopicId* out, bool* made) {
    // Hyphens go first, then wildcard characters, and both replace the given operator with
    // Wildcard. That is why a missing operator matters only after them: "e-mail" can still be
    // built with optional hyphens on, where "mail" is dropped.
    if (config_.autohyphen && text.find('-') != std::string::npos) {
      return find_word(WithOptionalHyphens(text), Operator::kWildcard, marks, out, made);
    }
    if (config_.autowild && PqHasWildcard(text)) return find_word(text, Operator::kWildcard, marks, out, made);
    if (op == Operator::kNone) return drop(msg::kQueryNoLeafOperator, text);
    return find_word(text, op, marks, out, made);
  }

  StatusCode word(const std::string& text, TopicOp op) { return find_word(text, op, marks_, &topic_, &created_); }

  StatusCode find_word(const std::string& text, TopicOp op, Modifiers marks, TopicId* out, bool* made) {
    // A Case handed down by a proximity operator reaches Word and Wildcard; on other operators it
    // is not set.
    if (config_.force_case && (op == Operator::kWord || op == Operator::kWildcard)) marks.set(Modifier::kCase);
    // A nonzero argument from an operator above wins over the word's own.
    const std::int32_t argument = config_.force_oparg != 0 ? config_.force_oparg : node_.argument;
    const StatusCode answer =
        TvalFindWord(gsv_, scope_.set, out, nullptr, text.c_str(), PqApplyModifiers(gsv_, op, marks), argument);
    *made = answer == kOk;
    return answer == kLeafExisted ? kOk : answer;
  }

  // A test without a field name uses the default field. If there is none either, the query fails;
  // it is not dropped with a warning.
  StatusCode field_test(std::string_view field, TopicOp op, std::string_view value) {
    if (field.empty() && config_.deffield != nullptr) field = config_.deffield;
    if (field.empty()) return ReportFailure(gsv_, msg::kQueryNoFieldName, TpopToStr(gsv_, op));
    if (config_.force_case) marks_.set(Modifier::kCase);
    return shared_leaf(TvalFindField(gsv_, scope_.set, &topic_, nullptr, field, modified(op), value));
  }

  StatusCode adjacent_words() {
    bool taken = false;
    // The words are first tried as one topic name joined by hyphens: new york is looked up as
    // "new-york", with the qualifier added.
    if (config_.automatch) ZUM_TRY(PqTopicRef(qualified(words("-")), &taken));
    if (taken) return kOk;
    const TopicOp op = config_.op_defphrs;
    if (op == Operator::kNone) return drop(msg::kQueryNoPhraseOperator, words(" "));
    // A field operator takes the words, joined by spaces, as a single value.
    return TpopIsFieldOp(op) ? field_test({}, op, words(" ")) : operator_node(op, config_.phrase_arg);
  }

  StatusCode operator_node(TopicOp op, std::int32_t distance) {
    if (depth_ >= kMaxTopicDepth) return ReportFailure(gsv_, msg::kQueryTooDeep, kMaxTopicDepth);
    std::span<PqNode* const> operands = node_.children.span();
    if (TpopIsUnary(op) && operands.size() > 1)
      return ReportFailure(gsv_, msg::kQueryUnaryOperands, TpopToStr(gsv_, op));

    // The operands get a copy, so that what this operator forces on them does not reach its
    // siblings.
    ParserConfig for_children = config_;
    // Comes before create(), which applies the marks as these rules leave them.
    if (TpopIsProximity(op)) ApplyProximityRules(op, &marks_, &for_children);
    if (node_.argument != 0) for_children.force_oparg = node_.argument;
    // A distance written in the query replaces the configured one.
    if (node_.op_argument != 0) distance = node_.op_argument;

    // The topic must exist before its operands, as they link themselves to it and read its
    // operator.
    ZUM_TRY(create(nullptr, op));
    if (op.code == Operator::kNear && distance != 0) ZUM_TRY(TopChange(gsv_, topic_, std::nullopt, distance, false));
    if (op.code == Operator::kIn) {
      // The first operand of In names its zones and gets no topic of its own, so an In node must
      // have at least one operand.
      ZUM_TRY(TopInSet(gsv_, topic_, zone_names(*operands.front())));
      operands = operands.subspan(1);
    }
    const bool weighs = config_.accrue_weights && op == Operator::kAccrue;
    // All operands get the same weight, which depends on their number. In link() it takes the
    // place of the weight a node has itself.
    const std::uint8_t weight = weighs ? PqAutoMatch(operands.size()) : kNoWeight;
    for (const PqNode* operand : operands)
      ZUM_TRY(NodeBuilder(scope_, *operand, for_children, topic_, depth_ + 1).build(weight));
    return kOk;
  }

  // A node of the default combiner is a list with one zone for each child; any other node is taken
  // whole as a single name.
  ZoneNames zone_names(const PqNode& zones) const {
    if (zones.op != Operator::kDefaultCombiner) return {std::string(scope_.parser->view(zones.span))};
    ZoneNames names;
    for (const PqNode* zone : zones.children)
      names.emplace_back(scope_.parser->view(zone->span));
    return names;
  }

  StatusCode link(std::uint8_t weight) {
    // A negation is possible just below a combining operator; below others, such as a Phrase, the
    // query fails.
    if (node_.negate && !TpopIsCombining(TopOpOf(gsv_, parent_))) return ReportFailure(gsv_, msg::kQueryMisplacedNot);
    const LinkWeight link_weight{.negate = node_.negate, .weight = weight != kNoWeight ? weight : node_.weight};
    return TopLinkChecked(gsv_, nullptr, parent_, topic_, kLastPosition, &link_weight, false);
  }

  /// Takes the topic of that name, if the set's callback knows one.
  StatusCode PqTopicRef(const std::string& name, bool* taken) {
    *taken = false;
    // Without a callback, or with a name that is empty or over 255 bytes, nothing is taken and the
    // caller goes on. An unknown name ends the same way, but any other failure of the callback
    // stops the build.
    const TopicRefCallback callback = scope_.set->reference_callback;
    if (callback == nullptr || name.empty() || name.size() > kMaxNameLength) return kOk;
    TopicId known = kNoTopic;
    const StatusCode answer = callback(gsv_, scope_.set, name.c_str(), &known);
    if (answer == kTopicRefUnknown) return kOk;
    ZUM_TRY(answer);
    // `created_` stays false, so a later failure does not delete a topic that belongs to someone
    // else.
    topic_ = known;
    *taken = true;
    return kOk;
  }

  std::string qualified(const std::string& name) const {
    constexpr std::string_view kEmptyQualifier = "..";
    const char* prefix = scope_.prefix != nullptr ? scope_.prefix : "";
    // Room for the empty qualifier, the prefix, the name and a NUL. The result is read up to its
    // first NUL, which drops the unused end, and a leading ".." is taken off.
    std::string buffer(kEmptyQualifier.size() + std::string_view(prefix).size() + name.size() + 1, '\0');
    STR_prefix(gsv_, name.c_str(), prefix, PrefixMode::kAdd, buffer.data(), buffer.size());
    return buffer.c_str() + (buffer.starts_with(kEmptyQualifier) ? kEmptyQualifier.size() : 0);
  }

  StatusCode check_length(const std::string& text) const {
    return text.size() <= kMaxNameLength ? kOk : ReportFailure(gsv_, msg::kQueryWordTooLong, kMaxNameLength, text);
  }

  StatusCode create(const char* name, TopicOp op) {
    ZUM_TRY(TopNew(gsv_, scope_.set, &topic_, name, modified(op)));
    created_ = true;
    return kOk;
  }

  // For a leaf that may be shared: it counts as created only if the set did not have it before.
  StatusCode shared_leaf(StatusCode answer) {
    created_ = answer == kOk;
    return answer == kLeafExisted ? kOk : answer;
  }

  // Warns and succeeds with no topic set, which makes build() skip the link and the parent go on
  // with its next operand.
  template <typename Warning, typename... Args>
  StatusCode drop(Warning warning, const Args&... args) const {
    MSG_report(gsv_, MessageLevel::kWarning, warning, args...);
    return kOk;
  }

  TopicOp modified(TopicOp op) const { return PqApplyModifiers(gsv_, op, marks_); }
  std::string words(std::string_view separator) const { return PqPhraseToStr(gsv_, scope_.parser, &node_, separator); }

  GlobalState* gsv_;
  const BuildScope& scope_;
  const PqNode& node_;
  const ParserConfig& config_;
  TopicId parent_;
  int depth_;
  Modifiers marks_;
  TopicId topic_ = kNoTopic;
  bool created_ = false;
};

}  // namespace

// The parser must hold a result. Success with kNoTopic means that the root was dropped. An
// exception from below passes through to the caller.
StatusCode PqBuild(GlobalState* gsv, const PqParse* parser, TopicSet* set, const char* prefix, TopicId* topic) {
  *topic = kNoTopic;
  const BuildScope scope{gsv, parser, set, prefix};
  NodeBuilder root(scope, *parser->result, parser->config, kNoTopic, 1);
  if (root.build(kNoWeight) != kOk) return kFailed;
  *topic = root.topic();
  return kOk;
}

// Builds one node by itself, with a configuration from the caller and no qualifier for names.
// Unlike PqBuild it turns PqUnwind and a failed allocation into a failure status.
StatusCode PqBuildNode(GlobalState* gsv, const PqParse* parser, const PqNode& node, const ParserConfig& config,
                       TopicSet* set, TopicId* topic) try {
  *topic = kNoTopic;
  const BuildScope scope{gsv, parser, set, nullptr};
  NodeBuilder built(scope, node, config, kNoTopic, 1);
  if (built.build(kNoWeight) != kOk) return kFailed;
  *topic = built.topic();
  return kOk;
} catch (const PqUnwind&) {
  return kFailed;
} catch (const std::bad_alloc&) {
  return ReportFailure(gsv, msg::kQueryOutOfMemory);
}

// Gives an operand of Accrue a weight that falls as `count` grows, from 50 for fewer than 8
// operands to 5 for 100 or more.
std::uint8_t PqAutoMatch(std::size_t count) {
  // Each of these counts that is reached takes one percent off.
  constexpr std::size_t kSteps[] = {0,  8,  9,  9,  9,  9,  10, 10, 10, 11, 11, 11, 12, 12, 12, 13,
                                    13, 14, 14, 15, 15, 16, 17, 17, 18, 19, 20, 21, 22, 23, 24, 26,
                                    27, 29, 31, 33, 36, 39, 42, 46, 51, 57, 64, 74, 86, 100};
  constexpr int kWeightBeforeSteps = 51;
  // Counts the steps not above `count`, for which the table must stay in ascending order. A number
  // listed several times takes off that many at once: 8 operands reach 2 steps and weigh 49, while
  // 9 reach 6 and weigh 45.
  const auto reached = std::upper_bound(std::begin(kSteps), std::end(kSteps), count) - std::begin(kSteps);
  return static_cast<std::uint8_t>(kWeightBeforeSteps - reached);
}

}  // namespace zum

/*
 * Turns a topic subtree under a proximity operator into three flat arrays: nodes linked by 16-bit
 * indexes, the distinct strings they refer to, and a pool of their text. The compiler goes down
 * the tree recursively: an operator adds its node and then compiles its operands, and a word ends
 * in a text node that shares a string with equal words. On failure the half-built program is
 * freed, so the owner is left with a null pointer.
 */
#include "topic/programs/proximity_program.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/base/global_state.h"
#include "core/base/scope_guard.h"
#include "core/runtime/message.h"
#include "messages/programs.h"
#include "messages/queries.h"
#include "messages/topics.h"
#include "topic/model/attributes.h"
#include "topic/model/editing.h"
#include "topic/model/errors.h"
#include "topic/model/field_nodes.h"
#include "topic/model/tree.h"
#include "topic/model/weights.h"
#include "topic/programs/leaf_programs.h"
#include "topic/text/leaf_text.h"

namespace zum {
namespace {

// What the 16-bit indexes, offsets and counts can hold.
constexpr std::size_t kMaxNodes = INT16_MAX;
constexpr std::size_t kMaxPoolBytes = UINT16_MAX;
constexpr int kMaxCount = UINT16_MAX;

// One zone gives its bare name, as "title"; two give "{title,body}", and no zones give "{}".
std::string ZoneListText(const ZoneNames& zones) {
  if (zones.size() == 1) return zones.front();
  std::string text = "{";
  for (const std::string& zone : zones)
    text += &zone == zones.data() ? zone : "," + zone;
  return text + "}";
}

/// Appends nodes in preorder, so the node of a topic is the one that follows those there are.
class ProximityCompiler {
 public:
  ProximityCompiler(GlobalState* gsv, TopicId root, ProximityProgram* code) : gsv_(gsv), root_(root), code_(*code) {}

  StatusCode compile() {
    code_.nodes = {gsv_, gsv_->root_heap};
    code_.strings = {gsv_, gsv_->root_heap};
    code_.pool = {gsv_, gsv_->root_heap};
    // The entry at index 0 of each array is taken up front, so that 0 can mean "none" and the root
    // becomes node 1, which is kRoot. The array of text starts at offset 1 in the same way.
    if (code_.nodes.resize(1) != kOk || code_.strings.resize(1) != kOk || code_.pool.resize(1) != kOk)
      return no_memory();
    return pxeCompileNode(root_, false, 1);
  }

 private:
  // `in_phrase` is true when an operator above is a Phrase, and makes spans count. An expansion is
  // compiled at the same depth, since it stands in place of the word and not below it.
  StatusCode pxeCompileNode(TopicId topic, bool in_phrase, int depth) {
    if (depth > kMaxTopicDepth) return TopError(gsv_, root_, msg::kTopicTooDeep, true, kMaxTopicDepth);
    TopicOp op;
    ZUM_TRY(TopGetOp(gsv_, topic, &op));
    if (op.code == Operator::kOr) op = TpopKeepModifiers(Operator::kAny, op.modifiers);
    if (TpopIsProximity(op)) return inner_node(topic, op, in_phrase || op.code == Operator::kPhrase, depth);
    if (!TpopIsWord(op)) return kFailed;

    WordLeaf leaf;
    const auto in_place = [&](TopicId expansion) { return pxeCompileNode(expansion, in_phrase, depth); };
    const StatusCode status = ExpandOrReadWord(gsv_, topic, &leaf, in_place);
    if (status != kNotExpanded) return status;
    // The index holds a word with optional hyphens as its spellings do, joined or as pieces side by side, so the
    // word is searched for as the Any of them; an Any takes the span of its longest spelling within a phrase.
    const StatusCode spelled = CompileHyphenSpellings(gsv_, leaf, in_place);
    return spelled == kNotExpanded ? text_node(leaf, 1) : spelled;
  }

  // Computes `count` from the operands. Within a Phrase an Any takes the largest span and the
  // others the sum: for Phrase(new, Any(york, Phrase(jersey, city))) the inner Phrase has 2, the
  // Any max(1, 2) = 2 and the outer Phrase 1 + 2 = 3. A Near starts from its distance, and outside
  // a Phrase keeps just that.
  StatusCode inner_node(TopicId topic, TopicOp op, bool in_phrase, int depth) {
    int count = op.code == Operator::kNear ? TopArgOf(gsv_, topic) : 0;
    if (count < 0 || count > kMaxCount) return TopError(gsv_, topic, msg::kProximityTooFar, true, count, kMaxCount);
    // Kept as an index and not as a reference, because adding the operands can move the array.
    const std::size_t node = code_.nodes.size();
    ZUM_TRY(pxeAddNode({.op = op}));

    std::size_t last_child = 0;
    // The first child is hung on the parent and a later one on the sibling before it. Index 0 is
    // never a child, so it can stand for "no child yet".
    const auto chain = [&](std::size_t child) {
      (last_child != 0 ? code_.nodes[last_child].next : code_.nodes[node].first) = static_cast<std::int16_t>(child);
      last_child = child;
    };
    if (op.code == Operator::kIn) {
      ZUM_TRY(pxeZoneNode(topic));
      chain(node + 1);
    }

    std::vector<TopicId> links;
    ZUM_TRY(TopLinks(gsv_, topic, Chain::kChildren, &links));
    for (const TopicId link : links) {
      // The operand's own node will be the next one added, whatever follows below it, so its index
      // is known before it is compiled.
      const std::size_t child = code_.nodes.size();
      ZUM_TRY(linked_node(link, in_phrase, depth + 1));
      chain(child);
      const int span = in_phrase ? code_.nodes[child].count : 0;
      count = op.code == Operator::kAny ? std::max(count, span) : count + span;
      if (count > kMaxCount) return too_large();
    }
    code_.nodes[node].count = static_cast<std::uint16_t>(count);
    return kOk;
  }

  // The weight is read for its negation alone; a negated operand is refused with a report, as a
  // proximity node has no place to record it.
  StatusCode linked_node(TopicId link, bool in_phrase, int depth) {
    LinkWeight weight;
    ZUM_TRY(TopGetWeight(gsv_, link, &weight));
    if (weight.negate) return ReportError(gsv_, msg::kQueryMisplacedNot);
    TopicId child = kNoTopic;
    ZUM_TRY(TopGetInt(gsv_, link, TopicAttr::kChild, &child));
    return pxeCompileNode(child, in_phrase, depth);
  }

  StatusCode pxeZoneNode(TopicId topic) {
    ZoneNames zones;
    if (TopInGet(gsv_, topic, &zones) != kOk) return kFailed;
    return text_node({.text = ZoneListText(zones), .op = Operator::kNone}, 0);
  }

  // Looks for an equal string before adding one, comparing text, operator and argument, so "cat"
  // used twice gives two nodes and one string.
  StatusCode text_node(const WordLeaf& leaf, std::uint16_t count) {
    const auto* known =
        std::find_if(code_.strings.begin() + 1, code_.strings.end(), [&](const ProximityString& string) {
          return string.op == leaf.op && string.argument == leaf.argument && code_.text(string) == leaf.text;
        });
    // When nothing is found this is the index that the new string will get. It is taken first
    // because adding the string can move the array. At most one string is added for a node, so the
    // limit on nodes keeps the negated index within 16 bits.
    const auto index = known - code_.strings.begin();
    if (known == code_.strings.end()) ZUM_TRY(pxeAddString(leaf));
    return pxeAddNode({.op = leaf.op, .count = count, .first = static_cast<std::int16_t>(-index)});
  }

  StatusCode pxeAddNode(ProximityNode node) {
    if (code_.nodes.size() >= kMaxNodes) return too_large();
    return code_.nodes.push_back(node) == kOk ? kOk : no_memory();
  }

  StatusCode pxeAddString(const WordLeaf& leaf) {
    // The terminating NUL goes into the pool too, since a string is stored without its length. A
    // first word "cat" gets offset 1 and leaves the pool at 5 bytes.
    const std::span<const char> bytes(leaf.text.c_str(), leaf.text.size() + 1);
    if (code_.pool.size() + bytes.size() > kMaxPoolBytes) return too_large();
    const ProximityString string{static_cast<std::uint16_t>(code_.pool.size()), leaf.op, leaf.argument};
    return code_.pool.append(bytes) == kOk && code_.strings.push_back(string) == kOk ? kOk : no_memory();
  }

  StatusCode no_memory() { return ReportError(gsv_, msg::kProgramOutOfMemory); }
  StatusCode too_large() { return TopError(gsv_, root_, msg::kProximityTooLarge, true); }

  GlobalState* gsv_;
  TopicId root_;
  ProximityProgram& code_;
};

}  // namespace

StatusCode EvpxeCompile(GlobalState* gsv, EvalProgram* program, TopicId topic) {
  program->proximity = HeapNew<ProximityProgram>(gsv, gsv->root_heap);
  if (program->proximity == nullptr) return ReportError(gsv, msg::kProgramOutOfMemory);
  // From here a failure frees the program and sets the pointer back to null; dismiss() leaves it
  // with `program`.
  ScopeGuard undo([&] { EvpxeFree(gsv, program); });
  ZUM_TRY(ProximityCompiler(gsv, topic, program->proximity).compile());
  undo.dismiss();
  return kOk;
}

void EvpxeFree(GlobalState* gsv, EvalProgram* program) {
  HeapDelete(gsv, gsv->root_heap, std::exchange(program->proximity, nullptr));
}

}  // namespace zum

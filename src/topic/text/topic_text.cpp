/*
 * Turns a topic tree into query text by a recursive walk. `print` picks a form by the class of a
 * node's operator, and for an inner node `print_operand` steps down each link, writes its weight
 * and negation, and calls `print` again one level deeper. The pieces go through `put` into one
 * shared string, and `put` ends the walk once that string reaches the size. The first `TvalToStr`
 * then cuts the text to fit, and the second copies a text that had room to spare into the root
 * heap.
 */
#include "topic/text/topic_text.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "core/base/global_state.h"
#include "core/runtime/heap.h"
#include "core/strings/strings.h"
#include "core/values/operator_names.h"
#include "topic/model/attributes.h"
#include "topic/model/editing.h"
#include "topic/model/errors.h"
#include "topic/model/tree.h"
#include "topic/model/words.h"
#include "topic/text/leaf_text.h"

namespace zum {

namespace {

constexpr std::size_t kSafetyMargin = 256;
// A child of an Accrue with this weight is printed without a mark; under other operators that
// holds for `kFullWeight`.
constexpr std::uint8_t kAccrueDefaultWeight = 50;

/// The quote in which the leaf can be written, or NUL when it needs the general form.
char ShortFormQuote(const WordLeaf& leaf) {
  // Which quote stands for the leaf depends on its operator. A modifier has no place in the short
  // form, and a quote inside the text would end it early.
  const char quote = TopQuoteChar(leaf.op);
  return leaf.op.modifiers.empty() && leaf.text.find(quote) == std::string::npos ? quote : '\0';
}

/// Appends a tree to a text, and gives up with `kTopicTextCut` once that is too long.
class TopicPrinter {
 public:
  // `text` and `prefix` are kept by reference and pointer, so both must outlive the printer.
  // `size` limits the whole string, including what it held before.
  TopicPrinter(GlobalState* gsv, std::string& text, std::size_t size, const char* prefix)
      : gsv_(gsv), text_(text), size_(size), prefix_(prefix) {}

  StatusCode print(TopicId id, bool expand, int depth) {
    // The root has depth 1, so a tree of exactly `kMaxTopicDepth` levels is still printed.
    if (depth > kMaxTopicDepth) return TopError(gsv_, id, msg::kTopicTooDeep, true, kMaxTopicDepth);
    std::string name;
    // With `expand` the name stays empty, which sends even a named node on to its operator below.
    if (!expand) ZUM_TRY(TopGetString(gsv_, id, TopicAttr::kName, &name));
    if (!name.empty()) {
      // The qualifier is removed within the string's own buffer, the extra 1 being its terminator;
      // the `resize` then brings the length back in line with the shorter text.
      STR_prefix(gsv_, name.c_str(), prefix_, PrefixMode::kRemove, name.data(), name.size() + 1);
      name.resize(std::string_view(name.c_str()).size());
      return put('{' + name + '}');
    }

    TopicOp op;
    ZUM_TRY(TopGetOp(gsv_, id, &op));
    switch (TpopClass(op)) {
      case OperatorClass::kWord:
        return print_word(id);
      case OperatorClass::kField:
        return print_field(id);
      case OperatorClass::kPseudo:
        return put("(??? " + std::string(TpopToStr(gsv_, op)) + ')');
      default:
        return print_inner(id, op, depth);
    }
  }

 private:
  StatusCode put(std::string_view piece) {
    // The piece is added whole before the check, so the text may run past the limit until the
    // caller cuts it. With a size of 10, nine characters pass and ten do not.
    text_ += piece;
    return text_.size() < size_ ? kOk : kTopicTextCut;
  }

  StatusCode read_word(TopicId id, WordLeaf* leaf) const {
    std::uint32_t argument = 0;
    ZUM_TRY(TopGetOp(gsv_, id, &leaf->op));
    ZUM_TRY(TopGetInt(gsv_, id, TopicAttr::kOpArg, &argument));
    leaf->argument = static_cast<std::int32_t>(argument);
    return TopGetString(gsv_, id, TopicAttr::kText, &leaf->text);
  }

  StatusCode print_word(TopicId id) {
    WordLeaf leaf;
    ZUM_TRY(read_word(id, &leaf));
    if (leaf.text.empty()) return kOk;
    if (ShortFormQuote(leaf) == '\0') return put(TvalLeafStr(gsv_, leaf));
    return put(TopQuote(leaf.text, leaf.op) + ArgumentSuffix(leaf.argument));
  }

  StatusCode print_field(TopicId id) {
    FieldTest test;
    ZUM_TRY(TopFieldGet(gsv_, id, &test));
    return put(TvalFieldStr(gsv_, test));
  }

  StatusCode print_inner(TopicId id, TopicOp op, int depth) {
    std::vector<TopicId> links;
    ZUM_TRY(TopLinks(gsv_, id, Chain::kChildren, &links));
    // A node without children prints nothing, not even its modifiers. The uses of `links.front()`
    // below and of `children.front()` in `quote_phrase` rely on this.
    if (links.empty()) return kOk;
    if (op.code == Operator::kIn) return print_in(id, op, links.front(), depth);

    std::string quoted;
    // `quoted` stays empty for a phrase that cannot be written in one pair of quotes, which then
    // takes the general form with its operands in parentheses.
    if (op.code == Operator::kPhrase) ZUM_TRY(quote_phrase(id, &quoted));
    ZUM_TRY(put(ModifierPrefixes(gsv_, op.modifiers)));
    if (!quoted.empty()) return put(quoted);

    const bool infix = op.code == Operator::kAnd || op.code == Operator::kOr;
    const std::string name = TpopToStr(gsv_, op.code, TopArgOf(gsv_, id));
    const std::string separator = infix ? ' ' + name + ' ' : ", ";
    // Operands a and b give "(a op b)" for And and Or, and "op(a, b)" for the others.
    ZUM_TRY(put(infix ? "(" : name + '('));
    for (const TopicId link : links) {
      if (link != links.front()) ZUM_TRY(put(separator));
      ZUM_TRY(print_operand(link, op, infix, depth));
    }
    return put(")");
  }

  // In is written after its operand, as "(child) op zones", with the modifiers right before the
  // operator. The zones are the node's own text.
  StatusCode print_in(TopicId id, TopicOp op, TopicId link, int depth) {
    std::string zones;
    ZUM_TRY(TopGetString(gsv_, id, TopicAttr::kText, &zones));
    ZUM_TRY(put("("));
    ZUM_TRY(print_operand(link, op, false, depth));
    const std::string prefixes = ModifierPrefixes(gsv_, op.modifiers);
    return put(") " + prefixes + TpopToStr(gsv_, op.code) + ' ' + zones);
  }

  /// The words of a phrase in one pair of quotes; empty unless all are plain Word leaves or plain Stem leaves.
  StatusCode quote_phrase(TopicId id, std::string* quoted) const {
    std::vector<TopicId> children;
    ZUM_TRY(TopNeighbours(gsv_, id, Chain::kChildren, &children));
    const TopicOp op = TopOpOf(gsv_, children.front());
    if (op != Operator::kWord && op != Operator::kStem) return kOk;
    std::string words;
    for (const TopicId child : children) {
      WordLeaf leaf;
      ZUM_TRY(read_word(child, &leaf));
      // One leaf that differs in operator, has an argument or needs the general form rules out the
      // quotes for the whole phrase.
      if (leaf.op != op || leaf.argument != 0 || ShortFormQuote(leaf) == '\0') return kOk;
      words += (words.empty() ? "" : " ") + leaf.text;
    }
    *quoted = TopQuote(words, op);
    return kOk;
  }

  // Weight and negation belong to the link, not to the child, so one child may be marked
  // differently under two parents.
  StatusCode print_operand(TopicId link, TopicOp parent_op, bool infix, int depth) {
    LinkWeight weight;
    TopicId child = kNoTopic;
    ZUM_TRY(TopGetWeight(gsv_, link, &weight));
    ZUM_TRY(TopGetInt(gsv_, link, TopicAttr::kChild, &child));
    std::string marks = weight.negate ? ModifierPrefixes(gsv_, Modifier::kNot) : "";
    const std::uint8_t usual = parent_op.code == Operator::kAccrue ? kAccrueDefaultWeight : kFullWeight;
    if (weight.weight != kNoWeight && weight.weight != usual) marks += '[' + TopWeightStr(gsv_, weight.weight) + ']';

    // A marked operand of And or Or gets parentheses around mark and child, and a guarded child a
    // second pair inside: "([w](child))".
    const bool enclosed = infix && !marks.empty();
    const bool guarded = !marks.empty() && ends_in_postfix(child);
    ZUM_TRY(put((enclosed ? "(" : "") + marks + (guarded ? "(" : "")));
    ZUM_TRY(print(child, false, depth + 1));
    if (guarded) ZUM_TRY(put(")"));
    return put(enclosed ? ")" : "");
  }

  /// A weight or a negation in front of such a node would be read as that of its first part alone.
  bool ends_in_postfix(TopicId id) const {
    const TopicOp op = TopOpOf(gsv_, id);
    const bool postfix = op.code == Operator::kIn || (TpopIsWord(op) && TopArgOf(gsv_, id) != 0);
    // A named child is printed as "{name}", with nothing behind it that a mark could miss.
    return postfix && TopAttrStr(gsv_, id, TopicAttr::kName) == nullptr;
  }

  GlobalState* gsv_;
  std::string& text_;
  std::size_t size_;
  const char* prefix_;
};

}  // namespace

StatusCode TvalToStr(GlobalState* gsv, TopicId id, std::string* text, std::size_t size, const char* prefix,
                     bool expand) {
  text->clear();
  const StatusCode status = TopicPrinter(gsv, *text, size, prefix).print(id, expand, 1);
  // `max` keeps a size of 0 from wrapping round; it gives an empty text, as a size of 1 does.
  if (status == kTopicTextCut) text->resize(std::max<std::size_t>(size, 1) - 1);
  return status;
}

char* TvalToStr(GlobalState* gsv, TopicId id, std::size_t size, const char* prefix, bool expand) {
  if (size == 0) size = kDefaultTopicTextSize;
  std::string text;
  // With the default size of 8192, a text of 7936 characters is still returned and one of 7937 is
  // not.
  if (TvalToStr(gsv, id, &text, size, prefix, expand) != kOk || text.size() + kSafetyMargin > size) return nullptr;
  char* copy = HeapNewArray<char>(gsv, gsv->root_heap, text.size() + 1);
  if (copy == nullptr) {
    TopError(gsv, id, msg::kTopicOutOfMemory, true);
    return nullptr;
  }
  text.copy(copy, text.size());
  return copy;
}

}  // namespace zum

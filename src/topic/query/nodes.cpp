/*
 * Makes, joins and prints the nodes of the parse tree. Nodes come from the parser's heap, and
 * words are held as spans of the parser's text, so both must outlive the tree's use. Joining keeps
 * the tree flat: operands of the same operator gather in one node as long as it is open. A closed
 * node, such as one from parentheses or one with a weight, is taken as a single operand. Doubtful
 * weights and arguments only cause a warning, while lack of memory and misuse are reported and
 * thrown as PqUnwind.
 */
#include "topic/query/nodes.h"

#include <array>

#include "core/base/characters.h"
#include "core/runtime/message.h"
#include "messages/queries.h"
#include "topic/model/weights.h"
#include "topic/model/words.h"

namespace zum {
namespace {

constexpr std::size_t kMaxNumberText = 31;

bool IsOperatorNode(const PqNode* node) { return node->kind == PqNodeKind::kOperator; }

// The node may take more operands for `op`: it is open, has the same argument, and its operator is
// either the same or the placeholder of a comma list.
bool IsJoinable(const PqNode* node, TopicOp op, std::int32_t op_argument) {
  return IsOperatorNode(node) && !node->closed && node->op_argument == op_argument &&
         (node->op == op || node->op == Operator::kDefaultCombiner);
}

PqNode* SetOperator(PqNode* node, TopicOp op, std::int32_t op_argument) {
  node->op = op;
  node->op_argument = op_argument;
  // After a change of operator or operands the span no longer covers the node's text, and
  // PqPhraseToStr would return it in place of the words.
  node->span = {};
  return node;
}

void AddChild(GlobalState* gsv, PqNode* node, PqNode* child) { PqNodeAddChildren(gsv, node, std::array{child}); }

PqNode* NewParent(GlobalState* gsv, PqParse* parser, TopicOp op, std::int32_t op_argument, PqNode* first_child) {
  PqNode* node = SetOperator(PqNodeNew(gsv, parser, PqNodeKind::kOperator), op, op_argument);
  AddChild(gsv, node, first_child);
  return node;
}

}  // namespace

void PqNoMemory(GlobalState* gsv) {
  ReportError(gsv, msg::kQueryOutOfMemory);
  throw PqUnwind();
}

// Unlike PqNodeNew this does not throw: after the report it returns null, which the caller has to
// check.
char* PqStrdup(GlobalState* gsv, Heap* heap, std::string_view text) {
  char* copy = HeapNewArray<char>(gsv, heap, text.size() + 1);
  if (copy != nullptr) {
    text.copy(copy, text.size());
  } else {
    ReportError(gsv, msg::kQueryOutOfMemory);
  }
  return copy;
}

PqNode* PqNodeNew(GlobalState* gsv, PqParse* parser, PqNodeKind kind) {
  auto* node = HeapNew<PqNode>(gsv, parser->heap);
  if (node == nullptr) PqNoMemory(gsv);
  node->kind = kind;
  node->weight = kNoWeight;
  node->children = {gsv, parser->heap};
  return node;
}

void PqNodeFree(GlobalState* gsv, PqParse* parser, PqNode* node) { HeapDelete(gsv, parser->heap, node); }

// Word and field nodes cannot have children, so an attempt to add some is an internal error and
// ends the parse.
void PqNodeAddChildren(GlobalState* gsv, PqNode* node, std::span<PqNode* const> children) {
  if (!IsOperatorNode(node)) {
    MSG_internal(gsv, kInternalError, "PqNodeAddChildren: the node is a leaf");
    throw PqUnwind();
  }
  if (node->children.append(children) != kOk) PqNoMemory(gsv);
}

PqNode* PqLeafNew(GlobalState* gsv, PqParse* parser, TopicOp op, PqSpan word) {
  PqNode* leaf = PqNodeNew(gsv, parser, PqNodeKind::kWord);
  leaf->op = op;
  leaf->span = word;
  return leaf;
}

PqNode* PqWordLeaves(GlobalState* gsv, PqParse* parser, TopicOp op, PqSpan text,
                     bool (*is_separator)(const GlobalState* gsv, int c)) {
  PqNode* words = nullptr;
  // The inner loop stops on a separator and the outer step skips it. "big dog" gives two leaves
  // under one Phrase, and a single word gives its leaf without a phrase around it.
  for (std::size_t at = text.start; at < text.end(); ++at) {
    PqSpan word{.start = static_cast<std::uint16_t>(at)};
    for (; at < text.end() && !is_separator(gsv, parser->text[at]); ++at)
      ++word.length;
    if (word.length == 0) continue;
    PqNode* leaf = PqLeafNew(gsv, parser, op, word);
    words = words != nullptr ? PqNodeCombine(gsv, parser, Operator::kPhrase, 0, words, leaf) : leaf;
  }
  // Quotes with nothing but separators between them leave no node to return, so this ends the
  // parse.
  if (words == nullptr) {
    ReportError(gsv, msg::kQueryEmptyQuotes);
    throw PqUnwind();
  }
  return words;
}

PqNode* PqFieldNode(GlobalState* gsv, PqParse* parser, PqSpan field, TopicOp op, const PqNode* value) {
  PqNode* leaf = PqNodeNew(gsv, parser, PqNodeKind::kField);
  leaf->op = op;
  leaf->span = field;
  // The value is stored as text with single blanks between its words; its nodes are only read and
  // do not become children.
  leaf->value = PqPhraseText(gsv, parser, value, " ");
  if (leaf->value == nullptr) throw PqUnwind();
  return leaf;
}

PqNode* PqNodeClose(PqNode* node) {
  // Leaves are never marked closed, since they cannot take operands anyway.
  node->closed = IsOperatorNode(node);
  return node;
}

PqNode* PqNodeNot(PqNode* node) {
  // Toggled, not set, so two negations cancel out. The node is closed because an operand joined to
  // it later would fall under the negation as well.
  node->negate = !node->negate;
  return PqNodeClose(node);
}

PqNode* PqNodeWeight(GlobalState* gsv, PqParse* parser, PqNode* node, PqSpan weight) {
  const std::string text = PqNumberText(parser, weight);
  const int percent = TopWeightParse(gsv, text.c_str());
  if (percent < 0) {
    MSG_report(gsv, MessageLevel::kWarning, msg::kQueryBadWeight, text);
  } else if (node->weight != kNoWeight) {
    MSG_report(gsv, MessageLevel::kWarning, msg::kQuerySecondWeight, percent, node->weight);
  } else {
    node->weight = static_cast<std::uint8_t>(percent);
  }
  return PqNodeClose(node);
}

PqNode* PqNodeArg(GlobalState* gsv, PqParse* parser, PqNode* node, PqSpan argument) {
  const std::string text = PqNumberText(parser, argument);
  // Empty brackets give an empty string, whose text[0] is NUL, so they end in this warning too.
  if (!IsDigit(gsv, text[0])) {
    MSG_report(gsv, MessageLevel::kWarning, msg::kQueryBadArgument, text);
  } else if (node->argument != 0) {
    MSG_report(gsv, MessageLevel::kWarning, msg::kQuerySecondArgument, text, node->argument);
  } else {
    node->argument = TopArgParse(text.c_str());
  }
  return PqNodeClose(node);
}

PqNode* PqNodeMark(PqNode* node, Modifiers mark) {
  // The node is not closed here, and nested prefixes each add their mark to the same node, the
  // innermost first.
  node->marks.set(mark);
  return node;
}

PqNode* PqNodeApplyOp(GlobalState* gsv, PqParse* parser, PqNode* node, TopicOp op, std::int32_t op_argument) {
  // An open operator node, or a comma list even when closed, takes the new operator itself.
  // Anything else, such as a single word, becomes the only child of a new node.
  if (IsOperatorNode(node) && (!node->closed || node->op == Operator::kDefaultCombiner)) {
    return SetOperator(node, op, op_argument);
  }
  return NewParent(gsv, parser, op, op_argument, node);
}

PqNode* PqNodeCombine(GlobalState* gsv, PqParse* parser, TopicOp op, std::int32_t op_argument, PqNode* left,
                      PqNode* right) {
  // Tested before the left operand is changed, as it decides both branches. `a <Or> b <Or> c`
  // finds the first Or open on the left and ends as one Or of three. In `x <And> 1 <Through> 5`
  // only the right side is open, so x goes in front of its two comparisons.
  const bool right_joins = IsJoinable(right, op, op_argument);
  if (!IsJoinable(left, op, op_argument)) {
    if (right_joins) {
      // Before the right operand's children: the order of the operands is that of a phrase's words.
      if (right->children.insert(0, left) != kOk) PqNoMemory(gsv);
      return SetOperator(right, op, op_argument);
    }
    left = NewParent(gsv, parser, op, op_argument, left);
  }
  if (right_joins) {
    PqNodeAddChildren(gsv, left, right->children.span());
    // Only the emptied parent goes; its children now hang from `left`.
    PqNodeFree(gsv, parser, right);
  } else {
    AddChild(gsv, left, right);
  }
  // Also needed when `left` was a comma list, which takes on the real operator here.
  return SetOperator(left, op, op_argument);
}

std::string PqPhraseToStr(GlobalState* gsv, const PqParse* parser, const PqNode* node, std::string_view separator) {
  const bool is_phrase = node->op == Operator::kDefaultPhrase || node->op == Operator::kPhrase;
  // A phrase that still has a span is one written as a single word, so its own text is returned.
  // Otherwise the children are joined in order: big, red and dog with a blank give "big red dog".
  if (node->kind == PqNodeKind::kWord || (is_phrase && node->span.length > 0)) {
    return std::string(parser->view(node->span));
  }
  if (!is_phrase) {
    MSG_internal(gsv, kInternalError, "PqPhraseToStr: the node is no phrase");
    throw PqUnwind();
  }
  std::string text;
  for (const PqNode* child : node->children) {
    if (child != node->children[0]) text += separator;
    text += PqPhraseToStr(gsv, parser, child, separator);
  }
  return text;
}

std::string PqNumberText(const PqParse* parser, PqSpan span) {
  // The parsing functions want a C string, and a span has no NUL at its end. Anything after the
  // first 31 characters is ignored.
  return std::string(parser->view(span).substr(0, kMaxNumberText));
}

}  // namespace zum

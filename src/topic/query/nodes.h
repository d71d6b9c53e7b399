// How the lexer and the grammar make and join the nodes of a parse tree. For this folder only: any of these routines
// may throw `PqUnwind`. Those that take a node return the one that stands for it afterwards.
#pragma once

#include <span>
#include <string>

#include "topic/query/parse_tree.h"

namespace zum {

/// Leaves a parse, after the reason has been reported, for the routine that began it.
struct PqUnwind {};

[[noreturn]] void PqNoMemory(GlobalState* gsv);
/// A copy of any length, for `HEAP_free_huge`. This alone does not throw: it gives null after a report.
char* PqStrdup(GlobalState* gsv, Heap* heap, std::string_view text);

PqNode* PqNodeNew(GlobalState* gsv, PqParse* parser, PqNodeKind kind);
/// Frees the node but not its children.
void PqNodeFree(GlobalState* gsv, PqParse* parser, PqNode* node);
void PqNodeAddChildren(GlobalState* gsv, PqNode* node, std::span<PqNode* const> children);

PqNode* PqLeafNew(GlobalState* gsv, PqParse* parser, TopicOp op, PqSpan word);
/// A leaf for one word, or a Phrase of leaves for several, over the spans of `words` in the parser's text.
PqNode* PqLeavesOf(GlobalState* gsv, PqParse* parser, TopicOp op, std::span<const PqSpan> words);
/// The leaves of the words of a quoted text, between its blanks.
PqNode* PqWordLeaves(GlobalState* gsv, PqParse* parser, TopicOp op, PqSpan text);
/// A comparison of a field, whose name may be empty, with the words of `value`.
PqNode* PqFieldNode(GlobalState* gsv, PqParse* parser, PqSpan field, TopicOp op, const PqNode* value);

PqNode* PqNodeClose(PqNode* node);
PqNode* PqNodeNot(PqNode* node);
// A malformed or second weight or argument is ignored with a warning.
PqNode* PqNodeWeight(GlobalState* gsv, PqParse* parser, PqNode* node, PqSpan weight);
PqNode* PqNodeArg(GlobalState* gsv, PqParse* parser, PqNode* node, PqSpan argument);
/// Notes Case, Many or Order.
PqNode* PqNodeMark(PqNode* node, Modifiers mark);

/// Gives `op` to an open node or a list, and puts any other node under a new one of `op`.
PqNode* PqNodeApplyOp(GlobalState* gsv, PqParse* parser, PqNode* node, TopicOp op, std::int32_t op_argument);
/// Joins two operands under `op`. An operand that is an open node of `op` gives its children instead.
PqNode* PqNodeCombine(GlobalState* gsv, PqParse* parser, TopicOp op, std::int32_t op_argument, PqNode* left,
                      PqNode* right);

/// The words of a leaf or phrase joined by `separator`.
std::string PqPhraseToStr(GlobalState* gsv, const PqParse* parser, const PqNode* node, std::string_view separator);

/// The start of a span's text: as much of it as is read for a weight or an argument.
std::string PqNumberText(const PqParse* parser, PqSpan span);

}  // namespace zum

/*
 * Compiles a tree of combining operators into 16-bit code for a stack machine. A first pass reads
 * the topics into nodes, gives them cells and counts the code words; a second emits the operands
 * before the operator that combines them. A topic reached by several links has a single node, so a
 * combining one is computed once, saved in a slot and loaded at its other uses. The nodes' cells
 * carry this state between the passes, which must therefore run in that order.
 */
#include "topic/programs/score_program.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/base/global_state.h"
#include "core/base/scope_guard.h"
#include "core/runtime/message.h"
#include "messages/programs.h"
#include "messages/topics.h"
#include "topic/model/attributes.h"
#include "topic/model/editing.h"
#include "topic/model/errors.h"
#include "topic/model/node_values.h"
#include "topic/model/tree.h"
#include "topic/model/weights.h"

namespace zum {
namespace {

// Opcode, operand and weight; a negation has no operand word.
constexpr std::size_t kInstructionWords = 3;
constexpr std::size_t kNegationWords = 2;
/// Bounds the recursion, and leaves room for a chain that fills the interpreter's stack.
constexpr std::size_t kMaxNesting = kMaxScoreStack + kMaxScoreStack / 2;

struct Node;

// One use of a node by its parent. The pointer goes into the compiler's map, which is an
// unordered_map because that does not move its elements as it grows.
struct Operand {
  Node* node;
  std::uint8_t weight;
  bool negated;
};

/// A topic as the compiler has read it.
struct Node {
  TopicId topic = kNoTopic;
  TopicOp op;
  bool is_leaf = false;
  bool is_empty = false;  ///< Has no leaf below it, and so no code.
  NodeCell cell;
  std::vector<Operand> operands;
};

// Packs the assigned bit, the kind and a 13-bit index: graded leaf 5 becomes 0x8000 | 0x2000 | 5 =
// 0xA005. An index above 8191 would lose its upper bits, but every leaf or slot adds at least
// three words, so the limit on code size refuses such a program first.
NodeCell MakeCell(CellKind kind, std::size_t index) {
  return {static_cast<std::uint16_t>(NodeCell::kAssigned | ToNumber(kind) | (index & NodeCell::kIndexMask))};
}

/// A thesaurus word counts as having Many.
bool IsGraded(TopicOp op) { return TpopScoreKind(op) == ScoreKind::kScoreByte || op.code == Operator::kThesaurus; }

// `operand_count` leaves out empty operands, so an And with one operand left is a Single. A root
// whose operator is none of those listed is compiled as an Accrue.
ScoreOp WeightedOpcode(TopicOp op, std::size_t operand_count) {
  if (operand_count == 1 && !TpopIsUnary(op)) return ScoreOp::kSingle;
  switch (op.code) {
    case Operator::kAnd:
      return ScoreOp::kAnd;
    case Operator::kOr:
      return ScoreOp::kOr;
    case Operator::kAverage:
      return ScoreOp::kAverage;
    case Operator::kSum:
      return ScoreOp::kSum;
    case Operator::kProduct:
      return ScoreOp::kProduct;
    case Operator::kComplement:
      return ScoreOp::kComplement;
    case Operator::kYesNo:
      return ScoreOp::kYesNo;
    default:
      return ScoreOp::kAccrue;
  }
}

// Relies on each Full opcode being the weighted one plus 1: And is 3 and AndFull 4.
ScoreOp CombiningOpcode(TopicOp op, std::size_t operand_count, std::uint8_t weight) {
  return static_cast<ScoreOp>(ToNumber(WeightedOpcode(op, operand_count)) + (weight == kFullWeight ? 1 : 0));
}

using NodeSet = std::unordered_set<const Node*>;

/// Adds the leaves of which one must hold for `node` to hold. False when there is no such set.
bool CollectAlternatives(const Node& node, NodeSet* seen, std::vector<NodeCell>* leaves) {
  // Or(a, Accrue(b, c)) gives a, b and c. Or(a, not b) gives none, since a document can satisfy it
  // by lacking b. After false, `leaves` may hold part of a set and must be thrown away.
  if (node.is_leaf) {
    leaves->push_back(node.cell);
    return true;
  }
  if (node.op != Operator::kOr && node.op != Operator::kAccrue) return false;
  // The leaves of a node met before are in the list already. Had it failed, the whole search would
  // have ended there.
  if (!seen->insert(&node).second) return true;
  return std::all_of(node.operands.begin(), node.operands.end(), [&](const Operand& operand) {
    return !operand.negated && CollectAlternatives(*operand.node, seen, leaves);
  });
}

/// Reads the tree once, which gives each node its cell and the code its size, and then emits the code.
class ScoreCompiler {
 public:
  ScoreCompiler(GlobalState* gsv, TopicId root, ScoreProgram* program) : gsv_(gsv), root_(root), program_(*program) {}

  StatusCode compile() {
    Node* root = nullptr;
    ZUM_TRY(measure(root_, 1, &root));
    // One more word for the final Stop.
    const std::size_t code_size = words_ + 1;
    if (code_size > kMaxScoreCode) return TopError(gsv_, root_, msg::kProgramTooLarge, true, code_size, kMaxScoreCode);
    // Nothing is left to compute, so the code and layout stay empty, but the cells are still
    // published.
    if (root->is_empty) return publish_cells();

    ZUM_TRY(allocate(code_size));
    NodeSet seen;
    // Groups are collected for a root And without an internal number; under another operator no
    // single operand has to hold.
    if (root->op == Operator::kAnd && !is_numbered(root_)) ZUM_TRY(collect_required(*root, &seen));
    ZUM_TRY(emit({root, kFullWeight, false}));
    if (program_.largest_depth > kMaxScoreStack) {
      return TopError(gsv_, root_, msg::kProgramStackTooDeep, true, program_.largest_depth, kMaxScoreStack);
    }
    // Must come before the Stop, because it finds the root's instruction as the last three words
    // written.
    if (mode() == EvalMode::kDeliverOperands) ZUM_TRY(deliver_operands());
    put(ToNumber(ScoreOp::kStop));
    lay_out();
    return publish_cells();
  }

 private:
  /// Counts the words for one use of a topic, apart from a negation.
  StatusCode measure(TopicId topic, std::size_t nesting, Node** out) {
    if (nesting > kMaxNesting) return TopError(gsv_, root_, msg::kTopicTooDeep, true, kMaxNesting);
    // The map makes a topic used twice one node. A later visit adds the words of that use, and for
    // a combining node that was inline so far, a slot as well.
    const auto [entry, first_visit] = nodes_.try_emplace(topic);
    Node& node = entry->second;
    *out = &node;
    if (first_visit) {
      node.topic = topic;
      ZUM_TRY(TopGetOp(gsv_, topic, &node.op));
      // The root is never a leaf, even if its operator does not combine or it has a number.
      node.is_leaf = topic != root_ && (!TpopIsCombining(node.op) || is_numbered(topic));
      if (!node.is_leaf) return measure_combining(&node, nesting);
      node.cell =
          IsGraded(node.op) ? MakeCell(CellKind::kGraded, graded_count_++) : MakeCell(CellKind::kPlain, plain_count_++);
    } else if (!node.cell.assigned()) {
      // Only a damaged set leads back to a node whose operands are still being read.
      return TopError(gsv_, root_, msg::kTopicTooDeep, true, kMaxNesting);
    } else if (node.cell.kind() == CellKind::kInline) {
      share(&node);
    }
    words_ += kInstructionWords;
    return kOk;
  }

  StatusCode measure_combining(Node* node, std::size_t nesting) {
    // The number is taken before the operands are read, so a parent comes before its children, but
    // the cell is stored after them. Until then it is unassigned, which is how measure() notices a
    // loop.
    const NodeCell cell = MakeCell(CellKind::kInline, static_cast<std::size_t>(program_.combining_count++));
    std::vector<TopicId> links;
    ZUM_TRY(TopLinks(gsv_, node->topic, Chain::kChildren, &links));
    for (const TopicId link : links)
      ZUM_TRY(measure_operand(node, link, nesting + 1));

    node->cell = cell;
    node->is_empty = std::all_of(node->operands.begin(), node->operands.end(),
                                 [](const Operand& operand) { return operand.node->is_empty; });
    if (node->is_empty) return kOk;
    words_ += kInstructionWords;
    if (mode() == EvalMode::kKeepNodes) {
      share(node);
      words_ += kInstructionWords;
    }
    return kOk;
  }

  StatusCode measure_operand(Node* parent, TopicId link, std::size_t nesting) {
    LinkWeight weight;
    ZUM_TRY(TopGetWeight(gsv_, link, &weight));
    // A link without a weight takes the default of its parent's operator, which for Accrue is its
    // own value.
    if (weight.weight == kNoWeight) weight.weight = parent->op == Operator::kAccrue ? kAccrueWeight : kFullWeight;
    TopicId topic = kNoTopic;
    ZUM_TRY(TopGetInt(gsv_, link, TopicAttr::kChild, &topic));
    Node* child = nullptr;
    ZUM_TRY(measure(topic, nesting, &child));
    // Nothing is emitted for an empty operand, so its negation needs no room.
    if (weight.negate && !child->is_empty) words_ += kNegationWords;
    parent->operands.push_back({child, weight.weight, weight.negate});
    return kOk;
  }

  /// Gives the node a slot, and counts the instruction that saves its value there.
  void share(Node* node) {
    node->cell = MakeCell(CellKind::kShared, program_.slot_count++);
    words_ += kInstructionWords;
  }

  // Binds the arrays to the root heap and sizes the code and the leaf tables. emit_leaf takes a
  // null entry for a leaf without a program, so the tables have to start out null.
  StatusCode allocate(std::size_t code_size) {
    program_.code = {gsv_, gsv_->root_heap};
    program_.plain = {gsv_, gsv_->root_heap};
    program_.graded = {gsv_, gsv_->root_heap};
    program_.required = {gsv_, gsv_->root_heap};
    const bool allocated = program_.code.resize(code_size) == kOk && program_.plain.resize(plain_count_) == kOk &&
                           program_.graded.resize(graded_count_) == kOk;
    return allocated ? kOk : ReportError(gsv_, msg::kProgramOutOfMemory);
  }

  // Flattens nested Ands: And(a, And(b, Or(c, d))) gives the groups {a}, {b} and {c, d}. A negated
  // operand gives none, because a document has to lack it. `seen` keeps an And that is used twice
  // from giving its groups twice.
  StatusCode collect_required(const Node& conjunction, NodeSet* seen) {
    if (!seen->insert(&conjunction).second) return kOk;
    for (const Operand& operand : conjunction.operands) {
      if (operand.negated) continue;
      const Node& node = *operand.node;
      ZUM_TRY(!node.is_leaf && node.op == Operator::kAnd ? collect_required(node, seen) : add_group(node));
    }
    return kOk;
  }

  StatusCode add_group(const Node& node) {
    NodeSet seen;
    std::vector<NodeCell> leaves;
    if (node.is_empty || !CollectAlternatives(node, &seen, &leaves)) return kOk;
    // The number is taken once the set is known to exist, so the groups are numbered without gaps.
    const auto group = static_cast<std::uint16_t>(program_.group_count++);
    for (const NodeCell leaf : leaves) {
      if (program_.required.push_back({group, leaf}) != kOk) return ReportError(gsv_, msg::kProgramOutOfMemory);
    }
    return kOk;
  }

  /// A negation carries the weight in place of what it negates.
  StatusCode emit(const Operand& operand) {
    Node& node = *operand.node;
    // In a negation the operand is emitted at full weight, and the weight of the link follows the
    // Negate opcode.
    const std::uint8_t weight = operand.negated ? kFullWeight : operand.weight;
    if (node.is_leaf) {
      ZUM_TRY(emit_leaf(node, weight));
    } else if (!node.cell.assigned()) {
      // The code of this node has been emitted and its value saved, so this use loads the slot
      // with a weight of its own.
      push(ScoreOp::kLoad, node.cell, weight);
    } else {
      ZUM_TRY(emit_combining(&node, weight));
    }
    if (operand.negated) {
      put(ToNumber(ScoreOp::kNegate));
      put(TopWeightToQ15(operand.weight));
    }
    return kOk;
  }

  // A leaf gets its program at its first use and further uses push the same index, so a topic used
  // three times is compiled once.
  StatusCode emit_leaf(const Node& node, std::uint8_t weight) {
    const bool graded = node.cell.kind() == CellKind::kGraded;
    EvalProgram*& leaf = (graded ? program_.graded : program_.plain)[node.cell.index()];
    // Leaf programs are given the address of this program's context, except in the mode that
    // delivers operands, where they get none.
    EvalContext* context = mode() != EvalMode::kDeliverOperands ? &program_.context : nullptr;
    if (leaf == nullptr) ZUM_TRY(EvprogNew(gsv_, &leaf, node.topic, context));
    push(graded ? ScoreOp::kGradedLeaf : ScoreOp::kPlainLeaf, node.cell, weight);
    return kOk;
  }

  StatusCode emit_combining(Node* node, std::uint8_t weight) {
    std::size_t count = 0;
    for (const Operand& operand : node->operands) {
      if (operand.node->is_empty) continue;
      ZUM_TRY(emit(operand));
      ++count;
    }
    // The operands on the stack become one value: for And(a, b, c) the depth goes 1, 2, 3 and back
    // to 1. The count is at least 1, as a node that is not empty has an operand that is not empty.
    depth_ -= count - 1;
    const bool shared = node->cell.kind() == CellKind::kShared;
    // A shared value is combined at full weight, so that each use can carry its own: the first one
    // in Save, the later ones in Load.
    const std::uint8_t own_weight = shared ? kFullWeight : weight;
    instruction(CombiningOpcode(node->op, count, own_weight), count, own_weight);
    if (shared) {
      // Flips the bit off, which is right because emit() sends a node here while the bit is set
      // and to Load afterwards.
      node->cell.bits ^= NodeCell::kAssigned;
      instruction(ScoreOp::kSave, node->cell.index(), weight);
    }
    return kOk;
  }

  // The depth grows here and shrinks in emit_combining; its maximum is compared with the stack
  // limit when all code is out.
  void push(ScoreOp opcode, NodeCell cell, std::uint8_t weight) {
    instruction(opcode, cell.index(), weight);
    program_.largest_depth = std::max(program_.largest_depth, static_cast<std::uint16_t>(++depth_));
  }

  void instruction(ScoreOp opcode, std::size_t operand, std::uint8_t weight) {
    put(ToNumber(opcode));
    put(static_cast<std::uint16_t>(operand));
    put(TopWeightToQ15(weight));
  }

  // Has no bounds check: the array was sized from the words that measure() counted.
  void put(std::uint16_t word) { program_.code[position_++] = word; }

  // Turns the root's combining instruction into a Deliver and leaves its operand count in place.
  StatusCode deliver_operands() {
    const std::size_t root_instruction = position_ - kInstructionWords;
    program_.code[root_instruction] = ToNumber(ScoreOp::kDeliver);
    const auto count = static_cast<std::int16_t>(program_.code[root_instruction + 1]);
    // An operand count of 0 in the context accepts any number, and another value must match.
    // EvaccCompile hands the count back to the caller's context, so a second compilation with that
    // context must give as many operands.
    const std::int16_t expected = std::exchange(program_.context.operand_count, count);
    if (expected == 0 || expected == count) return kOk;
    return TopError(gsv_, root_, msg::kProgramOperandsDiffer, true, count, expected);
  }

  // Lays the parts end to end: header, 32-bit tables, then the 16-bit slots and code, so that the
  // tables stay on 4-byte boundaries. With 2 plain leaves, 1 graded, 1 slot and 10 code words the
  // offsets are 40, 48, 52 and 54, and the total is 74.
  void lay_out() {
    constexpr std::size_t kOffsetBytes = sizeof(std::uint32_t);
    constexpr std::size_t kWordBytes = sizeof(std::uint16_t);
    ScoreLayout& layout = program_.layout;
    layout.plain_table = ScoreLayout::kHeaderBytes;
    layout.graded_table = static_cast<std::uint32_t>(layout.plain_table + kOffsetBytes * plain_count_);
    layout.slots = static_cast<std::uint32_t>(layout.graded_table + kOffsetBytes * graded_count_);
    layout.code = static_cast<std::uint32_t>(layout.slots + kWordBytes * program_.slot_count);
    layout.total = static_cast<std::uint32_t>(layout.code + kWordBytes * program_.code.size());
  }

  /// The caller's array is only written: what another program left in it would be no index of this one.
  StatusCode publish_cells() {
    // Writes the cells as emission left them, so a shared node whose code is out has its assigned
    // bit cleared.
    if (mode() != EvalMode::kKeepNodes || program_.context.cells == nullptr) return kOk;
    for (const auto& [topic, node] : nodes_)
      ZUM_TRY(TopTempSet(gsv_, program_.context.cells, topic, node.cell.bits));
    return kOk;
  }

  // The attribute is read as a signed 16-bit value; zero and negative ones do not count as a
  // number.
  bool is_numbered(TopicId topic) const { return static_cast<std::int16_t>(TopAttr(gsv_, topic, TopicAttr::kIid)) > 0; }
  EvalMode mode() const { return program_.context.mode; }

  GlobalState* gsv_;
  TopicId root_;
  ScoreProgram& program_;
  std::unordered_map<TopicId, Node> nodes_;
  std::size_t words_ = 0;
  std::size_t plain_count_ = 0;
  std::size_t graded_count_ = 0;
  std::size_t position_ = 0;
  std::size_t depth_ = 0;
};

}  // namespace

// Works on a copy of `context`. Only the operand count goes back to the caller's, and only after
// success. The guard frees the program and the leaves compiled so far if a step fails.
StatusCode EvaccCompile(GlobalState* gsv, EvalProgram* program, TopicId topic, EvalContext* context) {
  program->score = HeapNew<ScoreProgram>(gsv, gsv->root_heap);
  if (program->score == nullptr) return ReportFailure(gsv, msg::kProgramOutOfMemory);
  ScopeGuard undo([&] { EvaccFree(gsv, program); });

  if (context != nullptr) program->score->context = *context;
  if (ScoreCompiler(gsv, topic, program->score).compile() != kOk) return kFailed;
  if (context != nullptr) context->operand_count = program->score->context.operand_count;
  undo.dismiss();
  return kOk;
}

// The tables hold plain pointers, so the leaf programs are freed one by one before the structure
// that lists them. With no score program it does nothing.
void EvaccFree(GlobalState* gsv, EvalProgram* program) {
  ScoreProgram* code = std::exchange(program->score, nullptr);
  if (code == nullptr) return;
  for (EvalProgram* leaf : code->plain)
    EvprogFree(gsv, leaf);
  for (EvalProgram* leaf : code->graded)
    EvprogFree(gsv, leaf);
  HeapDelete(gsv, gsv->root_heap, code);
}

}  // namespace zum

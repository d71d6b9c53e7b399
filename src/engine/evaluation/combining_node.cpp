// A combining node evaluates its leaves, each for the whole partition, and then runs its program for each document.

#include <algorithm>
#include <vector>

#include "core/base/bytes.h"
#include "core/ranges/bit_vector.h"
#include "core/tasks/task.h"
#include "engine/evaluation/cost_order.h"
#include "engine/evaluation/nodes.h"
#include "engine/scoring/score_interpreter.h"

namespace zum {
namespace {

// The work between two yields.
constexpr std::size_t kLeavesPerSlice = 16;
constexpr std::size_t kCodeWordsPerSlice = 24576;
constexpr std::size_t kLeastDocumentsPerSlice = 24;

// The state of one run. `evaluated_` makes sure a leaf runs once, though groups may share it and
// the final loop visits every leaf. `narrowed_` owns the bitmap that `context_.restriction` points
// to after the first group.
class CombState {
 public:
  CombState(GlobalState* gsv, const ScoreProgram& program, const EvalCtx& context)
      : gsv_(gsv),
        program_(program),
        context_(context),
        part_(*context.part),
        evaluated_(program.plain.size() + program.graded.size()),
        saved_(program.slot_count) {
    // Changed in the node's own copy, from which each leaf's context is made, so leaves do not
    // inherit `kStore`.
    if (context_.store_mode == StoreMode::kStore) context_.store_mode = StoreMode::kEvaluate;
  }

  // Groups come first, in the order given, since each one cuts down the documents that later
  // leaves must look at. The remaining leaves follow, and the program runs only when every result
  // is in place.
  StatusCode CombRun(std::span<const LeafGroup> groups) {
    ZUM_TRY(CombLayout());
    for (const LeafGroup& group : groups) {
      ZUM_TRY(narrow_by(group));
      // No document can pass any more, so the other leaves and the program are skipped and the
      // output stays as the caller left it.
      if (BIT_count(context_.restriction, part_.document_count) == 0) return kOk;
    }
    for (std::size_t leaf = 0; leaf < evaluated_.size(); ++leaf) {
      if (leaf % kLeavesPerSlice == 0) ZUM_TRY(yield());
      ZUM_TRY(evaluate(leaf));
    }
    // Long programs get fewer documents per slice: 100 code words give 24576 / 100 + 24 = 269, and
    // 100000 words give 0 + 24. The code cannot be empty here, because `EvCombNode` returns before
    // that.
    const std::size_t slice = kCodeWordsPerSlice / data_.code.size() + kLeastDocumentsPerSlice;
    for (std::size_t first = 0; first < data_.documents; first += slice) {
      ZUM_TRY(yield());
      RetScoreRun(data_, context_.output.data(), context_.restriction, first, std::min(slice, data_.documents - first));
    }
    return kOk;
  }

 private:
  StatusCode yield() const { return TASK_wait(gsv_, TaskWaitKind::kYield); }

  StatusCode CombLayout() {
    const bool delivers = program_.context.mode == EvalMode::kDeliverOperands;
    data_ = {.code = program_.code.span(),
             .documents = part_.document_count,
             .saved = saved_.data(),
             .delivered = delivers ? static_cast<std::size_t>(program_.context.operand_count) : 0};
    // `delivered` is 0 unless operands are delivered, so the test matters only in that mode.
    if (context_.output.size() < data_.delivered * data_.documents) {
      return MSG_internal(gsv_, kInternalError, "CombLayout: no room for %d scores", program_.context.operand_count);
    }
    const std::size_t bitmaps = program_.plain.size() * part_.bitmap_bytes();
    // One buffer holds the bitmaps of the plain leaves, then a byte per document for each graded
    // leaf. It must start zeroed: a node may succeed without writing, as `EvCombNode` does for an
    // empty group, and that has to read as no hits.
    ZUM_TRY(AllocateZeroed(gsv_, &results_, bitmaps + program_.graded.size() * data_.documents));
    data_.bitmaps = results_.data();
    data_.score_bytes = results_.data() + bitmaps;
    return kOk;
  }

  // Leaves are numbered through, the plain ones first.
  bool is_plain(std::size_t leaf) const { return leaf < program_.plain.size(); }
  // With 3 plain leaves, graded cell 0 is leaf 3.
  std::size_t number_of(NodeCell cell) const {
    return cell.index() + (cell.kind() == CellKind::kPlain ? 0 : program_.plain.size());
  }
  std::uint8_t* result_of(std::size_t leaf) const {
    return is_plain(leaf) ? data_.bitmap(leaf) : data_.scores(leaf - program_.plain.size());
  }

  StatusCode evaluate(std::size_t leaf) {
    if (evaluated_[leaf]) return kOk;
    evaluated_[leaf] = true;
    // Copied at the time of the call, so the leaf sees the restriction as narrowed so far. A
    // result made earlier under a wider restriction is kept and reused.
    EvalCtx child = context_;
    child.kind = is_plain(leaf) ? ScoreKind::kHitBit : ScoreKind::kScoreByte;
    child.output = {result_of(leaf), ResultBytes(part_, child.kind)};
    return EvPartNode(gsv_, is_plain(leaf) ? *program_.plain[leaf] : *program_.graded[leaf - program_.plain.size()],
                      child);
  }

  /// Keeps the documents that a leaf of the group finds. The caller's restriction stays as it is: its other operands
  /// need it.
  StatusCode narrow_by(const LeafGroup& group) {
    HeapVector<std::uint8_t> found;
    ZUM_TRY(AllocateZeroed(gsv_, &found, part_.bitmap_bytes()));
    // Graded leaves give score bytes, which are turned into bits here before they can join the
    // union.
    std::vector<std::uint8_t> converted(found.size());
    for (const NodeCell cell : group.leaves) {
      const std::size_t leaf = number_of(cell);
      ZUM_TRY(yield());
      ZUM_TRY(evaluate(leaf));
      const std::uint8_t* bits = result_of(leaf);
      if (!is_plain(leaf)) {
        EvVectorConvert(bits, converted.data(), data_.documents, VectorConversion::kScoresToBits);
        bits = converted.data();
      }
      BIT_combine(gsv_, found.data(), bits, data_.documents, BitOp::kOr);
    }
    // A null restriction means that no document is excluded, so there is nothing to intersect.
    if (context_.restriction != nullptr) {
      BIT_combine(gsv_, found.data(), context_.restriction, data_.documents, BitOp::kAnd);
    }
    // Must come after the intersection: from the second group on, the old restriction is the very
    // buffer that this move replaces. The pointer is then set to the new one.
    narrowed_ = std::move(found);
    context_.restriction = narrowed_.data();
    return kOk;
  }

  GlobalState* gsv_;
  const ScoreProgram& program_;
  EvalCtx context_;
  const RetPart& part_;
  std::vector<bool> evaluated_;
  std::vector<std::uint16_t> saved_;
  HeapVector<std::uint8_t> results_;
  HeapVector<std::uint8_t> narrowed_;
  ScoreData data_;
};

}  // namespace

// An empty group means that no document can match, which is a success with untouched output. In
// `kBuild` mode no groups are made, so nothing is narrowed and all leaves run in the plain loop.
StatusCode EvCombNode(GlobalState* gsv, const EvalProgram& node, const EvalCtx& context) {
  const ScoreProgram& program = *node.score;
  if (program.code.empty()) return kOk;
  std::vector<LeafGroup> groups;
  if (context.store_mode != StoreMode::kBuild) {
    const StatusCode ordered = CombCostOrder(gsv, program, context.part, &groups);
    if (ordered != kOk) return ordered == kGroupIsEmpty ? kOk : kFailed;
  }
  return CombState(gsv, program, context).CombRun(groups) == kOk ? kOk : kFailed;
}

}  // namespace zum

#include "engine/scoring/score_interpreter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <functional>
#include <iterator>
#include <numeric>
#include <optional>
#include <utility>
#include <vector>

#include "core/base/bytes.h"
#include "engine/scoring/scores.h"
#include "topic/programs/score_program.h"

namespace zum {
namespace {

/// From 0 to `kOne`.
using Value = std::uint32_t;
using Stack = std::array<Value, kMaxScoreStack + 1>;

constexpr Value kOne = 0x8000;

/// The only opcode without an operand, besides `ScoreOp::kStop`. The compiler has no use for it.
constexpr auto kNoOperation = static_cast<ScoreOp>(2);

/// One instruction of a checked program: a negation carries no weight, and `kStop` neither operand nor weight.
struct Instruction {
  ScoreOp op;
  std::uint16_t operand = 0;
  Value weight = 0;
};

/// The instruction at `*code`, which is moved past it; no-operations are passed over.
inline Instruction NextInstruction(const std::uint16_t** code) {
  for (;;) {
    const auto op = static_cast<ScoreOp>(*(*code)++);
    if (op == kNoOperation) continue;
    if (op == ScoreOp::kStop) return {.op = op};
    const std::uint16_t operand = *(*code)++;
    if (op == ScoreOp::kNegate) return {.op = op, .operand = operand};
    return {.op = op, .operand = operand, .weight = *(*code)++};
  }
}

constexpr Value Times(Value a, Value b) { return (a * b) >> 15; }
constexpr Value FromScore(Score score) { return std::min(score, kMaxScore) * kOne / kMaxScore; }
constexpr Score ToScore(Value value) { return static_cast<Score>((value * kMaxScore + kOne / 2) >> 15); }

/// The values below the accumulator that an instruction takes, top first, as rounding depends on their order.
class Operands {
 public:
  Operands(const Value* top, std::size_t count) : top_(top), count_(count) {}

  auto begin() const { return std::reverse_iterator(top_); }
  auto end() const { return std::reverse_iterator(top_ - count_); }
  Value size() const { return static_cast<Value>(count_); }

 private:
  const Value* top_;
  std::size_t count_;
};

/// How each operator combines the accumulator with the operands below it, the one table for a document scored alone
/// and for documents side by side: `visit(start, step, finish)`, where `start` takes the accumulator, `step` folds in
/// each operand from the top of the stack down, and `finish` takes the folded value and the number of values combined.
/// False when `op` is no operator.
template <typename Visit>
bool WithCombination(ScoreOp op, Visit visit) {
  const auto same = [](Value a) { return a; };
  const auto keep = [](Value a, Value) { return a; };
  const auto minimum = [](Value a, Value b) { return std::min(a, b); };
  const auto maximum = [](Value a, Value b) { return std::max(a, b); };
  const auto add = [](Value a, Value b) { return a + b; };
  const auto times = [](Value a, Value b) { return Times(a, b); };
  const auto doubt = [](Value a) { return kOne - a; };
  using enum ScoreOp;
  switch (op) {
    case kAnd:
    case kAndFull:
      visit(same, minimum, keep);
      return true;
    case kOr:
    case kOrFull:
      visit(same, maximum, keep);
      return true;
    case kAverage:
    case kAverageFull:
      visit(same, add, [](Value sum, Value values) { return sum / values; });
      return true;
    case kAccrue:
    case kAccrueFull:
      visit(
          doubt, [](Value left, Value b) { return Times(left, kOne - b); },
          [](Value left, Value) { return kOne - left; });
      return true;
    case kSum:
    case kSumFull:
      visit(same, add, [](Value sum, Value) { return std::min(sum, kOne); });
      return true;
    case kProduct:
    case kProductFull:
      visit(same, times, keep);
      return true;
    case kComplement:
    case kComplementFull:
      visit(doubt, keep, keep);
      return true;
    case kYesNo:
    case kYesNoFull:
      visit(same, keep, [](Value a, Value) { return a != 0 ? kOne : 0; });
      return true;
    case kSingle:
    case kSingleFull:
      visit(same, keep, keep);
      return true;
    default:
      return false;
  }
}

/// False when `op` is no operator.
bool Combine(ScoreOp op, Operands others, Value* value) {
  return WithCombination(op, [&](auto start, auto step, auto finish) {
    *value = finish(std::accumulate(others.begin(), others.end(), start(*value), step), others.size() + 1);
  });
}

/// False at an unknown opcode. The "Full" forms carry the weight 1, so they need no code of their own.
bool ScoreDocument(const ScoreData& data, std::size_t document, Stack* stack, std::uint8_t* output) {
  Value value = 0;
  Value* top = stack->data();
  for (const std::uint16_t* code = data.code.data();;) {
    const auto [op, operand, weight] = NextInstruction(&code);
    if (op == ScoreOp::kStop) break;
    if (op == ScoreOp::kNegate) {
      value = value == 0 ? operand : 0;
      continue;
    }
    switch (op) {
      case ScoreOp::kPlainLeaf:
        *top++ = std::exchange(value, BitTest(data.bitmap(operand), document) ? kOne : 0);
        break;
      case ScoreOp::kGradedLeaf:
        *top++ = std::exchange(value, FromScore(data.scores(operand)[document]));
        break;
      case ScoreOp::kLoad:
        *top++ = std::exchange(value, data.saved[operand]);
        break;
      case ScoreOp::kSave:
        data.saved[operand] = static_cast<std::uint16_t>(value);
        break;
      case ScoreOp::kDeliver: {
        const Operands others(top, operand - 1U);
        *output = ToScore(value);
        std::transform(others.begin(), others.end(), output + 1, ToScore);
        top -= others.size();
        break;
      }
      default:
        if (!Combine(op, Operands(top, operand - 1U), &value)) return false;
        top -= operand - 1;
    }
    value = Times(value, weight);
  }
  if (data.delivered == 0) *output = ToScore(value);
  return true;
}

bool IsCombining(ScoreOp op) {
  Value probe = 0;
  const Value none = 0;
  return Combine(op, Operands(&none, 0), &probe);
}

/// What a walk over the code finds, which is the same for every document, as the code has no jumps.
struct CodeShape {
  bool blockwise = false;  ///< Whether the documents may be scored side by side, with the same results.
  std::size_t depth = 0;   ///< The most values that the stack holds.
  std::size_t slots = 0;
};

/// Scoring documents side by side needs every opcode known, the stack within its bounds, every slot saved in a
/// document before it is loaded, and the scores delivered within the document's own room, so that no document sees or
/// overwrites another's values.
/// Follows one instruction with an operand, but a negation, on the stack's depth and the saved slots. False where the
/// documents may not be scored side by side.
bool FollowStep(ScoreOp op, std::uint16_t operand, std::size_t delivered, std::size_t* depth,
                std::vector<bool>* saved) {
  switch (op) {
    case ScoreOp::kPlainLeaf:
    case ScoreOp::kGradedLeaf:
      ++*depth;
      return true;
    case ScoreOp::kLoad:
      if (operand >= saved->size() || !(*saved)[operand]) return false;
      ++*depth;
      return true;
    case ScoreOp::kSave:
      if (operand >= saved->size()) saved->resize(operand + 1U);
      (*saved)[operand] = true;
      return true;
    default:
      if (op == ScoreOp::kDeliver ? operand > delivered : !IsCombining(op)) return false;
      if (operand == 0 || operand - 1U > *depth) return false;
      *depth -= operand - 1U;
      return true;
  }
}

/// Scoring documents side by side needs every opcode known, the stack within its bounds, every slot saved in a
/// document before it is loaded, and the scores delivered within the document's own room, so that no document sees or
/// overwrites another's values.
CodeShape ShapeOf(std::span<const std::uint16_t> code, std::size_t delivered) {
  CodeShape shape;
  std::vector<bool> saved;
  std::size_t depth = 0;
  for (std::size_t at = 0;;) {
    if (at >= code.size()) return {};
    const auto op = static_cast<ScoreOp>(code[at++]);
    if (op == ScoreOp::kStop) break;
    if (op == kNoOperation) continue;
    const std::size_t operands = op == ScoreOp::kNegate ? 1 : 2;
    if (at + operands > code.size()) return {};
    const std::uint16_t operand = code[at];
    at += operands;
    if (op == ScoreOp::kNegate) continue;
    if (!FollowStep(op, operand, delivered, &depth, &saved)) return {};
    shape.depth = std::max(shape.depth, depth);
    if (shape.depth > kMaxScoreStack) return {};
  }
  shape.blockwise = true;
  shape.slots = saved.size();
  return shape;
}

constexpr std::size_t kLanes = 64;
using Lanes = std::array<Value, kLanes>;

/// A loop of a fixed length, which the compiler may turn into vector instructions.
template <typename Step>
void each(Step step) {
  for (std::size_t lane = 0; lane < kLanes; ++lane)
    step(lane);
}
/// Below this many documents of a block to score, each is scored alone.
constexpr int kFewestSideBySide = 8;

/// Runs the code once for the documents `first` .. `first + kLanes - 1`, `first` a multiple of `kLanes`, as
/// `ScoreDocument` runs it for each. `wanted` has a bit for each document whose output is written.
class BlockScorer {
 public:
  BlockScorer(const ScoreData& data, const CodeShape& shape)
      : data_(data), stack_(shape.depth + 1), saved_(shape.slots) {}

  void score(std::size_t first, std::uint64_t wanted, std::uint8_t* output) {
    Lanes value = zeros_;
    Lanes* top = stack_.data();
    for (const std::uint16_t* code = data_.code.data();;) {
      const Instruction instruction = NextInstruction(&code);
      const ScoreOp op = instruction.op;
      const std::uint16_t operand = instruction.operand;
      const Value weight = instruction.weight;
      if (op == ScoreOp::kStop) break;
      if (op == ScoreOp::kNegate) {
        each([&](std::size_t i) { value[i] = value[i] == 0 ? operand : 0; });
        continue;
      }
      switch (op) {
        case ScoreOp::kPlainLeaf:
          *top++ = value;
          plain_leaf(data_.bitmap(operand) + first / 8, &value);
          break;
        case ScoreOp::kGradedLeaf: {
          *top++ = value;
          const std::uint8_t* scores = data_.scores(operand) + first;
          each([&](std::size_t i) { value[i] = FromScore(scores[i]); });
          break;
        }
        case ScoreOp::kLoad:
          *top++ = value;
          value = saved_[operand];
          break;
        case ScoreOp::kSave:
          each([&](std::size_t i) { saved_[operand][i] = static_cast<std::uint16_t>(value[i]); });
          break;
        case ScoreOp::kDeliver:
          deliver(first, wanted, value, top, operand - 1U, output);
          top -= operand - 1;
          break;
        default:
          combine(op, top, operand - 1U, &value);
          top -= operand - 1;
      }
      if (weight != kOne) each([&](std::size_t i) { value[i] = Times(value[i], weight); });
    }
    if (data_.delivered == 0) write_scores(first, wanted, value, output);
  }

 private:
  /// A leaf's values of the documents from its bits.
  static void plain_leaf(const std::uint8_t* bits, Lanes* value) {
    for (std::size_t byte = 0; byte < kLanes / 8; ++byte) {
      Value* eight = &(*value)[byte * 8];
      const Value set = bits[byte];
      // A bit at a time, each by a shift of its own.
      eight[0] = (set & 0x01) << 15;
      eight[1] = (set & 0x02) << 14;
      eight[2] = (set & 0x04) << 13;
      eight[3] = (set & 0x08) << 12;
      eight[4] = (set & 0x10) << 11;
      eight[5] = (set & 0x20) << 10;
      eight[6] = (set & 0x40) << 9;
      eight[7] = (set & 0x80) << 8;
    }
  }

  /// Writes the accumulator and the `others` values below it into each wanted document's room.
  void deliver(std::size_t first, std::uint64_t wanted, const Lanes& value, const Lanes* top, std::size_t others,
               std::uint8_t* output) const {
    const std::size_t stride = data_.delivered;
    each([&](std::size_t i) {
      if ((wanted >> i & 1) == 0) return;
      std::uint8_t* out = output + (first + i) * stride;
      *out = ToScore(value[i]);
      for (std::size_t k = 0; k < others; ++k)
        out[k + 1] = ToScore(top[-1 - static_cast<std::ptrdiff_t>(k)][i]);
    });
  }

  /// The final scores of the wanted documents.
  static void write_scores(std::size_t first, std::uint64_t wanted, const Lanes& value, std::uint8_t* output) {
    std::array<std::uint8_t, kLanes> scores;
    each([&](std::size_t i) { scores[i] = ToScore(value[i]); });
    if (wanted == ~std::uint64_t{0}) {
      std::copy_n(scores.begin(), kLanes, output + first);
      return;
    }
    for (; wanted != 0; wanted &= wanted - 1) {
      const auto i = static_cast<std::size_t>(std::countr_zero(wanted));
      output[first + i] = scores[i];
    }
  }

  /// As `Combine`, for each document: the operands from the top of the stack down.
  static void combine(ScoreOp op, const Lanes* top, std::size_t count, Lanes* value) {
    WithCombination(op, [&](auto start, auto step, auto finish) {
      each([&](std::size_t i) { (*value)[i] = start((*value)[i]); });
      for (std::size_t k = 1; k <= count; ++k) {
        const Lanes& other = top[-static_cast<std::ptrdiff_t>(k)];
        each([&](std::size_t i) { (*value)[i] = step((*value)[i], other[i]); });
      }
      const auto values = static_cast<Value>(count + 1);
      each([&](std::size_t i) { (*value)[i] = finish((*value)[i], values); });
    });
  }

  const ScoreData& data_;
  std::vector<Lanes> stack_;
  std::vector<Lanes> saved_;
  Lanes zeros_{};  ///< Copied, which is quicker than filling.
};

/// Whether `bits` has at least `kFewestSideBySide` bits set.
bool ManyOf(std::uint64_t bits) {
  for (int i = 0; i < kFewestSideBySide; ++i) {
    if (bits == 0) return false;
    bits &= bits - 1;
  }
  return true;
}

/// The bits of `count` documents from `first` on, the first in the lowest bit.
std::uint64_t BitsAt(const std::uint8_t* bits, std::size_t first, std::size_t count) {
  std::uint64_t word = 0;
  if (first % 8 == 0) {
    for (std::size_t byte = 0; byte * 8 < count; ++byte)
      word |= std::uint64_t{bits[first / 8 + byte]} << (byte * 8);
    return count == kLanes ? word : word & ((std::uint64_t{1} << count) - 1);
  }
  for (std::size_t i = 0; i < count; ++i)
    word |= std::uint64_t{BitTest(bits, first + i)} << i;
  return word;
}

/// Scores each document of the run by itself, until an opcode is unknown.
void ScoreEachDocument(const ScoreData& data, std::uint8_t* output, const std::uint8_t* restriction, std::size_t first,
                       std::size_t count) {
  Stack stack;
  const std::size_t stride = std::max<std::size_t>(data.delivered, 1);
  for (std::size_t document = first; document < first + count; ++document) {
    if (restriction != nullptr && !BitTest(restriction, document)) {
      // Mostly few documents are left, so a byte of the restriction without any is passed at once.
      if (document % 8 == 0 && restriction[document / 8] == 0) document += 7;
      continue;
    }
    if (!ScoreDocument(data, document, &stack, output + document * stride)) return;
  }
}

}  // namespace

void RetScoreRun(const ScoreData& data, std::uint8_t* output, const std::uint8_t* restriction, std::size_t first,
                 std::size_t count) {
  const CodeShape shape = ShapeOf(data.code, data.delivered);
  if (!shape.blockwise) {
    ScoreEachDocument(data, output, restriction, first, count);
    return;
  }
  Stack stack;
  const std::size_t stride = std::max<std::size_t>(data.delivered, 1);
  std::optional<BlockScorer> scorer;
  for (std::size_t block = first, end = first + count; block < end;) {
    // Blocks are aligned, so that the restriction is read by bytes.
    const std::size_t lanes = std::min((block / kLanes + 1) * kLanes, end) - block;
    std::uint64_t wanted =
        restriction != nullptr ? BitsAt(restriction, block, lanes) : ~std::uint64_t{0} >> (64 - lanes);
    // Only whole blocks are scored side by side, which the others would read beyond.
    if (lanes == kLanes && ManyOf(wanted)) {
      if (!scorer) scorer.emplace(data, shape);
      scorer->score(block, wanted, output);
    } else {
      for (; wanted != 0; wanted &= wanted - 1) {
        const std::size_t document = block + static_cast<std::size_t>(std::countr_zero(wanted));
        ScoreDocument(data, document, &stack, output + document * stride);
      }
    }
    block += lanes;
  }
}

}  // namespace zum

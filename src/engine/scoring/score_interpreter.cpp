#include "engine/scoring/score_interpreter.h"

#include <algorithm>
#include <array>
#include <functional>
#include <iterator>
#include <numeric>
#include <utility>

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

/// False when `op` is no operator.
bool Combine(ScoreOp op, Operands others, Value* value) {
  const auto fold = [&](Value start, auto step) { return std::accumulate(others.begin(), others.end(), start, step); };
  using enum ScoreOp;
  switch (op) {
    case kAnd:
    case kAndFull:
      *value = fold(*value, [](Value a, Value b) { return std::min(a, b); });
      return true;
    case kOr:
    case kOrFull:
      *value = fold(*value, [](Value a, Value b) { return std::max(a, b); });
      return true;
    case kAverage:
    case kAverageFull:
      *value = fold(*value, std::plus()) / (others.size() + 1);
      return true;
    case kAccrue:
    case kAccrueFull:
      *value = kOne - fold(kOne - *value, [](Value doubt, Value b) { return Times(doubt, kOne - b); });
      return true;
    case kSum:
    case kSumFull:
      *value = std::min(fold(*value, std::plus()), kOne);
      return true;
    case kProduct:
    case kProductFull:
      *value = fold(*value, Times);
      return true;
    case kComplement:
    case kComplementFull:
      *value = kOne - *value;
      return true;
    case kYesNo:
    case kYesNoFull:
      *value = *value != 0 ? kOne : 0;
      return true;
    case kSingle:
    case kSingleFull:
      return true;
    default:
      return false;
  }
}

/// False at an unknown opcode. The "Full" forms carry the weight 1, so they need no code of their own.
bool ScoreDocument(const ScoreData& data, std::size_t document, Stack* stack, std::uint8_t* output) {
  Value value = 0;
  Value* top = stack->data();
  for (const std::uint16_t* code = data.code.data();;) {
    const auto op = static_cast<ScoreOp>(*code++);
    if (op == ScoreOp::kStop) break;
    if (op == kNoOperation) continue;
    const std::uint16_t operand = *code++;
    if (op == ScoreOp::kNegate) {
      value = value == 0 ? operand : 0;
      continue;
    }
    const Value weight = *code++;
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

}  // namespace

void RetScoreRun(const ScoreData& data, std::uint8_t* output, const std::uint8_t* restriction, std::size_t first,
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

}  // namespace zum

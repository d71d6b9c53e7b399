// The code of a tree of combining operators: 16-bit words for a stack machine whose values and weights have 0x8000
// as 1. Its leaves are the nodes that do not combine, and those that do but have an internal number.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/runtime/heap_vector.h"
#include "topic/programs/program.h"

namespace zum {

inline constexpr std::size_t kMaxScoreCode = 16000;
inline constexpr std::size_t kMaxScoreStack = 1024;

/// But for the first two, an opcode is followed by an operand and a weight. The operand is the number of values to
/// combine, unless it is said otherwise. The "Full" forms stand where the weight is 1.
enum class ScoreOp : std::uint16_t {
  kStop = 0,
  kNegate = 1,  ///< Followed by a weight.
  kAnd = 3,
  kAndFull = 4,
  kOr = 5,
  kOrFull = 6,
  kAverage = 7,
  kAverageFull = 8,
  kAccrue = 9,
  kAccrueFull = 10,
  kSingle = 11,  ///< Any operator with one operand, but Complement and YesNo.
  kSingleFull = 12,
  kPlainLeaf = 13,   ///< Pushes a program of `plain`, by its index.
  kGradedLeaf = 14,  ///< Likewise of `graded`.
  kSave = 15,        ///< Keeps the top value in a slot.
  kLoad = 16,        ///< Pushes the value of a slot.
  kDeliver = 17,
  kSum = 18,
  kSumFull = 19,
  kProduct = 20,
  kProductFull = 21,
  kComplement = 22,
  kComplementFull = 23,
  kYesNo = 24,
  kYesNoFull = 25,
};

enum class CellKind : std::uint16_t { kPlain = 0x0000, kGraded = 0x2000, kInline = 0x4000, kShared = 0x6000 };

/// What a node has become in a program: its kind, and its index among those of that kind.
struct NodeCell {
  static constexpr std::uint16_t kAssigned = 0x8000;  ///< Cleared on a shared node once its code has been emitted.
  static constexpr std::uint16_t kKindMask = 0x6000;
  static constexpr std::uint16_t kIndexMask = 0x1FFF;

  constexpr bool assigned() const { return (bits & kAssigned) != 0; }
  constexpr CellKind kind() const { return static_cast<CellKind>(bits & kKindMask); }
  constexpr std::uint16_t index() const { return bits & kIndexMask; }

  std::uint16_t bits = 0;
};

/// A document can satisfy the root only when it satisfies a leaf of every group.
struct RequiredTerm {
  std::uint16_t group = 0;
  NodeCell leaf;
};

/// Where the parts of the interpreter's working area begin, in bytes.
struct ScoreLayout {
  static constexpr std::uint32_t kHeaderBytes = 40;

  std::uint32_t plain_table = 0;  ///< A 32-bit offset for each program.
  std::uint32_t graded_table = 0;
  std::uint32_t slots = 0;
  std::uint32_t code = 0;
  std::uint32_t total = 0;
};

struct ScoreProgram {
  HeapVector<std::uint16_t> code;   ///< Ends with `kStop`. Empty, like the layout, for a tree without any leaf.
  HeapVector<EvalProgram*> plain;   ///< The leaves that give a bit for each document.
  HeapVector<EvalProgram*> graded;  ///< Those that give a score.
  std::uint16_t slot_count = 0;
  std::int16_t combining_count = 0;
  HeapVector<RequiredTerm> required;  ///< In group order; only under a root of And.
  std::int16_t group_count = 0;
  EvalContext context;
  std::uint16_t largest_depth = 0;
  ScoreLayout layout;
};

[[nodiscard]] StatusCode EvaccCompile(GlobalState* gsv, EvalProgram* program, TopicId topic, EvalContext* context);
void EvaccFree(GlobalState* gsv, EvalProgram* program);

}  // namespace zum

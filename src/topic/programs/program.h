// A topic in the form in which the engine evaluates it. Programs lie on the root heap and own all that they point to.
#pragma once

#include <cstdint>

#include "core/base/status.h"
#include "core/values/operator.h"
#include "topic/model/topic.h"

namespace zum {

struct GlobalState;
struct ProximityProgram;
struct ScoreProgram;
struct TopTempArray;

struct WordProgram {
  std::int32_t argument = 0;  ///< The leaf's "[n]".
  const char* text = nullptr;
};

struct FieldProgram {
  std::uint16_t name_length = 0;  ///< With the NUL.
  const char* name = nullptr;
  const char* value = nullptr;
};

struct EvalProgram {
  /// Of an expanded word, the leaf itself. The programs inside an expansion name nodes that no longer exist.
  TopicId topic = kNoTopic;
  TopicOp op;  ///< Of an expanded word, that of the expansion's root.
  std::int16_t iid = 0;
  std::int16_t stamp = 0;
  // The code: the one of these that goes with the class of `op`.
  ScoreProgram* score = nullptr;
  ProximityProgram* proximity = nullptr;
  WordProgram* word = nullptr;
  FieldProgram* field = nullptr;
};

enum class EvalMode : std::int32_t {
  kPlain = 0,
  kKeepNodes = 1,        ///< Every combining node saves its value in a slot, and `cells` tells which.
  kDeliverOperands = 2,  ///< The root's operands are delivered one by one instead of being combined.
  kUnstored = 3,         ///< Compiled like `kPlain`, for a search that does not keep its scores.
};

struct EvalContext {
  EvalMode mode = EvalMode::kPlain;
  std::uint32_t carried = 0;      ///< The caller's own.
  TopTempArray* cells = nullptr;  ///< The caller's, with 2-byte cells; receives the `NodeCell` of each node.
  /// For `kDeliverOperands`, the values per document. Once it is set, it admits only roots with as many operands.
  std::int16_t operand_count = 0;
};

/// Compiles the node with all below it. A pseudo operator fails without a report.
[[nodiscard]] StatusCode EvprogNew(GlobalState* gsv, EvalProgram** out, TopicId topic, EvalContext* context = nullptr);
/// Replaces the topic, operator and code of a program by those of another node. A failure leaves it without code.
[[nodiscard]] StatusCode EvprogInit(GlobalState* gsv, EvalProgram* program, TopicId topic, EvalContext* context);
/// A null program is ignored.
void EvprogFree(GlobalState* gsv, EvalProgram* program);

}  // namespace zum

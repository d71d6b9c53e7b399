// The evaluators of the four classes of node, which `EvPartNode` chooses among, and what they share.
#pragma once

#include "core/base/function_ref.h"
#include "core/base/global_state.h"
#include "core/runtime/message.h"
#include "engine/evaluation/evaluation.h"
#include "messages/programs.h"

namespace zum {

// These two give bits or scores, as they are asked.
[[nodiscard]] StatusCode EvWordNode(GlobalState* gsv, const EvalProgram& node, const EvalCtx& context);
[[nodiscard]] StatusCode EvProxNode(GlobalState* gsv, const EvalProgram& node, const EvalCtx& context);

/// Gives bits.
[[nodiscard]] StatusCode EvFieldNode(GlobalState* gsv, const EvalProgram& node, const EvalCtx& context);

/// Gives scores.
[[nodiscard]] StatusCode EvCombNode(GlobalState* gsv, const EvalProgram& node, const EvalCtx& context);

/// The reader of the topic index in which a search may look for the node; null when there is none.
[[nodiscard]] StatusCode TopicIndexOf(GlobalState* gsv, const EvalProgram& node, RetPart* part, TopicIndexReader** out);

/// Gives the array `size` zeroed items of the root heap.
template <typename T>
[[nodiscard]] StatusCode AllocateZeroed(GlobalState* gsv, HeapVector<T>* array, std::size_t size) {
  *array = {gsv, gsv->root_heap};
  return array->resize(size) == kOk ? kOk : ReportFailure(gsv, msg::kProgramOutOfMemory);
}

inline std::size_t ResultBytes(const RetPart& part, ScoreKind kind) {
  return kind == ScoreKind::kHitBit ? part.bitmap_bytes() : part.document_count;
}

/// Lets `produce` give a result of `kind`, which ends up in the context's output in the kind that is wanted there.
[[nodiscard]] StatusCode ProduceAs(GlobalState* gsv, ScoreKind kind, const EvalCtx& context,
                                   FunctionRef<StatusCode(const EvalCtx&)> produce);

}  // namespace zum

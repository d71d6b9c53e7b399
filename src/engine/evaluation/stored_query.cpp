// The values of a TField for one partition, and how those of its stored query are kept.

#include <algorithm>

#include "core/base/bytes.h"
#include "core/base/scope_guard.h"
#include "core/ranges/bit_vector.h"
#include "engine/doclist/access.h"
#include "engine/doclist/tfields.h"
#include "engine/evaluation/nodes.h"
#include "engine/scoring/scores.h"

namespace zum {
namespace {

/// A stored query names other fields, and so can come back to its own.
constexpr int kMaxQueryDepth = 64;

ScoreKind KindOfValues(const TField& field) {
  return field.width == VectorKind::kScore ? ScoreKind::kScoreByte : ScoreKind::kHitBit;
}

bool HoldsAnswer(const TField& field, const RetPart& part) {
  if (field.values == nullptr) return false;
  if (field.program == nullptr) return true;
  return (part.is_whole() || field.partial_cache) &&
         TDIM_count_range(field.values, part.partition->base, part.document_count, nullptr) == kOk;
}

void ApplyRestriction(GlobalState* gsv, const EvalCtx& context) {
  if (context.restriction == nullptr) return;
  const std::size_t documents = context.part->document_count;
  if (context.kind == ScoreKind::kHitBit) {
    BIT_combine(gsv, context.output.data(), context.restriction, documents, BitOp::kAnd);
    return;
  }
  EvKeepRestricted(context.output.first(documents), context.restriction);
}

/// Writes the part of a result that was searched into the field, in the field's own kind.
StatusCode DfldSrvStore(GlobalState* gsv, const TField& field, const EvalCtx& result) {
  const RetPart& part = *result.part;
  HeapVector<std::uint8_t> values;
  ZUM_TRY(AllocateZeroed(gsv, &values, part.document_count));
  const ScoreKind kind = KindOfValues(field);
  if (kind == result.kind) {
    std::copy_n(result.output.begin(), ResultBytes(part, kind), values.begin());
  } else {
    EvVectorConvert(result.output.data(), values.data(), part.document_count,
                    kind == ScoreKind::kHitBit ? VectorConversion::kScoresToBits : VectorConversion::kBitsToScores);
  }
  std::span<const std::uint8_t> range = values.span();
  if (kind == ScoreKind::kHitBit) {
    BitsCopy(values.data(), 0, values.data(), part.range_start, part.range_count);
  } else {
    range = range.subspan(part.range_start);
  }
  return DlstRngWrInt(gsv, SessionList(gsv), part.partition->base + part.range_start, part.range_count, field.name(),
                      {.each = range});
}

StatusCode EvaluateAndKeep(GlobalState* gsv, const TField& field, EvalCtx context, bool owned) {
  // Whoever reads the kept values later may see other documents than this caller.
  if (field.values != nullptr && !owned) context.restriction = nullptr;
  context.store_mode = StoreMode::kEvaluate;
  return ProduceAs(gsv, TpopScoreKind(field.program->op), context, [&](const EvalCtx& result) {
    ZUM_TRY(EvPartNode(gsv, *field.program, result));
    if (field.values == nullptr) return kOk;
    ApplyRestriction(gsv, result);
    return DfldSrvStore(gsv, field, result);
  });
}

}  // namespace

StatusCode DfldSrvBits(GlobalState* gsv, const char* name, EvalCtx context, bool owned) {
  TField* field = DlfdFind(gsv, name, HashMiss::kReport);
  if (field == nullptr) return kFailed;
  RetPart& part = *context.part;
  StatusCode status = kOk;
  if (HoldsAnswer(*field, part)) {
    status = ProduceAs(gsv, KindOfValues(*field), context, [&](const EvalCtx& values) {
      return DlstRngRdInt(gsv, SessionList(gsv), part.partition->base, part.document_count, name, values.output);
    });
  } else if (field->program != nullptr && !context.cache_only) {
    if (part.query_depth == kMaxQueryDepth) return ReportFailure(gsv, msg::kStoredQueryEndless, field->name());
    // The evaluation yields, and the application may free the field meanwhile.
    ++field->references;
    ++part.query_depth;
    const ScopeGuard release([&] {
      --part.query_depth;
      DlfdRelease(gsv, field->name());
    });
    status = EvaluateAndKeep(gsv, *field, context, owned);
  }
  if (status != kOk) return kFailed;
  ApplyRestriction(gsv, context);
  return kOk;
}

}  // namespace zum

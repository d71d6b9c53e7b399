/*
 * Directs each node of a compiled query to the evaluator of its operator class, with the
 * partition's topic index in between, so that a node whose result is held there need not be
 * evaluated again. `EvPartNode` picks the evaluator and its kind of result, `ProduceAs` converts
 * that where the caller wants the other kind, and `LookUpOrEvaluate` reads, evaluates, or
 * evaluates and stores. A rise in the part's `passing_results` during an evaluation keeps its
 * result out of the index.
 */
#include "engine/evaluation/evaluation.h"

#include "engine/evaluation/nodes.h"

namespace zum {
namespace {

using NodeEvaluator = StatusCode (*)(GlobalState* gsv, const EvalProgram& node, const EvalCtx& context);

// The sign of the stamp also picks the table that `TopicIndexOf` opens, so the two tests must
// agree.
TopicIndexReader* ReaderOf(const EvalProgram& node, RetPart* part) {
  return node.stamp < 0 ? &part->user_topics : &part->system_topics;
}

StatusCode LookUpOrEvaluate(GlobalState* gsv, const EvalProgram& node, EvalCtx context, NodeEvaluator evaluate) {
  RetPart* part = context.part;
  const XidResult result = {context.kind == ScoreKind::kHitBit ? XidForm::kBits : XidForm::kScores, context.output};
  TopicIndexReader* reader = nullptr;
  ZUM_TRY(TopicIndexOf(gsv, node, part, &reader));
  if (reader != nullptr) {
    // A negative answer fails the node, while a positive one means that the output is still to be
    // filled by the evaluator.
    const StatusCode answer = XidLookup(gsv, node, *reader, XidUse::kSearch, result);
    if (answer <= kOk) return answer == kOk ? kOk : kFailed;
    if (answer == kXidEvaluateAndStore) context.store_mode = StoreMode::kStore;
  }
  if (context.store_mode == StoreMode::kEvaluate) return evaluate(gsv, node, context);

  // Later searches with other restrictions will read what is stored, so it has to be right for
  // every document.
  context.restriction = nullptr;
  // Nodes further down raise the same counter, so a step from 3 to 4 anywhere below also keeps
  // this result from being stored.
  const std::uint32_t passing_before = part->passing_results;
  ZUM_TRY(evaluate(gsv, node, context));
  return part->passing_results == passing_before ? XidStore(gsv, node, ReaderOf(node, part), result) : kOk;
}

}  // namespace

StatusCode TopicIndexOf(GlobalState* gsv, const EvalProgram& node, RetPart* part, TopicIndexReader** out) {
  *out = nullptr;
  const RetPartRequest* request = part->request;
  if (node.iid <= 0 || request == nullptr) return kOk;
  if (request->topic_index_stale != nullptr && *request->topic_index_stale) return kOk;
  // A table that is missing gives a positive status, which leaves the reader null, and the node is
  // then evaluated instead.
  const StatusCode opened = RetPartOpenTable(gsv, part, node.stamp < 0 ? PrtTable::kUid : PrtTable::kSid);
  if (opened == kOk) *out = ReaderOf(node, part);
  return opened < kOk ? kFailed : kOk;
}

StatusCode ProduceAs(GlobalState* gsv, ScoreKind kind, const EvalCtx& context,
                     FunctionRef<StatusCode(const EvalCtx&)> produce) {
  if (kind == context.kind) return produce(context);
  HeapVector<std::uint8_t> result;
  // The kinds differ in size: 10 documents take 2 bytes as bits and 10 as scores. The array is
  // zeroed because evaluators expect a zero output.
  ZUM_TRY(AllocateZeroed(gsv, &result, ResultBytes(*context.part, kind)));
  EvalCtx other = context;
  other.kind = kind;
  other.output = result.span();
  ZUM_TRY(produce(other));
  EvVectorConvert(result.data(), context.output.data(), context.part->document_count,
                  kind == ScoreKind::kHitBit ? VectorConversion::kBitsToScores : VectorConversion::kScoresToBits);
  return kOk;
}

StatusCode EvPartNode(GlobalState* gsv, const EvalProgram& node, EvalCtx context) {
  // A word that has been expanded can be of another class than its parent has made room for.
  const auto run = [&](NodeEvaluator evaluate, ScoreKind kind) {
    // The conversion lies outside the look-up, so a combining node is looked up and stored as
    // scores even when its parent wants bits.
    return ProduceAs(gsv, kind, context, [&](const EvalCtx& as) { return LookUpOrEvaluate(gsv, node, as, evaluate); });
  };
  switch (TpopClass(node.op)) {
    case OperatorClass::kCombining:
      return run(EvCombNode, ScoreKind::kScoreByte);
    case OperatorClass::kProximity:
      return run(EvProxNode, context.kind);
    case OperatorClass::kWord:
      return run(EvWordNode, context.kind);
    case OperatorClass::kField:
      return run(EvFieldNode, ScoreKind::kHitBit);
    case OperatorClass::kPseudo:
      break;
  }
  return kFailed;
}

}  // namespace zum

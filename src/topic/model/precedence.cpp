#include "topic/model/precedence.h"

#include <algorithm>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/values/operator_names.h"
#include "messages/queries.h"
#include "topic/model/attributes.h"
#include "topic/model/editing.h"
#include "topic/model/errors.h"
#include "topic/model/field_nodes.h"
#include "topic/model/tree.h"

namespace zum {

namespace {

constexpr int kNoLimit = 1000;

/// The highest precedence that may stand below `op`.
int Reach(TopicOp op) { return TpopPrecedence(op.code == Operator::kAny ? Operator::kAll : op.code); }

TopicOp Wider(TopicOp a, TopicOp b) { return TpopPrecedence(b) > TpopPrecedence(a) ? b : a; }

StatusCode TopPrecViolated(GlobalState* gsv, TopicId root, bool* violated) {
  using Place = std::tuple<TopicId, int, bool>;  // A node, its limit, and whether it lies below In.
  std::set<Place> seen;
  std::vector<Place> waiting = {{root, kNoLimit, false}};
  std::vector<TopicId> children;
  while (!waiting.empty()) {
    const auto [id, limit, in_zone] = waiting.back();
    waiting.pop_back();
    TopicOp op;
    ZUM_TRY(TopGetOp(gsv, id, &op));
    *violated = (in_zone && TpopIsCombining(op)) || TpopPrecedence(op) > limit;
    if (*violated) return kOk;

    const bool is_in = op.code == Operator::kIn;
    ZUM_TRY(TopNeighbours(gsv, id, Chain::kChildren, &children));
    for (const TopicId child : children) {
      const Place place(child, is_in ? limit : std::min(limit, Reach(op)), in_zone || is_in);
      if (seen.insert(place).second) waiting.push_back(place);
    }
  }
  return kOk;
}

/// What a node's ancestors impose on it.
struct Context {
  int limit = kNoLimit;
  int depth = 0;
  TopicId limiter = kNoTopic;       ///< The source node that set the limit.
  std::vector<TopicId> pending_in;  ///< In nodes still to be applied, the outermost first.
};

struct Copy {
  TopicId id = kNoTopic;
  TopicOp too_wide;  ///< The widest proximity operator in the copy that its place does not allow.
};

/// Copies one tree. Unless it is told to keep the result, its end deletes every node that it made.
class PrecedenceCopier {
 public:
  PrecedenceCopier(GlobalState* gsv, TopicSet* set) : gsv_(gsv), set_(set) {}
  ~PrecedenceCopier() {
    for (const TopicId id : made_)
      TopDelete(gsv_, id, false);
  }
  PrecedenceCopier(const PrecedenceCopier&) = delete;
  PrecedenceCopier& operator=(const PrecedenceCopier&) = delete;

  void keep() { made_.clear(); }

  StatusCode TopPrecCopy(TopicId source, Context context, Copy* copy) {
    if (++context.depth > kMaxTopicDepth) return TopError(gsv_, source, msg::kTopicTooDeep, true, kMaxTopicDepth);
    TopicOp op;
    ZUM_TRY(TopGetOp(gsv_, source, &op));
    if (op.code == Operator::kIn && (!context.pending_in.empty() || RestrictsCombining(source))) {
      const TopicId link = TopNthChild(gsv_, source, 0);
      if (link != kNoTopic) return PushDown(source, link, std::move(context), copy);
    }

    if (TpopPrecedence(op) > context.limit) ZUM_TRY(FitUnderLimit(source, context, &op, copy));
    std::vector<TopicId> zones;
    if (!TpopIsCombining(op)) zones.swap(context.pending_in);
    copy->id = source;
    if (!TpopHasText(op)) {
      ZUM_TRY(TopPrecCloneNode(source, op, &copy->id));
      ZUM_TRY(CopyChildren(source, op, std::move(context), copy));
    }
    for (auto in = zones.rbegin(); in != zones.rend(); ++in)
      ZUM_TRY(WrapInZones(*in, &copy->id));
    return kOk;
  }

 private:
  TopicId FirstChild(TopicId id) const {
    const TopicId link = TopAttr(gsv_, id, TopicAttr::kFirstChild);
    return link != kNoTopic ? TopAttr(gsv_, link, TopicAttr::kChild) : kNoTopic;
  }

  /// Copies the operand of an In node in its place, and leaves the zones to the nodes below that can take them.
  StatusCode PushDown(TopicId in, TopicId link, Context context, Copy* copy) {
    LinkWeight weight;
    ZUM_TRY(TopGetWeight(gsv_, link, &weight));
    if (weight.negate) return RefuseNegation();
    context.pending_in.push_back(in);
    return TopPrecCopy(TopAttr(gsv_, link, TopicAttr::kChild), std::move(context), copy);
  }

  /// Whether the first node below this run of In nodes is combining.
  bool RestrictsCombining(TopicId id) const {
    for (int depth = 0; id != kNoTopic && depth < kMaxTopicDepth; ++depth, id = FirstChild(id)) {
      if (const TopicOp op = TopOpOf(gsv_, id); op.code != Operator::kIn) return TpopIsCombining(op);
    }
    return false;
  }

  StatusCode FitUnderLimit(TopicId source, const Context& context, TopicOp* op, Copy* copy) const {
    if (op->code == Operator::kComplement) return RefuseNegation();
    if (TpopIsCombining(*op)) {
      *op = TpopKeepModifiers(op->code == Operator::kAnd ? Operator::kAll : Operator::kAny, op->modifiers);
    } else if (TpopIsProximity(*op)) {
      // A parent cannot become In, having no zones; All is the narrowest operator that holds one.
      copy->too_wide = op->code == Operator::kIn ? Operator::kAll : op->code;
    } else {
      return TopError(gsv_, context.limiter, msg::kTopicBadNesting, true, TopName(gsv_, source),
                      TpopToStr(gsv_, TopOpOf(gsv_, context.limiter)), TpopToStr(gsv_, *op));
    }
    return kOk;
  }

  /// Proximity works on the places where words occur, and an absent word has none.
  StatusCode RefuseNegation() const { return ReportError(gsv_, msg::kQueryMisplacedNot); }

  StatusCode TopPrecCloneNode(TopicId source, TopicOp op, TopicId* clone) {
    using enum TopicAttr;
    ZUM_TRY(TopNew(gsv_, set_, clone, nullptr, op));
    made_.push_back(*clone);
    std::string text;
    ZUM_TRY(TopGetString(gsv_, source, kText, &text));
    if (!text.empty()) ZUM_TRY(TopSetString(gsv_, *clone, kText, text));
    for (const TopicAttr attribute : {kOpArg, kIid, kStamp, kStamp2, kFlags}) {
      std::uint32_t value = 0;
      ZUM_TRY(TopGetInt(gsv_, source, attribute, &value));
      if (value != 0) ZUM_TRY(TopSetInt(gsv_, *clone, attribute, value));
    }
    return kOk;
  }

  StatusCode CopyChildren(TopicId source, TopicOp op, Context context, Copy* copy) {
    if (Reach(op) < context.limit) {
      context.limit = Reach(op);
      context.limiter = source;
    }
    std::vector<TopicId> links;
    ZUM_TRY(TopLinks(gsv_, source, Chain::kChildren, &links));
    TopicOp widest;
    for (const TopicId link : links) {
      LinkWeight weight;
      Copy child;
      ZUM_TRY(TopGetWeight(gsv_, link, &weight));
      if (weight.negate && !TpopIsCombining(op)) return RefuseNegation();
      ZUM_TRY(TopPrecCopy(TopAttr(gsv_, link, TopicAttr::kChild), context, &child));
      ZUM_TRY(TopLinkChecked(gsv_, nullptr, copy->id, child.id, kLastPosition, &weight, false));
      widest = Wider(widest, child.too_wide);
    }
    copy->too_wide = Wider(copy->too_wide, widest);
    return Widen(copy->id, op, widest);
  }

  /// Gives a proximity node an operator that holds its widest descendant. The order of a phrase is kept. Any reaches
  /// as far as All, so it stays: made Sentence, its operands would all be needed where one of them is enough.
  StatusCode Widen(TopicId id, TopicOp op, TopicOp widest) const {
    if (!TpopIsProximity(op) || op.code == Operator::kIn || Reach(op) >= TpopPrecedence(widest)) return kOk;
    if (op.code == Operator::kPhrase) op.modifiers.set(Modifier::kOrder);
    return TopChange(gsv_, id, TpopKeepModifiers(widest, op.modifiers), 0, false);
  }

  StatusCode WrapInZones(TopicId source_in, TopicId* id) {
    ZoneNames zones;
    TopicId in = kNoTopic;
    ZUM_TRY(TopInGet(gsv_, source_in, &zones));
    ZUM_TRY(TopInNew(gsv_, set_, &in, nullptr, TopOpOf(gsv_, source_in), zones));
    made_.push_back(in);
    return TopLinkChecked(gsv_, nullptr, in, std::exchange(*id, in), kLastPosition, nullptr, false);
  }

  GlobalState* gsv_;
  TopicSet* set_;
  std::vector<TopicId> made_;
};

}  // namespace

StatusCode TopApplyPrecedence(GlobalState* gsv, TopicSet* set, TopicId root, TopicId* copy) {
  *copy = kNoTopic;
  bool violated = false;
  if (TopPrecViolated(gsv, root, &violated) != kOk) return kFailed;
  if (!violated) return kOk;

  PrecedenceCopier copier(gsv, set);
  Copy result;
  if (copier.TopPrecCopy(root, {}, &result) != kOk) return kFailed;
  copier.keep();
  *copy = result.id;
  return kOk;
}

}  // namespace zum

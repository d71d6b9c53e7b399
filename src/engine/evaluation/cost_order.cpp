/*
 * Decides which groups of required leaves are worth evaluating early, and in which order. Each
 * leaf gets a rough cost in one of three passes, and those that a pass cannot judge wait for the
 * next, dearer one. Leaves known to find nothing drop out of their group, and a group left with
 * none ends the work with `kGroupIsEmpty`. The surviving groups are sorted by the sum of their
 * leaves' costs, cheapest first.
 */
#include "engine/evaluation/cost_order.h"

#include <algorithm>

#include "core/strings/strings.h"
#include "core/values/comparison.h"
#include "engine/doclist/tfields.h"
#include "engine/evaluation/nodes.h"
#include "engine/partition/pruning.h"
#include "storage/database/fields.h"
#include "storage/database/selection.h"

namespace zum {
namespace {

using Cost = std::int32_t;

// Negative, so that it differs from every estimate, including the 0 of `kFindsNothing`.
constexpr Cost kUnknown = -1;
constexpr Cost kFindsNothing = 0;
constexpr Cost kInMemory = 1;
constexpr Cost kIndexedTopic = 10;
constexpr Cost kPlainWord = 25;
constexpr Cost kClusteredWord = 40;
constexpr Cost kOtherWord = 50;
constexpr Cost kProximity = 50;
constexpr Cost kColumnScan = 75;
constexpr Cost kSubquery = 80;
constexpr Cost kCountingSurcharge = 5;
constexpr Cost kQualifierSurcharge = 40;
/// Of a test that every document passes. A group that reaches it is not worth evaluating early.
constexpr Cost kNoGain = 0x4000;

/// What an estimate may consult. Each pass is dearer than the one before.
enum class Pass { kDescriptor, kFieldBounds, kEverything };

// The surcharges add up: a plain word with `kMany` and an argument costs 25 + 5 + 40 = 70, still
// under a column scan, while a stem with both costs 85.
Cost WordCost(const EvalProgram& leaf) {
  Cost cost = kOtherWord;
  if (leaf.op.code == Operator::kWord || leaf.op.code == Operator::kWildcard) cost = kPlainWord;
  if (leaf.op.code == Operator::kStem || leaf.op.code == Operator::kSoundex) cost = kClusteredWord;
  if (leaf.op.has(Modifier::kMany)) cost += kCountingSurcharge;
  return leaf.word->argument != 0 ? cost + kQualifierSurcharge : cost;
}

Cost TFieldCost(GlobalState* gsv, const EvalProgram& leaf, const RetPart& part) {
  const TField* field = DlfdFind(gsv, leaf.field->name, HashMiss::kQuiet);
  // The values are counted only for a field that has both a program and values; any other gets the
  // flat cost.
  if (field == nullptr || field->program == nullptr || field->values == nullptr) return kInMemory;
  VectorCounts counts;
  if (TDIM_count_range(field->values, part.partition->base, part.document_count, &counts) != kOk) return kSubquery;
  // Having no hits rules the leaf out only if a value of 0 fails the test. With no hits, "= 1"
  // finds nothing, but "= 0" still matches.
  const bool zero_passes = TPOP_compare_unsigned(leaf.op, 0, static_cast<std::uint32_t>(STR_atoi(leaf.field->value)));
  return counts.hits == 0 && !zero_passes ? kFindsNothing : kInMemory;
}

StatusCode ColumnCost(GlobalState* gsv, const EvalProgram& leaf, RetPart* part, Pass pass, Cost* cost) {
  const FieldProgram& test = *leaf.field;
  bool all = false;
  StatusCode decided = kOk;
  // The last pass settles for a flat cost. The earlier ones try to prove that the test passes for
  // all documents or for none, and otherwise leave the cost unknown.
  if (pass == Pass::kEverything) {
    *cost = kColumnScan;
    return kOk;
  }
  // A test that cannot be decided for its value is left to the node, which tells the user.
  if (pass == Pass::kDescriptor) {
    const ScopedSilence silence(gsv);
    decided = PrtIndRange(gsv, part->partition->name, test.name, leaf.op, test.value, &all);
  } else {
    const StatusCode opened = RetPartOpenTable(gsv, part, PrtTable::kDdd);
    if (opened < kOk) return kFailed;
    QdbHandle* ddd = part->partition->ddd;
    // If no field is found, `decided` is still `kOk` and `all` still false, so the leaf counts as
    // finding nothing in this part.
    const FieldId field = opened == kOk ? QDBN_find_field(gsv, ddd, test.name) : kNoField;
    // Bounds are not consulted for such a field; its cost stays unknown until the last pass.
    if (field >= 0 && QDBF_is_nocache(gsv, ddd, field)) return kOk;
    const ScopedSilence silence(gsv);
    if (field >= 0) decided = QDBF_may_match(gsv, ddd, field, leaf.op, test.value, &all);
  }
  if (decided == kOk) *cost = all ? kNoGain : kFindsNothing;
  return kOk;
}

StatusCode IndexedCost(GlobalState* gsv, const EvalProgram& leaf, RetPart* part, Cost* cost) {
  TopicIndexReader* reader = nullptr;
  ZUM_TRY(TopicIndexOf(gsv, leaf, part, &reader));
  XidRow row;
  if (reader != nullptr) ZUM_TRY(XidRowInfo(gsv, *reader, leaf.iid, &row));
  // The row counts only if it was written under the leaf's current stamp. An outdated one leaves
  // the cost unknown.
  if (row.written && row.stamp == leaf.stamp) *cost = row.empty ? kFindsNothing : kIndexedTopic;
  return kOk;
}

/// Leaves `cost` unknown when this pass cannot tell. The last one always can.
StatusCode CombChildCost(GlobalState* gsv, const EvalProgram& leaf, RetPart* part, Pass pass, Cost* cost) {
  // The index is asked first, since its answer replaces the flat estimate by operator.
  if (pass == Pass::kEverything) ZUM_TRY(IndexedCost(gsv, leaf, part, cost));
  if (*cost != kUnknown) return kOk;
  if (TpopIsFieldOp(leaf.op)) {
    // A test with an empty field name also takes the TField path, where the lookup misses and
    // gives `kInMemory`.
    if (*leaf.field->name != '\0' && !IsTFieldName(leaf.field->name)) return ColumnCost(gsv, leaf, part, pass, cost);
    *cost = TFieldCost(gsv, leaf, *part);
    // The leaf will be skipped, yet what it says holds only for the moment.
    if (*cost == kFindsNothing) ++part->passing_results;
  } else if (pass == Pass::kEverything) {
    *cost = TpopIsWord(leaf.op) ? WordCost(leaf) : TpopIsProximity(leaf.op) ? kProximity : kSubquery;
  }
  return kOk;
}

/// Estimates those of the group's `open` leaves that the pass can, and moves them into the group.
StatusCode EstimateGroup(GlobalState* gsv, const ScoreProgram& program, RetPart* part, Pass pass,
                         std::vector<NodeCell>* open, LeafGroup* group) {
  std::vector<NodeCell> unknown;
  for (const NodeCell leaf : *open) {
    // One leaf that passes everything makes the whole group useless for narrowing, so its other
    // leaves need no estimate. `CombCostOrder` removes the group at the end.
    if (group->cost >= kNoGain) return kOk;
    Cost cost = kUnknown;
    ZUM_TRY(CombChildCost(gsv, LeafProgram(program, leaf), part, pass, &cost));
    if (cost == kUnknown) {
      unknown.push_back(leaf);
    } else if (cost != kFindsNothing) {
      // Costs are summed because evaluating a group means running each of its leaves: 10 and 25
      // make 35.
      group->leaves.push_back(leaf);
      group->cost += cost;
    }
  }
  *open = std::move(unknown);
  // Leaves still unknown keep the group alive. A group that had no terms to begin with also counts
  // as empty.
  return open->empty() && group->leaves.empty() ? kGroupIsEmpty : kOk;
}

}  // namespace

StatusCode CombCostOrder(GlobalState* gsv, const ScoreProgram& program, RetPart* part, std::vector<LeafGroup>* out) {
  out->assign(static_cast<std::size_t>(program.group_count), {});
  std::vector<std::vector<NodeCell>> open(out->size());
  for (const RequiredTerm& term : program.required) {
    open[term.group].push_back(term.leaf);
  }
  // Every group goes through a cheap pass before any group starts a dearer one, so an empty group
  // can end the work before tables or indexes are opened.
  for (const Pass pass : {Pass::kDescriptor, Pass::kFieldBounds, Pass::kEverything}) {
    for (std::size_t group = 0; group < open.size(); ++group) {
      ZUM_TRY(EstimateGroup(gsv, program, part, pass, &open[group], &(*out)[group]));
    }
  }
  std::erase_if(*out, [](const LeafGroup& group) { return group.cost >= kNoGain; });
  // Stable, so groups of equal cost keep the program's order.
  std::stable_sort(out->begin(), out->end(), [](const LeafGroup& a, const LeafGroup& b) { return a.cost < b.cost; });
  return kOk;
}

}  // namespace zum

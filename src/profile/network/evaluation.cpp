/*
 * Decides which queries a document meets, in two phases. Marking climbs from a hit leaf through
 * the parent links and collects the queries it reaches in the profile's hit list. Evaluation then
 * takes the queries of that list and scores downwards, combining children in fixed point for
 * accrue operators and handing proximity operators to the engine as flat programs. Operators and
 * criteria are worked out on demand and keep their result, valid while their stamp equals the
 * current pass, so that several parents can share it. Marking must be finished before evaluation,
 * which resets the profile when it ends.
 */
#include <algorithm>
#include <new>
#include <utility>

#include "core/base/global_state.h"
#include "core/base/scope_guard.h"
#include "core/runtime/heap.h"
#include "engine/scoring/proximity.h"
#include "engine/scoring/scores.h"
#include "profile/network/profile.h"
#include "storage/database/fields.h"

namespace zum {

/// A proximity node flattened for the engine's matchers, with the leaves that its strings stand for.
struct XpxeProgram {
  // Entry 0 is a placeholder and the root is entry 1. A negative `first` is a leaf's number in
  // `leaves`, counted from 1.
  ProximityProgram program;
  HeapVector<LtabLeaf*> leaves;
};

namespace {

// Scores in fixed point, with this many bits after the point.
using Fixed = std::uint32_t;
// With 15 bits, 1.0 is 32768, which fits a 16-bit score, and the product of two such values is
// 2^30, which fits 32 bits.
constexpr int kFixedBits = 15;
constexpr Fixed kOne = Fixed{1} << kFixedBits;
// Makes up for the rounding down in `FixedOf` and `PercentOf`: 33 percent becomes 10813, which
// reads back as 32, while 10815 reads back as 33.
constexpr Fixed kSumStep = 2;

constexpr Fixed FixedOf(std::uint32_t percent) { return percent * kOne / kMaxScore; }
constexpr std::uint8_t PercentOf(Fixed value) { return static_cast<std::uint8_t>(value * kMaxScore >> kFixedBits); }

// A leaf's stamp may carry `kSortedMark` in bit 0, so that bit is masked off, and pass numbers
// must have it clear. Operators and criteria are stamped with the bare pass and compared directly.
bool InPass(const Profile& profile, const PrfNode& node) { return (node.stamp & ~kSortedMark) == profile.pass; }

std::int32_t WordCountOf(const PrfNode& node) {
  if (node.children == nullptr) return 1;
  std::int32_t count = 0;
  for (const NtabLink* link = node.children; link != nullptr; link = link->next_sibling) {
    const std::int32_t words = WordCountOf(*link->child);
    // Alternatives are as wide as the widest of them, other operators as wide as the sum: a phrase
    // of one word and an Any over a word and a two-word phrase counts 3.
    count =
        node.op().code == Operator::kAny || node.op().code == Operator::kOr ? std::max(count, words) : count + words;
  }
  return count;
}

/// Appends `node` and all below it to the program, which has room for them, and returns its index.
std::int16_t Flatten(PrfNode* node, XpxeProgram* out) {
  const std::size_t index = out->program.nodes.size();
  const auto* op_node = node->kind == NodeKind::kAccrue || node->kind == NodeKind::kProximity
                            ? reinterpret_cast<const PrfOpNode*>(node)
                            : nullptr;
  // For Near the number is its distance, where -1 for none is clamped to 0; for the rest it is the
  // width in words.
  const std::int32_t count = node->op().code == Operator::kNear ? op_node->parameter : WordCountOf(*node);
  const TopicOp op = node->op().code == Operator::kOr ? TopicOp(Operator::kAny, node->op().modifiers) : node->op();
  static_cast<void>(out->program.nodes.push_back(
      {op, static_cast<std::uint16_t>(std::clamp(count, 0, static_cast<std::int32_t>(UINT16_MAX)))}));
  // `slot` points into the vector across the recursive calls, which works because `MakeProgram`
  // reserved room for the whole tree, so that no push moves the entries. It is the place for the
  // next index: the parent's `first`, then the `next` of the child before. For a phrase of two
  // words, entry 1 has first 2, entry 2 has first -1 and next 3, and entry 3 has first -2.
  std::int16_t* slot = &out->program.nodes[index].first;
  if (op_node == nullptr) {
    static_cast<void>(out->leaves.push_back(reinterpret_cast<LtabLeaf*>(node)));
    *slot = static_cast<std::int16_t>(-static_cast<int>(out->leaves.size()));
  }
  for (const NtabLink* link = node->children; link != nullptr; link = link->next_sibling) {
    *slot = Flatten(link->child, out);
    slot = &out->program.nodes[static_cast<std::size_t>(*slot)].next;
  }
  return static_cast<std::int16_t>(index);
}

// A child linked from two places is counted, and laid out by `Flatten`, once for each path that
// leads to it.
std::size_t CountNodes(const PrfNode& node) {
  std::size_t count = 1;
  for (const NtabLink* link = node.children; link != nullptr; link = link->next_sibling)
    count += CountNodes(*link->child);
  return count;
}

// The program holds the shape of the tree and no positions of a document, so the node keeps it
// from one document to the next. It goes stale when the tree below changes; `XpxeFree` discards
// it.
XpxeProgram* MakeProgram(Profile* profile, PrfOpNode* node) {
  GlobalState* gsv = profile->gsv;
  Heap* heap = profile->nodes->heap;
  auto* made = HeapNew<XpxeProgram>(gsv, heap, HeapColor::kEvaluation);
  if (made == nullptr) throw std::bad_alloc();
  made->program.nodes = {gsv, heap};
  made->leaves = {gsv, heap};
  const std::size_t size = CountNodes(node->node);
  if (made->program.nodes.reserve(size + 1) != kOk || made->leaves.reserve(size) != kOk ||
      made->program.nodes.resize(1) != kOk) {
    // No node owns the program yet, so it must be freed before the throw.
    HeapDelete(gsv, heap, made);
    throw std::bad_alloc();
  }
  Flatten(&node->node, made);
  return made;
}

/// The occurrences of a word leaf within the window.
ProxMatch XpxeLeafSpan(Profile* profile, LtabLeaf* leaf, ProxFlags flags, ProxWindow window) {
  // The window includes both its ends. With positions 3, 8, 12 and 20, the window 5 to 12 gives
  // count 2, start 8 and end 12; 13 to 15 gives count 0 and start 20, the next occurrence; from 21
  // on the match is empty. The list walk below answers in the same way for a leaf without an
  // array.
  if (const std::span<const std::uint32_t> positions = LtabPositions(profile, leaf); !positions.empty()) {
    const auto first = std::lower_bound(positions.begin(), positions.end(), window.from);
    if (first == positions.end()) return {};
    if (*first > window.to) return {.start = *first};
    const auto end = flags.has(ProxFlag::kFirstOnly) ? first + 1 : std::upper_bound(first, positions.end(), window.to);
    return {static_cast<std::uint64_t>(end - first), *first, *(end - 1)};
  }
  LtabInstance* instance = LtabSortedInstances(profile, leaf);
  while (instance != nullptr && instance->position < window.from)
    instance = instance->next;
  if (instance == nullptr) return {};
  if (instance->position > window.to) return {.start = instance->position};
  ProxMatch match = {0, instance->position, instance->position};
  for (; instance != nullptr && instance->position <= window.to; instance = instance->next) {
    ++match.count;
    match.end = instance->position;
    if (flags.has(ProxFlag::kFirstOnly)) break;
  }
  return match;
}

/// The first zone that overlaps the window. Instances alternate start and end; an end is the position after the zone,
/// and a zone left open lasts to the window's end.
ProxMatch XpxeZoneSpan(Profile* profile, LtabLeaf* zone, ProxWindow window) {
  for (LtabInstance* start = LtabSortedInstances(profile, zone); start != nullptr;) {
    LtabInstance* end = start->next;
    // Boundaries at 10 and 15 enclose 10 to 14. The match begins at the zone's own start, even if
    // that lies before the window, but is cut at the window's end.
    const std::uint32_t last = end != nullptr ? end->position - 1 : window.to;
    if (last >= window.from) {
      if (start->position > window.to) return {.start = start->position};
      return {1, start->position, std::min(last, window.to)};
    }
    start = end != nullptr ? end->next : nullptr;
  }
  return {};
}

/// The number of occurrences of the node in the whole document; of Near, its score.
std::uint64_t XpxeEval(Profile* profile, PrfOpNode* node, ProxFlags flags) {
  if (node->program == nullptr) node->program = MakeProgram(profile, node);
  const XpxeProgram& made = *node->program;
  const auto find = [&](std::size_t number, ProxFlags leaf_flags, ProxWindow window) {
    LtabLeaf* leaf = made.leaves[number - 1];
    return leaf->node.kind == NodeKind::kZone ? XpxeZoneSpan(profile, leaf, window)
                                              : XpxeLeafSpan(profile, leaf, leaf_flags, window);
  };
  return ProxEval({made.program, find}, ProximityProgram::kRoot, flags, {}).count;
}

std::uint8_t PrfEvalNode(Profile* profile, const NtabLink& link);

std::uint8_t XpxeScore(Profile* profile, const NtabLink& link) {
  auto* node = reinterpret_cast<PrfOpNode*>(link.child);
  const bool single = !link.flags.has(LinkFlag::kMany);
  const bool is_near = node->node.op().code == Operator::kNear;
  // A stored result is reused if it answers this link. A plain link asks for presence, so a
  // percent other than 0 gives the full score. `kPercentHit` records presence without a count, so
  // a link with Many falls through, counts, and replaces the mark with its score. Near keeps one
  // score for both kinds of link.
  if (node->node.stamp == profile->pass && node->node.percent != kPercentReached) {
    if (single && !is_near) return node->node.percent != 0 ? kMaxScore : 0;
    if (node->node.percent != kPercentHit) return node->node.percent;
  }
  ProxFlags flags = single ? ProxFlag::kFirstOnly : ProxFlag::kCount;
  if (profile->flat_positions != 0) flags.set(ProxFlag::kWordNumbers);
  const std::uint64_t count = XpxeEval(profile, node, flags);
  node->node.stamp = profile->pass;
  std::uint8_t score = 0;
  if (is_near) {
    // Capped before it is narrowed to a byte, or 256 would turn into 0.
    score = static_cast<std::uint8_t>(std::min<std::uint64_t>(count, kMaxScore));
    node->node.percent = score;
  } else if (single) {
    score = count > 0 ? kMaxScore : 0;
    node->node.percent = count > 0 ? kPercentHit : 0;
  } else {
    score = EvUtlCountScore(count, profile->word_count);
    node->node.percent = score;
  }
  return score;
}

std::uint8_t XwrdScore(Profile* profile, const NtabLink& link) {
  auto* leaf = reinterpret_cast<LtabLeaf*>(link.child);
  if (!InPass(*profile, leaf->node)) return 0;
  if (!link.flags.has(LinkFlag::kMany)) return kMaxScore;
  // The first link with Many counts the instances; later ones find the score in place of
  // `kPercentHit`.
  if (leaf->node.percent != kPercentHit) return leaf->node.percent;
  std::uint64_t count = 0;
  for (const LtabInstance* instance = LtabSortedInstances(profile, leaf); instance != nullptr;
       instance = instance->next)
    ++count;
  leaf->node.percent = EvUtlCountScore(count, profile->word_count);
  return leaf->node.percent;
}

std::uint8_t XfldEval(Profile* profile, const NtabLink& link) {
  auto* criterion = reinterpret_cast<FtabCrit*>(link.child);
  if (criterion->node.stamp == profile->pass) return criterion->node.percent;
  const FtabAttr& field = *criterion->attribute;
  // No value was loaded in this pass, so the criterion scores 0 and stores nothing.
  if (field.stamp != profile->pass) return 0;
  const bool holds = QDBF_compare(profile->gsv, field.type, criterion->node.op(), field.value, criterion->value);
  criterion->node.stamp = profile->pass;
  criterion->node.percent = holds ? kMaxScore : 0;
  return criterion->node.percent;
}

// Declared ahead because operators nest: the combining functions call it for the children, and it
// calls them for the node.
Fixed XaccEval(Profile* profile, const NtabLink& link);

/// 1 - the product of (1 - v); a child of full value gives the full value at once.
Fixed Accrue(Profile* profile, const NtabLink* first) {
  Fixed rest = kOne;
  for (const NtabLink* link = first; link != nullptr; link = link->next_sibling) {
    const Fixed v = XaccEval(profile, *link);
    // The early return also keeps `kOne - v` from going below zero in unsigned arithmetic. Two
    // children of 50 percent leave 16384, then 8192, so the result is 24576, or 75 percent.
    if (v >= kOne) return kOne;
    rest = rest * (kOne - v) >> kFixedBits;
  }
  return kOne - rest;
}

/// A 16-bit sum held at the full value; a total below it is nudged up.
Fixed Sum(Profile* profile, const NtabLink* first) {
  std::uint16_t total = 0;
  for (const NtabLink* link = first; link != nullptr; link = link->next_sibling) {
    // The total is below 32768 before each addition, and a child with a weight of at most 100 adds
    // no more than 32768, so 16 bits hold the sum.
    total = static_cast<std::uint16_t>(total + XaccEval(profile, *link));
    if (total >= kOne) return kOne;
  }
  // At one below the full value the step would overshoot it.
  return total == kOne - 1 ? kOne : total + kSumStep;
}

Fixed Product(Profile* profile, const NtabLink* first) {
  Fixed c = kOne;
  for (const NtabLink* link = first; link != nullptr; link = link->next_sibling) {
    const Fixed v = XaccEval(profile, *link);
    if (v == 0) return 0;
    c = c * v >> kFixedBits;
  }
  return c;
}

/// The value of an accrue operator over its children, in fixed point.
Fixed Combine(Profile* profile, const PrfOpNode& node) {
  const NtabLink* first = node.node.children;
  Fixed c = 0;
  switch (node.node.op().code) {
    case Operator::kAccrue:
      return Accrue(profile, first);
    case Operator::kOr:
      // Or stops at the full value and And at 0. Children passed over stay uncomputed, and another
      // parent can still have them scored on demand.
      for (const NtabLink* link = first; link != nullptr && c < kOne; link = link->next_sibling)
        c = std::max(c, XaccEval(profile, *link));
      return c;
    case Operator::kAnd:
      c = kOne;
      for (const NtabLink* link = first; link != nullptr && c > 0; link = link->next_sibling)
        c = std::min(c, XaccEval(profile, *link));
      return c;
    case Operator::kSum:
      return Sum(profile, first);
    case Operator::kProduct:
      return Product(profile, first);
    case Operator::kComplement:
      // Complement and YesNo read the first child alone, which must exist. Complement is gradual,
      // unlike a link's Not: 30 percent becomes 70.
      return kOne - std::min(kOne, XaccEval(profile, *first));
    case Operator::kYesNo:
      return XaccEval(profile, *first) != 0 ? kOne : 0;
    default:
      return 0;
  }
}

Fixed XaccEval(Profile* profile, const NtabLink& link) {
  Fixed c = 0;
  if (link.child->kind == NodeKind::kAccrue) {
    auto* node = reinterpret_cast<PrfOpNode*>(link.child);
    if (node->node.stamp == profile->pass && node->node.percent != kPercentReached) {
      // The stored score leaves out Not and weight, which belong to the link, so that parents with
      // different links can share it.
      c = node->score;
    } else {
      c = Combine(profile, *node);
      node->node.stamp = profile->pass;
      node->node.percent = PercentOf(c);
      node->score = static_cast<std::uint16_t>(c);
    }
  } else {
    c = FixedOf(PrfEvalNode(profile, link));
  }
  // Not is all or nothing: a value above 0, however small, becomes 0.
  if (link.flags.has(LinkFlag::kNot)) c = c == 0 ? kOne : 0;
  // Read as signed, `kWeightNotGiven` is -1 and is raised to 0, so a link still without a weight
  // adds nothing. Weight 50 on a child of 80 percent gives 16384 * 26214 >> 15 = 13107, just under
  // 40 percent.
  const auto weight = static_cast<std::int8_t>(link.weight);
  return (static_cast<Fixed>(std::max<std::int8_t>(weight, 0)) * kOne / kMaxScore) * c >> kFixedBits;
}

/// The percent of the link's child; an accrue operator's own Not and weight do not enter.
std::uint8_t PrfEvalNode(Profile* profile, const NtabLink& link) {
  switch (link.child->kind) {
    case NodeKind::kAccrue:
      // Called for the percent it leaves in the node; its return value has the link's Not and
      // weight in it.
      XaccEval(profile, link);
      return link.child->percent;
    case NodeKind::kProximity:
      return XpxeScore(profile, link);
    case NodeKind::kWord:
      return XwrdScore(profile, link);
    case NodeKind::kField:
      return XfldEval(profile, link);
    // A zone has no score of its own and counts only inside a proximity operator.
    default:
      return 0;
  }
}

}  // namespace

// Marking names candidates, and `PrfExecEval` decides about them. A leaf is to be marked once in a
// pass, as each call adds to the hits of the operators above it.
void PrfMarkHits(Profile* profile, PrfNode* node) {
  switch (node->kind) {
    case NodeKind::kQuery: {
      // Linking a query a second time would tie the hit list into a loop.
      if (node->stamp == profile->pass) return;
      node->stamp = profile->pass;
      auto* query = reinterpret_cast<PrfQuery*>(node);
      query->next_hit = std::exchange(profile->hits, query);
      return;
    }
    case NodeKind::kAccrue:
    case NodeKind::kProximity: {
      auto* op_node = reinterpret_cast<PrfOpNode*>(node);
      bool reached = false;
      if (node->stamp != profile->pass) {
        node->stamp = profile->pass;
        op_node->hits = 1;
        node->percent = kPercentReached;
        // An operator that needs all its children passes the mark on when the last one arrives,
        // with 3 children at the third hit; others do so at the first. Either way its parents are
        // told once in a pass.
        reached = op_node->all == 0 || op_node->child_count == 1;
      } else {
        ++op_node->hits;
        reached = op_node->all == 1 && op_node->hits == op_node->child_count;
      }
      if (!reached) return;
      for (NtabLink* link = node->parents; link != nullptr; link = link->next_parent) {
        // `child_count` leaves out links with Not, so an operator under Not must not add to its
        // parent's hits.
        if (!link->flags.has(LinkFlag::kNot)) PrfMarkHits(profile, link->parent);
      }
      return;
    }
    case NodeKind::kWord:
    case NodeKind::kField:
      for (NtabLink* link = node->parents; link != nullptr; link = link->next_parent)
        PrfMarkHits(profile, link->parent);
      return;
    default:
      return;
  }
}

PrfQuery* PrfExecEval(Profile* profile) {
  // Also when memory for an evaluation program runs out: the next document then starts afresh.
  const ScopeGuard reset([profile] { zum::PrfExecReset(profile); });
  // The matches keep the order of the hit list, in which the query reached last comes first.
  PrfQuery* matches = nullptr;
  PrfQuery** tail = &matches;
  for (PrfQuery* query = profile->hits; query != nullptr;) {
    // Read first, because `next_hit` is used again below to chain the matches.
    PrfQuery* next = query->next_hit;
    const NtabLink& link = *query->node.children;
    std::uint8_t score = PrfEvalNode(profile, link);
    // The query's own Not: its child is scored as it stands, and the link turns the outcome round.
    if (link.flags.has(LinkFlag::kNot)) score = score == 0 ? kMaxScore : 0;
    query->node.percent = score;
    query->next_hit = nullptr;
    // A score of 0 is no match even at threshold 0. The percent is stored before this test, so a
    // query that misses its threshold still shows its score.
    if (score != 0 && link.threshold <= static_cast<std::int32_t>(score)) {
      *tail = query;
      tail = &query->next_hit;
    }
    query = next;
  }
  return matches;
}

void XpxeFree(Profile* profile, PrfOpNode* node) {
  // Clearing the pointer makes `XpxeEval` build a new program when the node is next scored.
  HeapDelete(profile->gsv, profile->nodes->heap, std::exchange(node->program, nullptr));
}

}  // namespace zum

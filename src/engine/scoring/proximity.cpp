#include "engine/scoring/proximity.h"

#include <algorithm>
#include <array>
#include <span>

#include "engine/scoring/scores.h"

namespace zum {
namespace {

/// Up to this distance Near is a unit, like Sentence, and is not scored.
constexpr std::uint16_t kLongestShortDistance = 5;
constexpr std::size_t kMaxNearOperands = 64;

/// The nodes are read in the innermost loops, and their links are the compiler's.
const ProximityNode& NodeAt(const ProxState& state, int node) { return state.program.nodes.data()[node]; }

constexpr ProxFlags Probing(ProxFlags flags) { return flags.without(ProxFlag::kMark) | ProxFlag::kFirstOnly; }

/// The hint of a matcher that knows nothing of what lies behind the window. It wraps to 0 at the document's end.
constexpr ProxMatch MissWithin(ProxWindow window) { return {.start = window.to + 1, .document = window.document}; }

constexpr bool LeadsOutside(const ProxMatch& miss, ProxWindow window) {
  return miss.start == 0 || miss.start > window.to;
}

constexpr std::uint32_t Before(std::uint32_t position, std::uint32_t words) {
  return position - std::min(position, words);
}

/// Matches in that part of the window which follows `position`.
ProxMatch EvalAfter(const ProxState& state, int node, ProxFlags flags, ProxWindow window, std::uint32_t position) {
  if (position >= window.to) return MissWithin(window);
  window.from = position + 1;
  return ProxEval(state, node, flags, window);
}

/// Adds up the counts of successive matches, and keeps the place of the first.
void Accumulate(ProxMatch* total, const ProxMatch& match) {
  if (*total) {
    total->count += match.count;
  } else {
    *total = match;
  }
}

/// Widens `whole` to take in another of its operands.
void Include(ProxMatch* whole, const ProxMatch& operand) {
  whole->count += operand.count;
  whole->start = std::min(whole->start, operand.start);
  whole->end = std::max(whole->end, operand.end);
}

/// Adds the operands from `operand` on, all within the window, to `whole`; or gives the hint of one that is missing.
ProxMatch MatchRest(const ProxState& state, int operand, bool ordered, ProxFlags flags, ProxWindow window,
                    ProxMatch whole) {
  for (; operand > 0; operand = NodeAt(state, operand).next) {
    const ProxMatch match =
        ordered ? EvalAfter(state, operand, flags, window, whole.end) : ProxEval(state, operand, flags, window);
    if (!match) return match;
    Include(&whole, match);
  }
  return whole;
}

/// The part of `bounds` in which the other operands must lie when the first begins at `anchor`.
ProxWindow UnitAround(std::uint32_t anchor, TextUnit unit, ProxFlags flags, ProxWindow bounds) {
  if (!flags.has(ProxFlag::kWordNumbers)) {
    bounds.from = std::max(bounds.from, anchor & unit.mask);
    bounds.to = std::min(bounds.to, anchor | ~unit.mask);
  } else if (unit.words > 0) {
    bounds.from = std::max(bounds.from, Before(anchor, unit.words));
    bounds.to = anchor + std::min(bounds.to - anchor, unit.words);
  }
  return bounds;
}

/// Counts or marks all that takes part in the match of one unit.
void CompleteUnit(const ProxState& state, const ProximityNode& node, ProxFlags flags, ProxWindow unit,
                  ProxMatch* match) {
  const bool ordered = node.op.has(Modifier::kOrder);
  if (ordered) unit.from = match->start;
  if (!flags.has(ProxFlag::kFirstOnly)) {
    // In order, an operand counts behind the last occurrence of the one before, where there may be none.
    const ProxFlags counting = flags.without(ProxFlag::kMark);
    ProxMatch all = ProxEval(state, node.first, counting, unit);
    if (all) all = MatchRest(state, NodeAt(state, node.first).next, ordered, counting, unit, all);
    if (all) match->count = all.count;
  }
  if (!flags.has(ProxFlag::kMark)) return;
  for (int operand = node.first; operand > 0; operand = NodeAt(state, operand).next) {
    ProxEval(state, operand, flags, unit);
  }
}

/// Each occurrence of the first operand sets a unit, in which the others are looked for.
ProxMatch ProxUnit(const ProxState& state, const ProximityNode& node, ProxFlags flags, ProxWindow window,
                   TextUnit size) {
  ProxMatch total;
  ProxWindow anchors = window;
  while (true) {
    const ProxMatch anchor = ProxEval(state, node.first, Probing(flags), anchors);
    if (!anchor) return total ? total : anchor;
    const ProxWindow unit = UnitAround(anchor.start, size, flags, window);
    if (anchor.end > unit.to && !flags.has(ProxFlag::kWordNumbers)) {
      anchors.from = anchor.start + 1;
      continue;
    }
    ProxMatch match = MatchRest(state, NodeAt(state, node.first).next, node.op.has(Modifier::kOrder), Probing(flags),
                                unit, {1, anchor.start, anchor.end, window.document});
    if (match) {
      CompleteUnit(state, node, flags, unit, &match);
      Accumulate(&total, match);
      if (flags.has(ProxFlag::kFirstOnly) || unit.to == window.to) return total;
      anchors.from = window.from = unit.to + 1;
    } else if (LeadsOutside(match, window)) {
      return total ? total : match;
    } else if (flags.has(ProxFlag::kWordNumbers)) {
      anchors.from = std::max(anchor.start + 1, Before(match.start, size.words));
    } else {
      anchors.from = std::max(unit.to + 1, match.start & size.mask);
    }
  }
}

/// The phrase that begins with `head`, or the hint of the first operand that does not follow.
ProxMatch MatchPhrase(const ProxState& state, const ProximityNode& node, ProxFlags flags, ProxWindow window,
                      const ProxMatch& head) {
  return MatchRest(state, NodeAt(state, node.first).next, true, flags | ProxFlag::kAnchored, window, head);
}

ProxMatch ProxPhrase(const ProxState& state, const ProximityNode& node, ProxFlags flags, ProxWindow window) {
  ProxMatch total;
  while (true) {
    const ProxMatch head = ProxEval(state, node.first, Probing(flags), window);
    if (!head) return total ? total : head;
    const ProxMatch phrase = MatchPhrase(state, node, Probing(flags), window, head);
    if (!phrase) {
      if (flags.has(ProxFlag::kAnchored) || LeadsOutside(phrase, window)) return total ? total : phrase;
      window.from = std::max(head.start + 1, Before(phrase.start, node.count));
      continue;
    }
    if (flags.has(ProxFlag::kMark)) {
      const ProxFlags marking = flags | ProxFlag::kFirstOnly | ProxFlag::kAnchored;
      window.from = head.start;
      MatchPhrase(state, node, marking, window, ProxEval(state, node.first, marking, window));
    }
    total = {total.count + phrase.count, phrase.start, phrase.end, window.document};
    if (flags.has(ProxFlag::kFirstOnly) || phrase.end >= window.to) return total;
    window.from = phrase.end + 1;
  }
}

ProxMatch ProxAny(const ProxState& state, const ProximityNode& node, ProxFlags flags, ProxWindow window) {
  ProxMatch earliest;
  ProxMatch hint = {.document = std::numeric_limits<std::uint16_t>::max()};
  std::uint64_t count = 0;
  for (int operand = node.first; operand > 0; operand = NodeAt(state, operand).next) {
    const ProxMatch match = ProxEval(state, operand, flags, window);
    count += match.count;
    if (match) {
      if (!earliest || match.start < earliest.start) earliest = match;
    } else {
      if (match.start != 0 && (hint.start == 0 || match.start < hint.start)) hint.start = match.start;
      hint.document = std::min(hint.document, match.document);
    }
  }
  earliest.count = flags.has(ProxFlag::kFirstOnly) ? 1 : count;
  return count > 0 ? earliest : hint;
}

/// One occurrence of each operand of Near, which moves through the window from one tight arrangement to the next.
class Arrangement {
 public:
  struct Operand {
    int node;
    std::uint32_t start;
    std::uint32_t end;
  };
  using Operands = std::array<Operand, kMaxNearOperands>;

  Arrangement(const ProxState& state, bool ordered, ProxFlags flags, ProxWindow window)
      : state_(state), ordered_(ordered), flags_(flags), window_(window) {}

  /// Takes the first occurrences. Gives the last of them, or the hint of an operand that has none.
  ProxMatch open(int operand) {
    ProxMatch match = MissWithin(window_);
    for (; operand > 0 && count_ < kMaxNearOperands; operand = NodeAt(state_, operand).next) {
      match = ordered_ && count_ > 0 ? EvalAfter(state_, operand, flags_, window_, match.end)
                                     : ProxEval(state_, operand, flags_, window_);
      if (!match) return match;
      operands_[count_++] = {operand, match.start, match.end};
      if (!ordered_) place_last();
    }
    if (ordered_) close_up();
    return match;
  }

  /// False when the window holds no further arrangement.
  bool advance() {
    if (!ordered_) std::rotate(operands_.begin(), operands_.begin() + 1, operands_.begin() + count_);
    if (!step(&operands_[count_ - 1], window_)) return false;
    ordered_ ? close_up() : place_last();
    return true;
  }

  /// In the order of their positions.
  std::span<const Operand> operands() const { return {operands_.data(), count_}; }
  std::uint32_t span() const { return operands_[count_ - 1].start - operands_[0].start; }

 private:
  bool step(Operand* operand, ProxWindow window) {
    const ProxMatch next = EvalAfter(state_, operand->node, flags_, window, operand->start);
    if (next) *operand = {operand->node, next.start, next.end};
    return next.count > 0;
  }

  void place_last() {
    for (std::size_t i = count_ - 1; i > 0 && operands_[i].start < operands_[i - 1].start; --i) {
      std::swap(operands_[i], operands_[i - 1]);
    }
  }

  /// Moves each operand to its last occurrence before the one that follows it.
  void close_up() {
    for (std::size_t i = count_; i > 1; --i) {
      const ProxWindow before = {window_.from, operands_[i - 1].start - 1, window_.document};
      while (step(&operands_[i - 2], before)) {
      }
    }
  }

  const ProxState& state_;
  bool ordered_;
  ProxFlags flags_;
  ProxWindow window_;
  Operands operands_;
  std::size_t count_ = 0;
};

ProxMatch ProxNear(const ProxState& state, const ProximityNode& node, ProxFlags flags, ProxWindow window) {
  const bool marking = flags.has(ProxFlag::kMark);
  if (node.count > 0 && node.count <= kLongestShortDistance) {
    ProxMatch match = ProxUnit(state, node, flags | ProxFlag::kFirstOnly, window, {kSentenceUnit.mask, node.count});
    if (match && !marking) match.count = kMaxScore;
    return match;
  }

  Arrangement current(state, node.op.has(Modifier::kOrder), Probing(flags), window);
  if (const ProxMatch last = current.open(node.first); !last) return last;
  const std::size_t count = current.operands().size();
  if (count < 2) return MissWithin(window);

  // An operator that asks for the first match goes on from there, and would pass over all before the best one.
  const bool takes_first = flags.has(ProxFlag::kFirstOnly) && &node != &NodeAt(state, ProximityProgram::kRoot);
  std::uint32_t longest = node.count != 0 ? node.count : kLastWordPosition;
  ProxMatch match;
  Arrangement::Operands best;
  do {
    const std::uint32_t span = current.span();
    if (span > longest) continue;
    const std::uint64_t worth =
        state.highlighting || marking ? count : EvNearScore(span, count, flags.has(ProxFlag::kWordNumbers));
    std::copy_n(current.operands().begin(), count, best.begin());
    match = {worth, best[0].start, 0, window.document};
    for (const Arrangement::Operand& operand : current.operands()) {
      match.end = std::max(match.end, operand.end);
    }
    if ((match && takes_first) || span == 0) break;
    longest = span - 1;
  } while (current.advance());

  if (!match) return MissWithin(window);
  for (std::size_t i = 0; marking && i < count; ++i) {
    ProxEval(state, best[i].node, flags | ProxFlag::kFirstOnly, {best[i].start, match.end, window.document});
  }
  return match;
}

ProxMatch ProxIn(const ProxState& state, const ProximityNode& node, ProxFlags flags, ProxWindow window) {
  const int operand = node.first > 0 ? NodeAt(state, node.first).next : 0;
  ProxMatch total;
  // A hint tells where a match ends at the earliest, so it picks the next zone but does not narrow that zone.
  ProxWindow zones = window;
  while (true) {
    const ProxMatch zone = ProxEval(state, node.first, Probing(flags), zones);
    if (!zone) return total ? total : zone;
    const ProxMatch match = ProxEval(
        state, operand, flags, {std::max(zone.start, window.from), std::min(zone.end, window.to), window.document});
    if (match) {
      Accumulate(&total, match);
      if (flags.has(ProxFlag::kFirstOnly)) return total;
    } else if (LeadsOutside(match, window)) {
      return total ? total : match;
    }
    if (zone.end >= window.to) return total ? total : MissWithin(window);
    zones.from = std::max({zones.from + 1, zone.end + 1, match.start});
    if (match) window.from = zones.from;
  }
}

/// The operators whose matches have no fixed length.
ProxMatch EvalLoose(const ProxState& state, const ProximityNode& node, ProxFlags flags, ProxWindow window) {
  switch (node.op.code) {
    case Operator::kAll:
      return state.highlighting ? ProxAny(state, node, flags, window) : ProxUnit(state, node, flags, window, {});
    case Operator::kParagraph:
      return ProxUnit(state, node, flags, window, kParagraphUnit);
    case Operator::kSentence:
      return ProxUnit(state, node, flags, window, kSentenceUnit);
    case Operator::kNear:
      return ProxNear(state, node, flags, window);
    case Operator::kIn:
      return ProxIn(state, node, flags, window);
    default:
      return {};
  }
}

}  // namespace

ProxMatch ProxEval(const ProxState& state, int node, ProxFlags flags, ProxWindow window) {
  if (node <= 0) return {};
  if (window.from > window.to) return MissWithin(window);
  const ProximityNode& matcher = NodeAt(state, node);
  const bool anchored = flags.has(ProxFlag::kAnchored);
  if (matcher.first < 0) {
    if (anchored) window.to = window.from;
    return state.leaf(static_cast<std::size_t>(-matcher.first), flags, window);
  }
  if (matcher.op.code == Operator::kPhrase) return ProxPhrase(state, matcher, flags, window);
  if (matcher.op.code == Operator::kAny) return ProxAny(state, matcher, flags, window);

  flags.clear(ProxFlag::kAnchored);
  if (anchored) {
    ProxMatch first = EvalLoose(state, matcher, Probing(flags), window);
    if (first.start != window.from) first.count = 0;
    if (!first || !flags.has(ProxFlag::kMark)) return first;
  }
  return EvalLoose(state, matcher, flags, window);
}

}  // namespace zum

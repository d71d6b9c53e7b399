/*
 * Flags the occurrences of a query's terms that take part in its matches within one document.
 * HlEngNew gathers the proximity and word nodes and enters their terms in the table; the caller
 * then fills in the occurrences, and HlEngMark evaluates the nodes over them. The nodes are
 * borrowed pointers, so the program must outlive the engine.
 */
#include "engine/highlight/marking.h"

#include <algorithm>

#include "engine/scoring/proximity.h"
#include "topic/programs/score_program.h"

namespace zum {
namespace {

void HlEngCollect(HlEngine* engine, const EvalProgram& node) {
  if (node.score != nullptr) {
    for (const EvalProgram* child : node.score->plain)
      HlEngCollect(engine, *child);
    for (const EvalProgram* child : node.score->graded)
      HlEngCollect(engine, *child);
  } else if (node.proximity != nullptr) {
    engine->nodes.push_back(&node);
    // Entry 0 is skipped, as in HlProxNodeMark, which has to look terms up by the same text,
    // operator and argument.
    for (const ProximityString& leaf : node.proximity->strings.span().subspan(1))
      HLtab_add(&engine->table, node.proximity->text(leaf), leaf.op, leaf.argument);
  } else if (node.word != nullptr) {
    engine->nodes.push_back(&node);
    HLtab_add(&engine->table, node.word->text, node.op, node.word->argument);
  }
}

/// Zones are found, but never marked.
ProxMatch HlLeafRange(HlOccurrences* occurrences, bool is_zone, ProxFlags flags, ProxWindow window) {
  ProxMatch match = {.document = window.document};
  if (occurrences == nullptr) return match;
  // Needs the occurrences in order of reach. One that begins before the window but reaches into it
  // counts: for a window of 10 to 20 and occurrences 8-11, 18-19 and 25, start is 8, count 2 and
  // end 19.
  auto next = std::partition_point(occurrences->begin(), occurrences->end(),
                                   [&](const HlOccurrence& occurrence) { return occurrence.reach < window.from; });
  if (next == occurrences->end()) return match;

  // Set even if this occurrence begins past the window; count then stays 0.
  match.start = next->hit.position;
  for (; next != occurrences->end() && next->hit.position <= window.to; ++next) {
    ++match.count;
    match.end = next->reach;
    if (!is_zone && flags.has(ProxFlag::kMark)) next->marked = true;
    if (is_zone || flags.has(ProxFlag::kFirstOnly)) break;
  }
  return match;
}

void HlProxNodeMark(HLTAB* table, const ProximityProgram& program, bool word_numbers) {
  // Slot 0 stays null so that the slots line up with the leaf numbers given to the callback.
  std::vector<HlOccurrences*> terms(program.strings.size());
  for (std::size_t i = 1; i < terms.size(); ++i) {
    const ProximityString& leaf = program.strings[i];
    terms[i] = HLtab_find(table, program.text(leaf), leaf.op, leaf.argument);
  }
  const auto find = [&](std::size_t leaf, ProxFlags flags, ProxWindow window) {
    return HlLeafRange(terms[leaf], program.strings[leaf].op.code == Operator::kNone, flags, window);
  };
  ProxFlags flags = ProxFlag::kMark;
  flags.set(ProxFlag::kWordNumbers, word_numbers);
  ProxEval({.program = program, .leaf = find, .highlighting = true}, ProximityProgram::kRoot, flags, {});
}

void HlWordNodeMark(HLTAB* table, const EvalProgram& node) {
  HlLeafRange(HLtab_find(table, node.word->text, node.op, node.word->argument), false, ProxFlag::kMark, {});
}

}  // namespace

// A null query gives an engine without nodes, which Highlight answers with no hits.
HlEngine HlEngNew(const EvalProgram* query) {
  HlEngine engine;
  if (query != nullptr) HlEngCollect(&engine, *query);
  return engine;
}

void HlEngMark(HlEngine* engine, bool word_numbers) {
  for (const EvalProgram* node : engine->nodes) {
    if (node->proximity != nullptr) {
      HlProxNodeMark(&engine->table, *node->proximity, word_numbers);
    } else {
      HlWordNodeMark(&engine->table, *node);
    }
  }
}

}  // namespace zum

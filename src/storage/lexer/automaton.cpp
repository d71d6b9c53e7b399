#include "storage/lexer/automaton.h"

#include <algorithm>
#include <limits>

#include "core/base/global_state.h"
#include "core/runtime/heap.h"
#include "core/runtime/message.h"
#include "messages/lexer.h"

namespace zum {
namespace {

constexpr std::uint8_t kLastByte = std::numeric_limits<std::uint8_t>::max();

/// Begins a new column wherever a range begins or has just ended.
void AssignColumns(const LexAutomaton& automaton, LexTables* tables) {
  std::array<bool, kLastByte + 2> begins_column{};
  for (const LexState& state : automaton.states) {
    for (const LexRange& range : state.transitions)
      begins_column[range.low] = begins_column[range.high + 1U] = true;
  }
  std::uint8_t column = 0;
  for (std::size_t byte = 1; byte <= kLastByte; ++byte) {
    if (begins_column[byte]) ++column;
    tables->column_of[byte] = column;
  }
  tables->column_count = column + 1U;
}

}  // namespace

void LexState::add(LexRange range) {
  if (!transitions.empty() && transitions.back().target == range.target && transitions.back().high + 1 == range.low) {
    transitions.back().high = range.high;
  } else {
    transitions.push_back(range);
  }
}

StatusCode PackLexTables(GlobalState* gsv, const LexAutomaton& automaton, LexTables* out) {
  LexTables tables{.state_count = automaton.states.size(),
                   .start_at_line_begin = automaton.start_at_line_begin,
                   .start_elsewhere = automaton.start_elsewhere};
  AssignColumns(automaton, &tables);
  tables.outcomes = HeapNewArray<LexOutcome>(gsv, gsv->root_heap, tables.state_count);
  tables.targets = HeapNewArray<LexStateId>(gsv, gsv->root_heap, tables.state_count * tables.column_count);
  if (tables.outcomes == nullptr || tables.targets == nullptr) {
    FreeLexTables(gsv, &tables);
    return ReportError(gsv, msg::kLexOutOfMemory);
  }

  for (std::size_t i = 0; i < tables.state_count; ++i) {
    tables.outcomes[i] = automaton.states[i].outcome;
    LexStateId* row = tables.targets + i * tables.column_count;
    std::fill_n(row, tables.column_count, kNoLexState);
    for (const LexRange& range : automaton.states[i].transitions) {
      std::fill(row + tables.column_of[range.low], row + tables.column_of[range.high] + 1, range.target);
    }
  }
  *out = tables;
  return kOk;
}

LexAutomaton UnpackLexTables(const LexTables& tables) {
  LexAutomaton automaton{std::vector<LexState>(tables.state_count), tables.start_at_line_begin, tables.start_elsewhere};
  for (std::size_t i = 0; i < tables.state_count; ++i) {
    LexState& state = automaton.states[i];
    state.outcome = tables.outcomes[i];
    for (unsigned value = 0; value <= kLastByte; ++value) {
      const auto byte = static_cast<std::uint8_t>(value);
      const LexStateId target = tables.target(static_cast<LexStateId>(i), byte);
      if (target != kNoLexState) state.add({byte, byte, target});
    }
  }
  return automaton;
}

void FreeLexTables(GlobalState* gsv, LexTables* tables) {
  if (tables->outcomes != nullptr) HEAP_free_huge(gsv, gsv->root_heap, tables->outcomes);
  if (tables->targets != nullptr) HEAP_free_huge(gsv, gsv->root_heap, tables->targets);
  *tables = {};
}

}  // namespace zum

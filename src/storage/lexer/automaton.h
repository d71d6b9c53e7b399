// The deterministic automaton of a lexer, in its two forms: ranges, which the compiler makes and files hold, and
// tables, which matching walks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/base/status.h"

namespace zum {

struct GlobalState;
struct LexPatterns;

using LexStateId = std::uint16_t;
inline constexpr LexStateId kNoLexState = 0xFFFF;
inline constexpr std::int16_t kNoLexToken = -1;

/// What a match is when it ends in a state.
struct LexOutcome {
  std::int16_t token = kNoLexToken;
  bool ends_in_dollar = false;  ///< The newline that was read last is no part of the token.
};

struct LexRange {
  std::uint8_t low;
  std::uint8_t high;
  LexStateId target;
};

struct LexState {
  LexOutcome outcome;
  std::vector<LexRange> transitions;  ///< Ascending and disjoint.

  /// Adds a range above all the others, as part of the last one if it can be.
  void add(LexRange range);
};

struct LexAutomaton {
  std::vector<LexState> states;
  LexStateId start_at_line_begin = 0;
  LexStateId start_elsewhere = 0;
};

/// Bytes between which no state tells a difference share a column. The arrays are huge blocks of the root heap.
struct LexTables {
  std::size_t state_count = 0;
  std::size_t column_count = 0;
  LexStateId start_at_line_begin = 0;
  LexStateId start_elsewhere = 0;
  std::array<std::uint8_t, 256> column_of{};
  LexOutcome* outcomes = nullptr;
  LexStateId* targets = nullptr;  ///< One row for each state.

  LexStateId target(LexStateId state, std::uint8_t byte) const {
    return targets[state * column_count + column_of[byte]];
  }
};

/// The subset construction: first the states for the beginning of a line, then those for anywhere else.
[[nodiscard]] StatusCode BuildLexAutomaton(GlobalState* gsv, const LexPatterns& patterns, LexAutomaton* out);

[[nodiscard]] StatusCode PackLexTables(GlobalState* gsv, const LexAutomaton& automaton, LexTables* out);
LexAutomaton UnpackLexTables(const LexTables& tables);
void FreeLexTables(GlobalState* gsv, LexTables* tables);

}  // namespace zum

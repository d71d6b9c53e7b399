// A lexer before it is compiled: its macros and the nondeterministic automaton of its patterns.
#pragma once

#include <bitset>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "core/base/status.h"

namespace zum {

struct GlobalState;

using ByteSet = std::bitset<256>;

/// An index into `LexPatterns::nodes`.
using LexNodeId = std::uint32_t;
inline constexpr LexNodeId kNoLexNode = 0xFFFFFFFF;

struct LexNfaNode {
  std::uint32_t rule = 0;  ///< On the final node of a pattern, its place in the order of addition, from 1.
  std::int16_t token = 0;
  bool needs_line_begin = false;  ///< The node stands for '^'.
  bool ends_in_dollar = false;    ///< On a final node.
  /// A node that reads is left to `first` by one byte of `set`, and nothing else leads to that successor. Any other
  /// node is left to both successors without reading.
  bool reads = false;
  ByteSet set;
  LexNodeId first = kNoLexNode;
  LexNodeId second = kNoLexNode;
};

struct LexMacro {
  std::string name;
  std::string pattern;
};

struct LexPatterns {
  /// A long list of patterns makes many nodes: a deque takes them without moving those it has, so that its memory is
  /// touched once.
  std::deque<LexNfaNode> nodes;
  std::vector<LexMacro> macros;  ///< Oldest first.
  LexNodeId start = kNoLexNode;
  std::uint32_t rule_count = 0;
};

/// Joins one pattern to the automaton. On a fault it changes nothing and returns the code to report.
[[nodiscard]] MessageCode ParseLexPattern(GlobalState* gsv, LexPatterns* patterns, const char* text,
                                          std::int16_t token);

}  // namespace zum

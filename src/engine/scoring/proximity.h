// Matching a proximity program within one document. Where the words occur is the leaf handler's knowledge, so the same
// matchers serve searching and highlighting.
#pragma once

#include <cstdint>
#include <limits>

#include "core/base/flags.h"
#include "core/base/function_ref.h"
#include "topic/programs/proximity_program.h"

namespace zum {

inline constexpr std::uint32_t kLastWordPosition = std::numeric_limits<std::uint32_t>::max();

/// A stretch of text within which operands must meet.
struct TextUnit {
  std::uint32_t mask = 0;   ///< The bits that its packed positions share.
  std::uint32_t words = 0;  ///< Among word numbers, how far it reaches from the first operand; 0 is no limit.
};
inline constexpr TextUnit kParagraphUnit = {0xFFFF0000, 100};
inline constexpr TextUnit kSentenceUnit = {0xFFFFFF00, 15};

/// Both ends belong to it.
struct ProxWindow {
  std::uint32_t from = 0;
  std::uint32_t to = kLastWordPosition;
  std::uint16_t document = 0;
};

enum class ProxFlag : std::uint8_t {
  kFirstOnly = 0x01,
  kMark = 0x02,         ///< The leaf handler marks the occurrences that it counts.
  kCount = 0x04,        ///< Every match is counted.
  kWordNumbers = 0x08,  ///< Positions are word numbers, and not packed from paragraph, sentence and word.
  kAnchored = 0x10,     ///< The match must begin where the window does.
};
ZUM_FLAG_SET(ProxFlags, ProxFlag)

/// A match, or else a hint of where to look next.
struct ProxMatch {
  explicit operator bool() const { return count > 0; }

  std::uint64_t count = 0;  ///< The occurrences that take part; in a search, of Near its score.
  /// Without a match: none that begins in the window or behind it ends before this position. 0 when there is none left.
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::uint16_t document = 0;  ///< No later document below this one holds a match.
};

/// Finds the occurrences in the window of a string of the program. For a zone list, whose operator is
/// `Operator::kNone`, it finds the first zone that overlaps the window. The window is never empty.
using ProxLeafHandler = FunctionRef<ProxMatch(std::size_t string, ProxFlags flags, ProxWindow window)>;

/// Lives no longer than its handler.
struct ProxState {
  const ProximityProgram& program;
  ProxLeafHandler leaf;
  bool highlighting = false;  ///< All is matched as Any, and Near is not scored.
};

/// Matches a node of the program, such as `ProximityProgram::kRoot`.
ProxMatch ProxEval(const ProxState& state, int node, ProxFlags flags, ProxWindow window);

}  // namespace zum

// The code of a proximity operator: all of its subtree, with the texts of its words.
#pragma once

#include <cstdint>

#include "core/runtime/heap_vector.h"
#include "topic/programs/program.h"

namespace zum {

struct ProximityNode {
  TopicOp op;  ///< `Operator::kNone` for the zone list, which is the first child of In: "zone" or "{zone,zone}".
  /// 1 for a word, the distance of Near, and within a Phrase the word positions that the node spans; else 0.
  std::uint16_t count = 0;
  std::int16_t next = 0;   ///< The next sibling.
  std::int16_t first = 0;  ///< The first child; for a word or zone list, minus the index of its string.
};

struct ProximityString {
  std::uint16_t offset = 0;  ///< Of its NUL-terminated text in the pool.
  TopicOp op;
  std::int32_t argument = 0;
};

/// Index 0 of each array is unused, so that it can mean "none".
struct ProximityProgram {
  static constexpr std::int16_t kRoot = 1;

  const char* text(const ProximityString& string) const { return &pool[string.offset]; }

  HeapVector<ProximityNode> nodes;
  HeapVector<ProximityString> strings;  ///< No two are equal.
  HeapVector<char> pool;
};

/// Or is taken as Any. Any other combining operator, or a field test, fails without a report.
[[nodiscard]] StatusCode EvpxeCompile(GlobalState* gsv, EvalProgram* program, TopicId topic);
void EvpxeFree(GlobalState* gsv, EvalProgram* program);

}  // namespace zum

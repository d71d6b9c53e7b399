// The nodes of a score vector's tree, and the routines through which the tree handles them. Private to the vector.
#pragma once

#include <cstdint>

#include "core/ranges/avl_tree.h"
#include "core/ranges/score_vector.h"

namespace zum {

/// The tag of a vector's tree, which tells what kind of segment a write comes from.
enum class SegmentKind : std::uint32_t { kPresence = 1, kBit = 2, kScore = 3 };

/// What a set bit counts as among scores.
inline constexpr std::uint8_t kFullScore = 100;

enum class SegmentState : std::uint8_t {
  kUndefined,  ///< Only while a new node is being filled.
  kConstant,
  kExplicit,
};

/// The nodes of a presence vector are bare spans instead.
struct Segment : AvlSpan {
  SegmentState state = SegmentState::kUndefined;
  std::uint8_t constant = 0;             ///< For bits, 0 or `kFullScore`.
  const std::uint8_t* values = nullptr;  ///< A bit or a byte for each document; a node owns them.
};

/// The query of `AvlWalk`.
struct SegmentRead : AvlSpan {
  std::uint8_t* out = nullptr;
};

/// The query of `AvlVisit`.
struct SegmentCount : AvlSpan {
  VectorCounts counts;
};

AvlSettings SegmentTreeSettings(SegmentKind kind);

/// A segment that borrows `values`, or a constant one when they are all the same.
Segment SegmentOfValues(SegmentKind kind, AvlSpan span, const std::uint8_t* values);
Segment SegmentOfConstant(SegmentKind kind, AvlSpan span, std::uint32_t value);

/// The value of a document of a node: 0 or 1, or a score.
std::uint8_t SegmentValue(SegmentKind kind, const AvlSpan* node, std::uint32_t document);
/// How many documents of a node, from `document` on, have `value`.
std::uint32_t SegmentRunLength(SegmentKind kind, const AvlSpan* node, std::uint32_t document, std::uint8_t value);

}  // namespace zum

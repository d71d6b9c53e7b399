/*
 * Implements what the tree does with the nodes of a vector: cutting, writing, reading, counting
 * and freeing. A node is either constant or owns an array of values, and writes move it between
 * these two states. Two structs with the same static functions, one for bits and one for bytes,
 * are plugged into the templates, so each routine is written once for both forms. Presence nodes
 * have no payload and get callbacks of their own. In a write, the template argument gives the
 * node's form and the context number gives the form of the source.
 */
#include "core/ranges/segment.h"

#include <algorithm>
#include <cstring>

#include "core/base/bytes.h"
#include "core/base/global_state.h"
#include "core/ranges/bit_vector.h"
#include "core/runtime/heap.h"
#include "core/runtime/message.h"
#include "messages/containers.h"

namespace zum {
namespace {

// Bounds what has to be copied when one more document is written at the end of a segment.
constexpr std::int32_t kSegmentMergeLimit = 2048;

// The two forms of explicit values. Each speaks in scores, where a set bit is `kFullScore`.
struct Bits {
  static constexpr SegmentKind kKind = SegmentKind::kBit;

  static std::size_t block_size(std::uint32_t count) { return BitArrayBytes(count); }
  static std::uint8_t stored(std::uint32_t value) { return value != 0 ? kFullScore : 0; }
  static std::uint8_t at(const std::uint8_t* values, std::uint32_t i) { return stored(BitTest(values, i)); }

  static void fill(std::uint8_t* values, AvlPart part, std::uint8_t value) {
    BitsFill(values, part.to, part.count, value != 0);
  }
  static void copy(std::uint8_t* to, const std::uint8_t* from, AvlPart part) {
    BitsCopy(to, part.to, from, part.from, part.count);
  }
  static void convert(std::uint8_t* to, const std::uint8_t* scores, AvlPart part) {
    // Setting bits cannot clear old ones, so the target is cleared first. Scores 0, 7, 100 become
    // bits 0, 1, 1.
    fill(to, part, 0);
    for (std::uint32_t i = 0; i < part.count; ++i) {
      if (scores[part.from + i] != 0) BitSet(to, part.to + i);
    }
  }

  static std::uint32_t hits(const std::uint8_t* values, AvlPart part) {
    return BitsCount(values, part.from, part.count);
  }
  static bool uniform(const std::uint8_t* values, std::uint32_t count) {
    // Reads the first bit, so the count must be at least 1.
    return BitsLeading(values, 0, count, BitTest(values, 0)) == count;
  }
};

struct Scores {
  static constexpr SegmentKind kKind = SegmentKind::kScore;

  static std::size_t block_size(std::uint32_t count) { return count; }
  static std::uint8_t stored(std::uint32_t value) { return static_cast<std::uint8_t>(value); }
  static std::uint8_t at(const std::uint8_t* values, std::uint32_t i) { return values[i]; }

  static void fill(std::uint8_t* values, AvlPart part, std::uint8_t value) {
    std::memset(values + part.to, value, part.count);
  }
  static void copy(std::uint8_t* to, const std::uint8_t* from, AvlPart part) {
    // Trim moves values within one array, where source and target can overlap, so memcpy would not
    // do.
    std::memmove(to + part.to, from + part.from, part.count);
  }
  static void convert(std::uint8_t* to, const std::uint8_t* bits, AvlPart part) {
    for (std::uint32_t i = 0; i < part.count; ++i) {
      to[part.to + i] = Bits::at(bits, part.from + i);
    }
  }

  static std::uint32_t hits(const std::uint8_t* values, AvlPart part) {
    return part.count - static_cast<std::uint32_t>(std::count(values + part.from, values + part.from + part.count, 0));
  }
  static bool uniform(const std::uint8_t* values, std::uint32_t count) {
    // Compares the array with itself shifted by one: 5, 5, 7 sets 5, 5 against 5, 7 and differs.
    // One value compares no bytes and is uniform, but a count of 0 would wrap to a huge length.
    return std::memcmp(values, values + 1, count - 1) == 0;
  }
};

// Meant for nodes of a tree, whose arrays come from MakeExplicit. A segment passed in as a source
// borrows its values and must not be written through this.
std::uint8_t* OwnValues(Segment* node) { return const_cast<std::uint8_t*>(node->values); }

void FreeValues(GlobalState* gsv, AvlSpan* node) {
  HEAP_free_huge(gsv, gsv->root_heap, static_cast<Segment*>(node)->values);
}

void MakeConstant(GlobalState* gsv, Segment* node, std::uint8_t value) {
  FreeValues(gsv, node);
  node->state = SegmentState::kConstant;
  node->constant = value;
  // SegmentRunLength takes a null array as the mark of a constant node, so the pointer must not be
  // left behind.
  node->values = nullptr;
}

template <typename Form>
StatusCode MakeExplicit(GlobalState* gsv, Segment* node) {
  if (node->state == SegmentState::kExplicit) return kOk;
  // The node is changed after the allocation has succeeded, so a failure leaves it as it was.
  auto* values =
      HeapNewArray<std::uint8_t>(gsv, gsv->root_heap, Form::block_size(node->range), HeapColor::kScoreVector);
  if (values == nullptr) return ReportFailure(gsv, msg::kAvlNoMemory);
  // A constant of 0 is not written out, which relies on the new array being zeroed.
  if (node->constant != 0) Form::fill(values, {.count = node->range}, node->constant);
  node->state = SegmentState::kExplicit;
  node->values = values;
  return kOk;
}

template <typename Form>
StatusCode WriteConstant(GlobalState* gsv, Segment* node, AvlPart part, std::uint8_t value) {
  // Both sides are in stored form, 0 or 100 for bits, so equal bytes mean equal values.
  if (node->state == SegmentState::kConstant && node->constant == value) return kOk;
  // Whatever else a new node is to hold is written after this.
  if (node->state != SegmentState::kUndefined && part.count != node->range) {
    // Part of a filled node changes, so its values are spelled out first. If that makes them all
    // alike, the array is given up again: 5, 5, 5, 7 with a 5 written last becomes a constant 5.
    ZUM_TRY(MakeExplicit<Form>(gsv, node));
    Form::fill(OwnValues(node), part, value);
    if (!Form::uniform(node->values, node->range)) return kOk;
  }
  MakeConstant(gsv, node, value);
  return kOk;
}

template <typename Form>
StatusCode Write(GlobalState* gsv, const AvlSpan* span, std::uint32_t context, AvlSpan* destination, AvlPart part) {
  auto* node = static_cast<Segment*>(destination);
  const auto kind = static_cast<SegmentKind>(context);
  // The source is a bare span here, so this must return before the cast to Segment.
  if (kind == SegmentKind::kPresence) return WriteConstant<Form>(gsv, node, part, kFullScore);

  const auto* source = static_cast<const Segment*>(span);
  if (source->state == SegmentState::kConstant) {
    // Constants convert through the stored form of the target: a score of 7 becomes 100 in a bit
    // node, and a set bit arrives as 100 in a score node.
    return WriteConstant<Form>(gsv, node, part, Form::stored(source->constant));
  }
  // The node's range must already have its final size, because the array is sized from it.
  ZUM_TRY(MakeExplicit<Form>(gsv, node));
  if (kind == Form::kKind) {
    Form::copy(OwnValues(node), source->values, part);
  } else {
    Form::convert(OwnValues(node), source->values, part);
  }
  return kOk;
}

template <typename Form>
StatusCode Trim(AvlSpan* span, std::uint32_t offset, std::uint32_t count) {
  auto* node = static_cast<Segment*>(span);
  if (node->state == SegmentState::kExplicit) {
    // Closes the gap by moving the tail down. With range 10, offset 2 and count 3, five documents
    // move from 5 to 2. The range must still be the old one at this point, and the array keeps its
    // size.
    const std::uint32_t kept = offset + count;
    Form::copy(OwnValues(node), node->values, {.from = kept, .to = offset, .count = node->range - kept});
  }
  return kOk;
}

template <typename Form>
StatusCode Read(const AvlSpan* span, AvlSpan* query, AvlPart part) {
  std::uint8_t* out = static_cast<SegmentRead*>(query)->out;
  const auto* node = static_cast<const Segment*>(span);
  // A null node stands for a gap between segments, which reads as 0.
  if (node != nullptr && node->state == SegmentState::kExplicit) {
    Form::copy(out, node->values, part);
  } else {
    Form::fill(out, part, node != nullptr ? node->constant : 0);
  }
  return kOk;
}

StatusCode ReadPresence(const AvlSpan* node, AvlSpan* query, AvlPart part) {
  BitsFill(static_cast<SegmentRead*>(query)->out, part.to, part.count, node != nullptr);
  return kOk;
}

// Every document of a presence node reads as 1.
StatusCode CountPresence(const AvlSpan*, AvlSpan* query, AvlPart part) {
  VectorCounts& counts = static_cast<SegmentCount*>(query)->counts;
  counts.defined += part.count;
  counts.hits += part.count;
  return kOk;
}

template <typename Form>
StatusCode Count(const AvlSpan* span, AvlSpan* query, AvlPart part) {
  VectorCounts& counts = static_cast<SegmentCount*>(query)->counts;
  const auto* node = static_cast<const Segment*>(span);
  counts.defined += part.count;
  // Unlike Read, this uses the node without a null test, so it must not be called for gaps.
  if (node->state == SegmentState::kExplicit) {
    counts.hits += Form::hits(node->values, part);
  } else if (node->constant != 0) {
    counts.hits += part.count;
  }
  return kOk;
}

template <typename Form>
AvlSettings SettingsOf() {
  return {.tag = ToNumber(Form::kKind),
          .merge_limit = kSegmentMergeLimit,
          .payload_size = sizeof(Segment) - sizeof(AvlSpan),
          .callbacks = {Trim<Form>, Write<Form>, Read<Form>, Count<Form>, FreeValues}};
}

template <typename Form>
Segment OfValues(AvlSpan span, const std::uint8_t* values) {
  // Equal values need no array, so the segment then carries the first one as its constant and
  // leaves the caller's array alone.
  if (Form::uniform(values, span.range)) return {span, SegmentState::kConstant, Form::at(values, 0)};
  return {span, SegmentState::kExplicit, 0, values};
}

}  // namespace

AvlSettings SegmentTreeSettings(SegmentKind kind) {
  if (kind == SegmentKind::kPresence) {
    // Without a write or trim callback the nodes are plain ranges, and joining them copies no
    // values, so no limit is set on merging.
    return {.tag = ToNumber(kind),
            .merge_limit = kMergeAlways,
            .callbacks = {.read = ReadPresence, .visit = CountPresence}};
  }
  return kind == SegmentKind::kBit ? SettingsOf<Bits>() : SettingsOf<Scores>();
}

Segment SegmentOfValues(SegmentKind kind, AvlSpan span, const std::uint8_t* values) {
  return kind == SegmentKind::kScore ? OfValues<Scores>(span, values) : OfValues<Bits>(span, values);
}

Segment SegmentOfConstant(SegmentKind kind, AvlSpan span, std::uint32_t value) {
  return {span, SegmentState::kConstant, kind == SegmentKind::kScore ? Scores::stored(value) : Bits::stored(value)};
}

std::uint8_t SegmentValue(SegmentKind kind, const AvlSpan* node, std::uint32_t document) {
  // Presence nodes have no Segment fields, so this has to come before the cast.
  if (kind == SegmentKind::kPresence) return 1;
  const auto* segment = static_cast<const Segment*>(node);
  const bool constant = segment->state == SegmentState::kConstant;
  if (kind == SegmentKind::kScore) return constant ? segment->constant : segment->values[document - node->key];
  return constant ? segment->constant != 0 : BitTest(segment->values, document - node->key);
}

std::uint32_t SegmentRunLength(SegmentKind kind, const AvlSpan* node, std::uint32_t document, std::uint8_t value) {
  const std::uint32_t offset = document - node->key;
  const std::uint32_t rest = node->range - offset;
  const std::uint8_t* values = kind != SegmentKind::kPresence ? static_cast<const Segment*>(node)->values : nullptr;
  // Presence and constant nodes have one value throughout, so the run is the rest of the node or
  // nothing.
  if (values == nullptr) return SegmentValue(kind, node, document) == value ? rest : 0;
  if (kind == SegmentKind::kBit) return static_cast<std::uint32_t>(BitsLeading(values, offset, rest, value != 0));

  const std::uint8_t* start = values + offset;
  // For a node at 10 with scores 5, 5, 7, 7, 7, document 10 and value 5 give 2. If nothing
  // differs, the search stops at the end and gives the whole rest.
  const auto differs = [&](std::uint8_t score) { return score != value; };
  return static_cast<std::uint32_t>(std::find_if(start, start + rest, differs) - start);
}

}  // namespace zum

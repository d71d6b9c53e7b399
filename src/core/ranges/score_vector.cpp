/*
 * Answers reads and writes of per-document values from two stores, a tree of segments and a list
 * of singles. A lookup of one document asks the singles first and falls back to the tree, and a
 * write to one document goes to the single if there is one. Range writes go to the tree alone.
 * Copying first turns the destination's singles into segments, while setting keys goes the other
 * way and empties the tree into the singles. Even plain reads move the tree's position, which is
 * why they take a vector that is not const.
 */
#include "core/ranges/score_vector.h"

#include <algorithm>

#include "core/base/bytes.h"
#include "core/base/global_state.h"
#include "core/ranges/bit_vector.h"
#include "core/ranges/segment.h"
#include "core/runtime/heap.h"
#include "core/runtime/message.h"
#include "messages/containers.h"

namespace zum {

struct ScoreVector {
  AvlTree* segments = nullptr;
  SortedList* singles = nullptr;
  SegmentKind kind = SegmentKind::kPresence;
};

namespace {

std::uint8_t ValueInSegments(ScoreVector* vector, std::uint32_t document) {
  const AvlSpan* node = avlSeek(vector->segments, document, AvlFallback::kNone);
  return node != nullptr ? SegmentValue(vector->kind, node, document) : 0;
}

StatusCode WriteConstant(GlobalState* gsv, ScoreVector* vector, AvlSpan span, std::uint32_t value) {
  return AvlWrite(gsv, vector->segments, SegmentOfConstant(vector->kind, span, value));
}

StatusCode MarkPresent(GlobalState* gsv, ScoreVector* vector, AvlSpan span, const std::uint8_t* bits) {
  // Takes alternating runs of set and clear bits and writes the set ones: 1, 1, 0, 1 gives a range
  // of two at offset 0 and a range of one at offset 3. A run holds at least the bit just tested,
  // so the loop moves on.
  for (std::uint32_t done = 0; done < span.range;) {
    const bool present = BitTest(bits, done);
    const auto run = static_cast<std::uint32_t>(BitsLeading(bits, done, span.range - done, present));
    if (present) ZUM_TRY(AvlWrite(gsv, vector->segments, {span.key + done, run}));
    done += run;
  }
  return kOk;
}

// A copy replaces the destination's singles or would be hidden by them, so their values move into its segments first.
StatusCode DissolveSingles(GlobalState* gsv, ScoreVector* vector) {
  ValueRun run;
  for (std::uint16_t index = 0; SLST_run(vector->singles, &index, &run) == kOk; index += run.length) {
    ZUM_TRY(WriteConstant(gsv, vector, {run.first, run.length}, run.value));
  }
  // With no keys to set, the list drops its arrays but keeps its covered ranges, and the function
  // is not called.
  return SLST_set_keys(gsv, vector->singles, {}, [](std::uint32_t) -> std::uint8_t { return 0; });
}

StatusCode MoveToSingles(GlobalState* gsv, ScoreVector* vector, std::span<const std::uint32_t> documents) {
  // The values are looked up in the segments here, so the tree can be cleared only at the end. A
  // document that is already a single keeps its byte and is not looked up.
  ZUM_TRY(SLST_set_keys(gsv, vector->singles, documents,
                        [&](std::uint32_t document) { return ValueInSegments(vector, document); }));
  // The covered ranges take over the extent of the segments, which keeps the unlisted documents
  // defined. These writes go to the list's own map, so they do not disturb the walk.
  for (const AvlSpan* node = AvlFirst(vector->segments); node != nullptr; node = AvlNext(vector->segments)) {
    ZUM_TRY(SLST_map_range(gsv, vector->singles, node->key, node->range));
  }
  return AvlClear(gsv, vector->segments);
}

}  // namespace

StatusCode TDIM_new(GlobalState* gsv, VectorKind kind, ScoreVector** out) {
  *out = nullptr;
  if (kind != VectorKind::kPresence && kind != VectorKind::kBit && kind != VectorKind::kScore) return kFailed;
  auto* vector = HeapNew<ScoreVector>(gsv, gsv->root_heap, HeapColor::kScoreVector);
  if (vector == nullptr) return ReportFailure(gsv, msg::kAvlNoMemory);
  // Has to come before the tree is made, because the tree's settings depend on the kind.
  if (kind != VectorKind::kPresence) vector->kind = kind == VectorKind::kBit ? SegmentKind::kBit : SegmentKind::kScore;

  if (SLST_new(gsv, &vector->singles) != kOk ||
      AvlNew(gsv, SegmentTreeSettings(vector->kind), &vector->segments) != kOk) {
    TDIM_free(gsv, vector);
    return kFailed;
  }
  *out = vector;
  return kOk;
}

void TDIM_free(GlobalState* gsv, ScoreVector* vector) {
  if (vector == nullptr) return;
  AvlFree(gsv, vector->segments);
  SLST_free(gsv, vector->singles);
  HeapDelete(gsv, gsv->root_heap, vector);
}

StatusCode TDIM_clear(GlobalState* gsv, ScoreVector* vector) {
  AvlClear(gsv, vector->segments);
  return SLST_reset(gsv, vector->singles);
}

VectorKind TDIM_kind(const ScoreVector* vector) {
  if (vector->kind == SegmentKind::kPresence) return VectorKind::kPresence;
  return vector->kind == SegmentKind::kBit ? VectorKind::kBit : VectorKind::kScore;
}

std::uint8_t TDIM_get(ScoreVector* vector, std::uint32_t document) {
  std::uint8_t byte = 0;
  if (!SLST_get(vector->singles, document, &byte)) return ValueInSegments(vector, document);
  if (vector->kind == SegmentKind::kScore) return byte;
  // The byte of a presence single does not matter, even when it is 0. A bit single may hold 1 or
  // 100, depending on whether it came from a segment or from TDIM_set, so it is tested against 0.
  return vector->kind == SegmentKind::kPresence || byte != 0;
}

StatusCode TDIM_set(GlobalState* gsv, ScoreVector* vector, std::uint32_t document, std::uint32_t value) {
  // Brings the value into stored form for either store: 7 becomes 100 in a bit vector, and 300
  // becomes 44 in a score vector, which keeps the low byte.
  const Segment segment = SegmentOfConstant(vector->kind, {document, 1}, value);
  if (SLST_set(vector->singles, document, segment.constant)) return kOk;
  return AvlWrite(gsv, vector->segments, segment);
}

void TDIM_get_range(ScoreVector* vector, std::uint32_t first, std::uint32_t count, std::uint8_t* out) {
  const ValueForm form = vector->kind == SegmentKind::kScore ? ValueForm::kBytes : ValueForm::kBits;
  // No segment reaches the last document number, and the tree refuses a range that does.
  SegmentRead query{{first, std::min(count, ~first)}, out};
  // Clears what the shortened query leaves out: first 0xFFFFFFFE with count 4 queries one document
  // and clears the other three.
  if (form == ValueForm::kBytes) {
    std::fill(out + query.range, out + count, 0);
  } else {
    BitsFill(out, query.range, count - query.range, false);
  }
  // The singles come last because they are laid over what the segments gave.
  if (AvlWalk(vector->segments, &query) == kOk) SLST_get_range(vector->singles, first, count, form, out);
}

StatusCode TDIM_set_range(GlobalState* gsv, ScoreVector* vector, std::uint32_t first, std::uint32_t count,
                          std::uint8_t value) {
  return WriteConstant(gsv, vector, {first, count}, value);
}

StatusCode TDIM_set_range(GlobalState* gsv, ScoreVector* vector, std::uint32_t first, std::uint32_t count,
                          std::span<const std::uint8_t> values) {
  const AvlSpan span{first, count};
  const std::size_t needed = vector->kind == SegmentKind::kScore ? count : BitArrayBytes(count);
  // Turns away an empty range and one that wraps: first 0xFFFFFFF0 with count 0x20 would end at
  // 0x10. The check for equal values further on needs at least one document.
  if (span.end() <= first || values.size() < needed) return kFailed;
  if (vector->kind == SegmentKind::kPresence) return MarkPresent(gsv, vector, span, values.data());
  return AvlWrite(gsv, vector->segments, SegmentOfValues(vector->kind, span, values.data()));
}

StatusCode TDIM_delete_range(GlobalState* gsv, ScoreVector* vector, std::uint32_t first, std::uint32_t count) {
  ZUM_TRY(SLST_delete_range(gsv, vector->singles, first, count));
  return AvlDelete(gsv, vector->segments, {first, count});
}

StatusCode TDIM_count_range(ScoreVector* vector, std::uint32_t first, std::uint32_t count, VectorCounts* out) {
  const ListCounts singles = SLST_count(vector->singles, first, count);
  // The counts start from the singles, and the visit adds the part of each segment that lies in
  // the range.
  SegmentCount query{{first, count}, {.hits = singles.listed, .defined = singles.covered}};
  ZUM_TRY(AvlVisit(vector->segments, &query));
  if (out != nullptr) *out = query.counts;
  return query.counts.defined < count ? kPartlyDefined : kOk;
}

StatusCode TDIM_copy(GlobalState* gsv, ScoreVector* destination, ScoreVector* source) {
  // Dissolving the destination's singles would otherwise empty the source's as well.
  if (destination == source) return kOk;
  if (DissolveSingles(gsv, destination) != kOk || SLST_copy(gsv, destination->singles, source->singles) != kOk) {
    return kFailed;
  }
  // Singles of presence and bit vectors are rewritten as 0 or 100, so that they mean the same in a
  // score vector. A presence single with byte 0 becomes 100, because TDIM_get reads it as 1.
  if (source->kind != SegmentKind::kScore) {
    const SortedList* singles = destination->singles;
    for (std::size_t i = 0; i < singles->count; ++i) {
      singles->bytes[i] = TDIM_get(source, singles->keys[i]) != 0 ? kFullScore : 0;
    }
  }
  return AvlMerge(gsv, destination->segments, source->segments);
}

StatusCode TDIM_next_run(ScoreVector* vector, std::uint32_t* position, ValueRun* out) {
  if (*position == kRunsEnded) return kFailed;
  const AvlSpan* node = avlSeek(vector->segments, *position, AvlFallback::kAfter);
  if (node == nullptr) {
    *position = kRunsEnded;
    return kEnd;
  }

  // The position may lie inside a node, left there by a run that ended before the node did.
  const std::uint32_t first = std::max(*position, node->key);
  const std::uint8_t value = SegmentValue(vector->kind, node, first);
  std::uint32_t end = first;
  // Carries a run across touching nodes. With a constant 5 on 10 to 19 and 5, 5, 7 from 20 on, the
  // run is 10 to 21 and the position becomes 22. If the next node starts with another value, its
  // run length is 0 and the loop stops.
  do {
    end += SegmentRunLength(vector->kind, node, end, value);
    node = end == node->end() ? AvlNext(vector->segments) : nullptr;
  } while (node != nullptr && node->key == end);

  *out = {.first = first, .length = end - first, .value = value};
  *position = end;
  return kOk;
}

StatusCode TDIM_set_keys(GlobalState* gsv, ScoreVector* vector, std::span<const std::uint32_t> documents) {
  return MoveToSingles(gsv, vector, documents) == kOk ? kOk : ReportFailure(gsv, msg::kVectorKeysNotSet);
}

}  // namespace zum

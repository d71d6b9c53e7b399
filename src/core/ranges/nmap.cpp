/*
 * Maps ranges of 32-bit keys to values by keeping one AVL tree node for a range. The width chosen
 * at creation decides the node layout: without a width the nodes are bare spans, otherwise the
 * tree is given room for a value and two callbacks that guard and fill it. Lookups and walks share
 * a position inside the tree, since AvlNext takes nothing but the tree, so a walk must not be
 * mixed with another seek in the same tree.
 */
#include "core/ranges/nmap.h"

#include <algorithm>

#include "core/base/global_state.h"
#include "core/ranges/avl_tree.h"
#include "core/runtime/heap.h"
#include "core/runtime/message.h"
#include "messages/containers.h"

namespace zum {

struct Nmap {
  AvlTree* tree = nullptr;
  NmapWidth width = NmapWidth::kNone;
};

namespace {

constexpr int kBadWidthLevel = -2;

struct ValueSpan : AvlSpan {
  NmapValue value;
};

// A value belongs to its range as a whole, so the tree is told no when it would cut a part out of
// a node.
StatusCode RefuseTrim(AvlSpan*, std::uint32_t, std::uint32_t) { return kFailed; }

// A node has the value of whatever was last written at its first key.
StatusCode WriteValue(GlobalState*, const AvlSpan* source, std::uint32_t, AvlSpan* node, AvlPart) {
  if (source->key == node->key) {
    static_cast<ValueSpan*>(node)->value = static_cast<const ValueSpan*>(source)->value;
  }
  return kOk;
}

NmapValue ValueOf(const Nmap* map, const AvlSpan* node) {
  // Nodes of a map without values end after the AvlSpan, so casting them to ValueSpan would read
  // past them.
  return map->width == NmapWidth::kNone ? NmapValue{} : static_cast<const ValueSpan*>(node)->value;
}

bool IsKnown(NmapWidth width) {
  return width == NmapWidth::kNone || width == NmapWidth::kShort || width == NmapWidth::kWord ||
         width == NmapWidth::kDoubleWord;
}

}  // namespace

StatusCode NMAP_new(GlobalState* gsv, NmapMerge merge, NmapWidth width, Nmap** out) {
  // When the process survives this, the map keeps whole values.
  if (!IsKnown(width)) MSG_internal(gsv, kBadWidthLevel, "Nmap type");

  AvlSettings settings{.merge_limit = merge == NmapMerge::kMerge ? kMergeAlways : kMergeNever};
  if (width != NmapWidth::kNone) {
    settings.payload_size = sizeof(ValueSpan) - sizeof(AvlSpan);
    settings.callbacks = {.trim = RefuseTrim, .write = WriteValue};
  }

  *out = nullptr;
  Nmap* map = HeapNew<Nmap>(gsv, gsv->root_heap, HeapColor::kMap);
  if (map == nullptr || AvlNew(gsv, settings, &map->tree) != kOk) {
    NMAP_free(gsv, map);
    return ReportFailure(gsv, msg::kNmapNoMemory);
  }
  map->width = width;
  *out = map;
  return kOk;
}

void NMAP_free(GlobalState* gsv, Nmap* map) {
  if (map == nullptr) return;
  AvlFree(gsv, map->tree);
  HeapDelete(gsv, gsv->root_heap, map);
}

StatusCode NMAP_find(Nmap* map, std::uint32_t key, NmapHit* out) {
  const AvlSpan* node = avlSeek(map->tree, key, AvlFallback::kNone);
  if (node == nullptr) return kFailed;
  if (out != nullptr) *out = {.range = node->range, .offset = key - node->key, .value = ValueOf(map, node)};
  return kOk;
}

StatusCode NMAP_write(GlobalState* gsv, Nmap* map, std::uint32_t key, std::uint32_t range, NmapValue value) {
  // A short keeps the low 16 bits and drops the object: 0x12345 is stored as 0x2345.
  if (map->width == NmapWidth::kShort) value = {.number = static_cast<std::uint16_t>(value.number)};
  return AvlWrite(gsv, map->tree, ValueSpan{{key, range}, value});
}

StatusCode NMAP_delete(GlobalState* gsv, Nmap* map, std::uint32_t key, std::uint32_t range) {
  return AvlDelete(gsv, map->tree, {key, range});
}

StatusCode NMAP_merge(GlobalState* gsv, Nmap* destination, Nmap* source) {
  if (destination->width == source->width) return AvlMerge(gsv, destination->tree, source->tree);
  // The widths differ, so these are two maps, and writing to one leaves the walk through the other
  // undisturbed.
  for (const AvlSpan* node = AvlFirst(source->tree); node != nullptr; node = AvlNext(source->tree)) {
    ZUM_TRY(NMAP_write(gsv, destination, node->key, node->range, ValueOf(source, node)));
  }
  return kOk;
}

StatusCode NMAP_clip(GlobalState* gsv, Nmap* map, std::uint32_t* key, std::uint32_t* length) {
  AvlSpan mapped{*key, *length};
  if (AvlFind(map->tree, &mapped, AvlMatch::kClipped) != kOk) return kNothingMapped;
  // For key 10 and length 10, a mapped 10 to 13 moves the key to 14 and leaves length 6; a mapped
  // 15 to 19 keeps the key and leaves 5. If the whole range is mapped, the length drops to 0.
  if (mapped.key == *key) {
    *key = mapped.end();
  } else if (mapped.end() != *key + *length) {
    return MSG_internal(gsv, kInternalError, "Nmap invalid range %ld %ld", *key, *length);
  }
  *length -= mapped.range;
  return kOk;
}

std::uint32_t NmapCountMapped(Nmap* map, std::uint32_t key, std::uint32_t length) {
  // ~key is the distance to 0xFFFFFFFF, so the end cannot wrap: key 0xFFFFFFF0 with length 0x20
  // ends at 0xFFFFFFFF.
  const std::uint32_t end = key + std::min(length, ~key);
  std::uint32_t mapped = 0;
  for (const AvlSpan* node = avlSeek(map->tree, key, AvlFallback::kAfter); node != nullptr && node->key < end;
       node = AvlNext(map->tree)) {
    // Counts the part inside the window: for keys 10 to 19, a node of 5 to 12 adds 13 - 10 = 3.
    mapped += std::min(node->end(), end) - std::max(node->key, key);
  }
  return mapped;
}

StatusCode NMAP_adjacent_value(Nmap* below, Nmap* above, std::uint32_t low, std::uint32_t high, NmapValue* out) {
  if (const AvlSpan* node = avlSeek(above->tree, high + 1, AvlFallback::kAfter)) {
    *out = ValueOf(above, node);
    return kOk;
  }
  // With low at 0 there is nothing below, and low - 1 would wrap to the largest key.
  const AvlSpan* node = low != 0 ? avlSeek(below->tree, low - 1, AvlFallback::kBefore) : nullptr;
  if (node == nullptr) return kFailed;
  *out = ValueOf(below, node);
  return kOk;
}

void NMAP_print(GlobalState* gsv, const Nmap* map) { AvlPrint(gsv, map->tree); }

}  // namespace zum

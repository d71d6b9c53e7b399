/*
 * Stores, removes and looks up ranges of keys in a tree of disjoint nodes, leaving payloads to the
 * callbacks in the tree's settings. A write finds the first node it merges with, then either
 * copies into that node, links a new one, or builds one node that replaces all those it covers.
 * New nodes are filled before the tree is changed, so a failing callback leaves its nodes in
 * place. Lookups, walks and deletions move the tree's single cursor, which callbacks and callers
 * share, so nested use of one tree disturbs the outer loop.
 */
#include "core/ranges/avl_tree.h"

#include <algorithm>
#include <new>

#include "core/base/global_state.h"
#include "core/base/scope_guard.h"
#include "core/ranges/avl_node.h"
#include "core/runtime/heap.h"
#include "core/runtime/message.h"
#include "messages/containers.h"

namespace zum {
namespace {

// The sum wraps at 32 bits, so this rejects a range of 0 and one that runs past the top: key
// 0xFFFFFFF0 with range 0x10 ends at 0.
bool IsValid(const AvlSpan& span) { return span.end() > span.key; }
// One unsigned comparison checks both ends. For a node [10, 15), key 9 gives 0xFFFFFFFF, which is
// not below 5.
bool Holds(const AvlNode* node, std::uint32_t key) { return key - node->span.key < node->span.range; }
// For a node that is known not to end before the span.
bool Meets(const AvlNode* node, const AvlSpan& span) { return node != nullptr && node->span.key < span.end(); }
const AvlSpan* SpanOf(const AvlNode* node) { return node != nullptr ? &node->span : nullptr; }

AvlNode* NewNode(GlobalState* gsv, const AvlTree* tree, std::uint32_t key, std::uint32_t end) {
  void* block = HEAP_alloc(gsv, gsv->root_heap, sizeof(AvlNode) + tree->settings.payload_size, HeapColor::kAvlTree);
  if (block == nullptr) {
    ReportError(gsv, msg::kAvlNoMemory);
    return nullptr;
  }
  return new (block) AvlNode{.span = {key, end - key}};
}

void FreeNode(GlobalState* gsv, const AvlTree* tree, AvlNode* node) {
  // The callback runs while the span and payload can still be read. It also gets nodes that were
  // never linked because a copy failed, so it must cope with a payload that is partly filled.
  if (const auto free = tree->settings.callbacks.free) free(gsv, &node->span);
  HEAP_free(gsv, gsv->root_heap, node);
}

void FreeSubtree(GlobalState* gsv, const AvlTree* tree, AvlNode* node) {
  if (node == nullptr) return;
  // The links are copied out first, because the node's block is gone before the right subtree is
  // freed.
  const auto [left, right] = node->child;
  FreeSubtree(gsv, tree, left);
  FreeNode(gsv, tree, node);
  FreeSubtree(gsv, tree, right);
}

// Removes the cursor's node and moves the cursor to the next.
void avlDelnode(GlobalState* gsv, AvlTree* tree) {
  AvlNode* node = tree->cursor;
  // The successor must be found while the node is still linked. Unlinking may rotate the tree, but
  // the successor stays at its address.
  tree->cursor = AvlSuccessor(node);
  AvlUnlink(tree, node);
  FreeNode(gsv, tree, node);
}

// Where the keys [key, end) lie in two spans that both hold them.
AvlPart PartOf(const AvlSpan& first, const AvlSpan& second, std::uint32_t key, std::uint32_t end) {
  // For the keys [15, 20) of [10, 20) and [15, 30) this gives from 5, to 0 and count 5.
  return {.from = key - first.key, .to = key - second.key, .count = end - key};
}

AvlPart Overlap(const AvlSpan& node, const AvlSpan& query) {
  return PartOf(node, query, std::max(node.key, query.key), std::min(node.end(), query.end()));
}

// Copies the payload of the keys [key, end) into a node.
StatusCode CopyPayload(GlobalState* gsv, const AvlTree* tree, const AvlSpan& source, std::uint32_t context,
                       AvlNode* node, std::uint32_t key, std::uint32_t end) {
  const auto write = tree->settings.callbacks.write;
  // An empty stretch counts as copied, which lets WriteMerged ask for a head or tail that may not
  // exist.
  if (write == nullptr || key >= end) return kOk;
  return write(gsv, &source, context, &node->span, PartOf(source, node->span, key, end)) == kOk ? kOk : kFailed;
}

// Takes the keys [key, end), which lie at the head or the tail of a node, off it.
StatusCode Trim(const AvlTree* tree, AvlSpan* span, std::uint32_t key, std::uint32_t end) {
  const auto trim = tree->settings.callbacks.trim;
  // The callback sees the span as it was, and its refusal leaves the span unchanged. Taking [10,
  // 13) off [10, 20) passes offset 0 and count 3 and leaves key 13 with range 7. The node keeps
  // its place in key order, so nothing is relinked.
  if (trim != nullptr && trim(span, key - span->key, end - key) != kOk) return kFailed;
  if (key == span->key) span->key = end;
  span->range -= end - key;
  return kOk;
}

// Whether the keys [key, end) are few enough for two ranges that touch to become one.
bool MayMerge(const AvlTree* tree, std::uint32_t key, std::uint32_t end) {
  const std::int32_t limit = tree->settings.merge_limit;
  // The limit applies to the joined length: with 100, [0, 60) and [60, 100) become one, but [0,
  // 60) and [60, 101) stay apart.
  return limit == kMergeAlways || (limit > 0 && end - key <= static_cast<std::uint32_t>(limit));
}

// The first node that a span merges with, or else the free place where it belongs.
struct Place {
  AvlNode* first = nullptr;
  AvlNode* parent = nullptr;
  AvlSide side = kLeftSide;
};

Place FindPlace(const AvlTree* tree, const AvlSpan& span) {
  Place place;
  AvlNode* next = nullptr;
  for (AvlNode* node = tree->root; node != nullptr; node = node->child[place.side]) {
    if (Holds(node, span.key) || (span.key == node->span.end() && MayMerge(tree, node->span.key, span.end()))) {
      return {.first = node};
    }
    place.parent = node;
    place.side = span.key < node->span.key ? kLeftSide : kRightSide;
    // The last node where the path turned left is the nearest one after the span's key. If no node
    // on the path took the span, this is the one left that could be the first to touch or overlap
    // it.
    if (place.side == kLeftSide) next = node;
  }
  const bool touches = next != nullptr && next->span.key == span.end() && MayMerge(tree, span.key, next->span.end());
  if (touches || Meets(next, span)) place.first = next;
  return place;
}

AvlNode* LastOfMerge(const AvlTree* tree, AvlNode* first, const AvlSpan& span) {
  // Length is measured from where the merged node will begin. With a limit of 20, a first node [0,
  // 5) and a span [5, 12), a next node [12, 15) joins at length 15, but [12, 25) does not.
  const std::uint32_t key = std::min(first->span.key, span.key);
  AvlNode* last = first;
  while (last->span.end() < span.end()) {
    AvlNode* next = AvlSuccessor(last);
    const bool touches = next != nullptr && next->span.key == span.end() && MayMerge(tree, key, next->span.end());
    if (!touches && !Meets(next, span)) break;
    last = next;
  }
  return last;
}

StatusCode WriteSeparate(GlobalState* gsv, AvlTree* tree, const Place& place, const AvlSpan& span,
                         std::uint32_t context) {
  AvlNode* node = NewNode(gsv, tree, span.key, span.end());
  if (node == nullptr) return kFailed;
  if (CopyPayload(gsv, tree, span, context, node, span.key, span.end()) != kOk) {
    FreeNode(gsv, tree, node);
    return kFailed;
  }
  AvlLink(tree, place.parent, place.side, node);
  tree->cursor = node;
  AvlCheck(gsv, tree, "End AvlWrite:");
  return kOk;
}

StatusCode WriteMerged(GlobalState* gsv, AvlTree* tree, AvlNode* first, const AvlSpan& span, std::uint32_t context) {
  const AvlNode* last = LastOfMerge(tree, first, span);
  AvlNode* node = NewNode(gsv, tree, std::min(first->span.key, span.key), std::max(last->span.end(), span.end()));
  if (node == nullptr) return kFailed;

  ScopeGuard discard([&] { FreeNode(gsv, tree, node); });
  const std::uint32_t tag = tree->settings.tag;
  // Old nodes supply just what the span leaves uncovered. Writing [5, 20) over [0, 10), [12, 14)
  // and [18, 30) takes 0 to 5 from the first, 5 to 20 from the span and 20 to 30 from the last;
  // the middle node is covered entirely.
  ZUM_TRY(CopyPayload(gsv, tree, first->span, tag, node, first->span.key, span.key));
  ZUM_TRY(CopyPayload(gsv, tree, span, context, node, span.key, span.end()));
  ZUM_TRY(CopyPayload(gsv, tree, last->span, tag, node, span.end(), last->span.end()));
  discard.dismiss();

  // The first node stays linked while the others are removed, so that AvlReplace can then take
  // over its final links and balance.
  tree->cursor = AvlSuccessor(first);
  while (Meets(tree->cursor, node->span)) {
    avlDelnode(gsv, tree);
    AvlCheck(gsv, tree, "Successful avlDelnode(gsv, ) in AvlWrite:");
  }
  AvlReplace(tree, first, node);
  FreeNode(gsv, tree, first);
  tree->cursor = node;
  return kOk;
}

// Cuts a range out of the middle of a node.
StatusCode avlSplit(GlobalState* gsv, AvlTree* tree, AvlNode* node, const AvlSpan& cut) {
  const std::uint32_t end = node->span.end();
  AvlNode* tail = NewNode(gsv, tree, cut.end(), end);
  if (tail == nullptr) return kFailed;

  ScopeGuard discard([&] { FreeNode(gsv, tree, tail); });
  // The tail's payload must be copied before the trim gives it up. Cutting [40, 60) from [0, 100)
  // copies 60 to 100 into the new node, then trims 60 keys from offset 40.
  ZUM_TRY(CopyPayload(gsv, tree, node->span, tree->settings.tag, tail, cut.end(), end));
  ZUM_TRY(Trim(tree, &node->span, cut.key, end));
  discard.dismiss();

  if (node->child[kRightSide] == nullptr) {
    AvlLink(tree, node, kRightSide, tail);
  } else {
    // The successor is the leftmost node of the right subtree, so its left slot is free.
    AvlLink(tree, AvlSuccessor(node), kLeftSide, tail);
  }
  AvlCheck(gsv, tree, "End avlSplit:");
  return kOk;
}

AvlNode* Seek(const AvlTree* tree, std::uint32_t key, AvlFallback fallback) {
  // Documents are mostly asked for in order, so the last node found is the likeliest.
  if (tree->cursor != nullptr && Holds(tree->cursor, key)) return tree->cursor;

  // These end up as the nearest nodes on either side of the key, since each turn replaces one of
  // them with a closer node.
  AvlNode* before = nullptr;
  AvlNode* after = nullptr;
  for (AvlNode* node = tree->root; node != nullptr;) {
    if (Holds(node, key)) return node;
    const bool go_left = key < node->span.key;
    (go_left ? after : before) = node;
    node = node->child[go_left ? kLeftSide : kRightSide];
  }
  switch (fallback) {
    case AvlFallback::kBeforeElseAfter:
      return before != nullptr ? before : after;
    case AvlFallback::kBefore:
      return before;
    case AvlFallback::kAfter:
      return after;
    case AvlFallback::kAfterElseBefore:
      return after != nullptr ? after : before;
    case AvlFallback::kNone:
      break;
  }
  return nullptr;
}

StatusCode Deliver(decltype(AvlCallbacks::read) callback, const AvlSpan* node, AvlSpan* query, AvlPart part) {
  return callback == nullptr || callback(node, query, part) == kOk ? kOk : kFailed;
}

StatusCode ReadGap(const AvlTree* tree, AvlSpan* query, std::uint32_t key, std::uint32_t end) {
  if (key >= end) return kOk;
  // No node is passed and from stays 0. The gap [15, 18) in a query [10, 30) has to 5 and count 3.
  return Deliver(tree->settings.callbacks.read, nullptr, query, {.to = key - query->key, .count = end - key});
}

}  // namespace

StatusCode AvlNew(GlobalState* gsv, const AvlSettings& settings, AvlTree** out) {
  *out = HeapNew<AvlTree>(gsv, gsv->root_heap, HeapColor::kAvlTree);
  if (*out == nullptr) return ReportError(gsv, msg::kAvlNoMemory);
  (*out)->settings = settings;
  return kOk;
}

void AvlFree(GlobalState* gsv, AvlTree* tree) {
  AvlClear(gsv, tree);
  HeapDelete(gsv, gsv->root_heap, tree);
}

StatusCode AvlClear(GlobalState* gsv, AvlTree* tree) {
  if (tree == nullptr) return kFailed;
  FreeSubtree(gsv, tree, tree->root);
  // The cursor would otherwise point to a freed node. The settings stay, so the tree can be filled
  // again.
  tree->root = tree->cursor = nullptr;
  return kOk;
}

std::uint32_t AvlTag(const AvlTree* tree) { return tree->settings.tag; }

StatusCode AvlWrite(GlobalState* gsv, AvlTree* tree, const AvlSpan& span, std::uint32_t context) {
  if (!IsValid(span)) return kFailed;
  AvlCheck(gsv, tree, "Enter AvlWrite:");
  if (context == 0) context = tree->settings.tag;

  const Place place = FindPlace(tree, span);
  if (place.first == nullptr) return WriteSeparate(gsv, tree, place, span, context);
  // Both tests are needed, because the first node may merely touch the span or begin inside it. A
  // span within one node is written in place, without a new node and without moving the cursor.
  if (Holds(place.first, span.key) && span.end() <= place.first->span.end()) {
    return CopyPayload(gsv, tree, span, context, place.first, span.key, span.end());
  }
  return WriteMerged(gsv, tree, place.first, span, context);
}

StatusCode AvlDelete(GlobalState* gsv, AvlTree* tree, const AvlSpan& span) {
  if (!IsValid(span)) return kFailed;
  AvlCheck(gsv, tree, "Enter AvlDelete:");

  // Starts at the node that holds the key or else the next one. Deleting [5, 20) from [0, 10),
  // [12, 15) and [18, 30) trims the first to [0, 5), removes the second and trims the third to
  // [20, 30). A node that reaches beyond the span is the last to meet it, so those branches
  // return.
  avlSeek(tree, span.key, AvlFallback::kAfter);
  while (Meets(tree->cursor, span)) {
    AvlSpan* node = &tree->cursor->span;
    const bool keeps_head = node->key < span.key;
    const bool keeps_tail = node->end() > span.end();
    if (keeps_head && keeps_tail) return avlSplit(gsv, tree, tree->cursor, span);
    if (keeps_tail) return Trim(tree, node, node->key, span.end());
    if (keeps_head) {
      ZUM_TRY(Trim(tree, node, span.key, node->end()));
      AvlNext(tree);
    } else {
      avlDelnode(gsv, tree);
      AvlCheck(gsv, tree, "Successful avlDelnode(gsv, ) in AvlDelete:");
    }
  }
  return kOk;
}

StatusCode AvlMerge(GlobalState* gsv, AvlTree* destination, AvlTree* source) {
  if (destination == source) return kOk;
  for (const AvlSpan* span = AvlFirst(source); span != nullptr; span = AvlNext(source)) {
    // The source's tag tells the destination's write routine whose payload it is given. A failure
    // leaves the ranges already written in the destination.
    ZUM_TRY(AvlWrite(gsv, destination, *span, source->settings.tag));
  }
  return kOk;
}

StatusCode AvlFind(AvlTree* tree, AvlSpan* query, AvlMatch match) {
  if (!IsValid(*query)) return kFailed;
  const bool clipped = match == AvlMatch::kClipped;
  const AvlSpan* node = avlSeek(tree, query->key, clipped ? AvlFallback::kAfter : AvlFallback::kNone);
  // Meets also rejects a null cursor, so node is not read when the seek found nothing.
  if (!Meets(tree->cursor, *query) || (!clipped && query->end() > node->end())) return kFailed;

  if (node->key > query->key) *query = {node->key, query->end() - node->key};
  const AvlPart part = Overlap(*node, *query);
  ZUM_TRY(Deliver(tree->settings.callbacks.read, node, query, part));
  // The range is cut after the read, so the callback still sees the full one. For a node [10, 20)
  // and a clipped query [12, 30), it sees range 18 with a part of 8 keys, and the caller gets
  // range 8.
  query->range = part.count;
  return kOk;
}

StatusCode AvlWalk(AvlTree* tree, AvlSpan* query) {
  if (!IsValid(*query)) return kFailed;
  // The first key not yet reported. A query [0, 30) over [5, 10) and [20, 40) yields gap 0 to 5,
  // node 5 to 10, gap 10 to 20 and node 20 to 30; done is then 40, so the last gap is empty.
  std::uint32_t done = query->key;
  for (avlSeek(tree, done, AvlFallback::kAfter); Meets(tree->cursor, *query); AvlNext(tree)) {
    const AvlSpan& node = tree->cursor->span;
    ZUM_TRY(ReadGap(tree, query, done, node.key));
    ZUM_TRY(Deliver(tree->settings.callbacks.read, &node, query, Overlap(node, *query)));
    done = node.end();
    if (done >= query->end()) break;
  }
  return ReadGap(tree, query, done, query->end());
}

StatusCode AvlVisit(AvlTree* tree, AvlSpan* query) {
  if (!IsValid(*query)) return kFailed;
  for (avlSeek(tree, query->key, AvlFallback::kAfter); Meets(tree->cursor, *query); AvlNext(tree)) {
    const AvlSpan& node = tree->cursor->span;
    ZUM_TRY(Deliver(tree->settings.callbacks.visit, &node, query, Overlap(node, *query)));
  }
  return kOk;
}

const AvlSpan* avlSeek(AvlTree* tree, std::uint32_t key, AvlFallback fallback) {
  // The cursor is set on a miss too: with kNone it becomes null and the old position is lost.
  tree->cursor = Seek(tree, key, fallback);
  return SpanOf(tree->cursor);
}

const AvlSpan* AvlFirst(AvlTree* tree) {
  tree->cursor = tree->root != nullptr ? AvlOutermost(tree->root, kLeftSide) : nullptr;
  return SpanOf(tree->cursor);
}

const AvlSpan* AvlNext(AvlTree* tree) {
  if (tree->cursor != nullptr) tree->cursor = AvlSuccessor(tree->cursor);
  return SpanOf(tree->cursor);
}

const AvlSpan* AvlCurrent(const AvlTree* tree) { return SpanOf(tree->cursor); }

}  // namespace zum

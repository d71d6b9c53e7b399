// A balanced tree of disjoint ranges of 32-bit keys, each with a payload that only the tree's user understands.
// A range that is empty or would end beyond 2^32 - 1 gives `kFailed` everywhere, without a message.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/base/status.h"

namespace zum {

struct AvlTree;
struct GlobalState;

/// The keys [key, key + range). A user derives plain records from it: one that adds the payload of its nodes, and
/// others that add what its `read` and `visit` routines need. A node's span is valid until the node is freed.
struct AvlSpan {
  std::uint32_t key = 0;
  std::uint32_t range = 0;

  constexpr std::uint32_t end() const { return key + range; }
};

/// `count` keys that begin `from` keys into one span and `to` keys into another.
struct AvlPart {
  std::uint32_t from = 0;
  std::uint32_t to = 0;
  std::uint32_t count = 0;
};

/// How payloads are handled. Any routine may be null; an answer other than `kOk` fails the operation.
struct AvlCallbacks {
  /// The node is about to lose `count` keys from `offset` on.
  StatusCode (*trim)(AvlSpan* node, std::uint32_t offset, std::uint32_t count) = nullptr;
  /// Copies a part of `source` into `node`, whose payload starts as zeros. `context` tells what kind of span the source
  /// is: the tree's tag for its own nodes.
  StatusCode (*write)(GlobalState* gsv, const AvlSpan* source, std::uint32_t context, AvlSpan* node,
                      AvlPart part) = nullptr;
  /// A part of `node` lies in `query`. For a gap in the query, `node` is null.
  StatusCode (*read)(const AvlSpan* node, AvlSpan* query, AvlPart part) = nullptr;
  /// As `read`, without the gaps.
  StatusCode (*visit)(const AvlSpan* node, AvlSpan* query, AvlPart part) = nullptr;
  void (*free)(GlobalState* gsv, AvlSpan* node) = nullptr;
};

inline constexpr std::int32_t kMergeAlways = -1;
inline constexpr std::int32_t kMergeNever = 0;

struct AvlSettings {
  std::uint32_t tag = 0;
  /// Ranges that merely touch are merged up to this length. Ranges that overlap always are.
  std::int32_t merge_limit = kMergeNever;
  std::size_t payload_size = 0;  ///< What the record of a node adds to `sizeof(AvlSpan)`.
  AvlCallbacks callbacks;
};

[[nodiscard]] StatusCode AvlNew(GlobalState* gsv, const AvlSettings& settings, AvlTree** out);
/// A null tree is ignored.
void AvlFree(GlobalState* gsv, AvlTree* tree);
/// Frees every node. `kFailed` for a null tree.
StatusCode AvlClear(GlobalState* gsv, AvlTree* tree);
std::uint32_t AvlTag(const AvlTree* tree);

/// Stores a range, merged with those it meets. A `context` of 0 stands for the tree's tag. A failure adds and removes
/// no node.
[[nodiscard]] StatusCode AvlWrite(GlobalState* gsv, AvlTree* tree, const AvlSpan& span, std::uint32_t context = 0);
/// Removes a range, trimming or splitting the nodes that reach beyond it. What was removed before a failure stays so.
[[nodiscard]] StatusCode AvlDelete(GlobalState* gsv, AvlTree* tree, const AvlSpan& span);
/// Writes every node of `source` into `destination`.
[[nodiscard]] StatusCode AvlMerge(GlobalState* gsv, AvlTree* destination, AvlTree* source);

enum class AvlMatch : bool {
  kWhole,    ///< The span must lie inside one node.
  kClipped,  ///< The span is cut down to its part in the first node that it meets.
};

/// Finds the node that holds `query` and reads it. `kFailed` when there is none.
[[nodiscard]] StatusCode AvlFind(AvlTree* tree, AvlSpan* query, AvlMatch match);
/// Reads every node and every gap of `query`, in key order.
[[nodiscard]] StatusCode AvlWalk(AvlTree* tree, AvlSpan* query);
/// Visits every node that meets `query`, in key order.
[[nodiscard]] StatusCode AvlVisit(AvlTree* tree, AvlSpan* query);

/// Where `avlSeek` turns when no node holds the key.
enum class AvlFallback : std::int8_t {
  kBeforeElseAfter = -2,
  kBefore = -1,
  kNone = 0,
  kAfter = 1,
  kAfterElseBefore = 2
};

// A tree has one cursor, which these set and the operations above may move. They give null when there is no such node.
const AvlSpan* avlSeek(AvlTree* tree, std::uint32_t key, AvlFallback fallback);
const AvlSpan* AvlFirst(AvlTree* tree);
const AvlSpan* AvlNext(AvlTree* tree);
const AvlSpan* AvlCurrent(const AvlTree* tree);

/// Prints the nodes on the standard output stream.
void AvlPrint(GlobalState* gsv, const AvlTree* tree);

}  // namespace zum

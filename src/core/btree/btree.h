// A counted B+-tree of fixed-size entries in the order of a list of sort keys. An entry begins with its 32-bit id; the
// values of its keys are not stored, but read through a document list whenever a comparison needs them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/base/status.h"
#include "core/btree/btree_key.h"

namespace zum {

struct Btree;
struct BtreeNode;

/// How entries that are equal on every key are ordered.
enum class BtreeTies : std::uint8_t { kByArrival, kAscendingIds, kDescendingIds };

struct BtreeSpec {
  Dlst* list = nullptr;
  std::span<const BtreeKey> keys;  ///< Copied, with their names.
  BtreeTies ties = BtreeTies::kByArrival;
  std::uint32_t max_entries = 0;  ///< Entries beyond this many are cut off the end; 0 for no cap.
  std::uint8_t entry_size = sizeof(std::uint32_t);
};

/// A place before an entry, or at the end. Valid until the tree changes.
struct BtreeCursor {
  const BtreeNode* leaf = nullptr;  ///< Null in an empty tree.
  std::uint16_t index = 0;          ///< Within the leaf.
  std::uint32_t position = 0;       ///< Within the tree.
};

[[nodiscard]] StatusCode BTREE_new(GlobalState* gsv, const BtreeSpec& spec, Btree** out);
/// A null tree is ignored.
void BTREE_free(GlobalState* gsv, Btree* tree);
[[nodiscard]] StatusCode BTREE_copy(GlobalState* gsv, const Btree* tree, Btree** out);

/// Inserts `count` entries that are already in the tree's order. When memory runs out, some may have gone in.
[[nodiscard]] StatusCode BTREE_insert(GlobalState* gsv, Btree* tree, std::uint32_t count, const void* entries);

// The open ends of `BTREE_truncate`.
inline constexpr std::uint32_t kBtreeStart = 0;
inline constexpr std::uint32_t kBtreeEnd = 0x7FFFFFFF;

/// Removes the entries that sort from `first_id` through `last_id`. The same open end twice removes nothing.
[[nodiscard]] StatusCode BTREE_truncate(GlobalState* gsv, Btree* tree, std::uint32_t first_id, std::uint32_t last_id);
/// Removes the entries whose ids lie in [first_id, first_id + count), wherever they sort. Reads no key.
void BTREE_delete_ids(GlobalState* gsv, Btree* tree, std::uint32_t first_id, std::uint32_t count);

/// Finds the first entry that does not sort before `probe_id`. Fails when the probe's keys cannot be read.
[[nodiscard]] StatusCode BTREE_seek(GlobalState* gsv, Btree* tree, std::uint32_t probe_id, BtreeCursor* out);
/// The same with the key values that the last search read. Returns the index within the leaf.
int BTREE_seek_again(GlobalState* gsv, const Btree* tree, BtreeCursor* out);

/// The id at position `n`, counted from 0, or 0 beyond the end.
std::uint32_t BTREE_nth_id(const Btree* tree, std::uint32_t n);
/// Lists the first ids and returns how many, or `kEnd` for an empty tree.
std::int32_t BTREE_list_ids(const Btree* tree, std::span<std::uint32_t> out);
/// 1 when `a` sorts after `b`, 0 when they are equal on every key, -1 when before; `kFailed` when the keys of `a`
/// cannot be read.
int BTREE_key_compare(GlobalState* gsv, Btree* tree, std::uint32_t a, std::uint32_t b);

/// Prints the nodes on the standard output stream.
void BTREE_dump(GlobalState* gsv, const Btree* tree);

// The tree's own cursor. A change of the tree ends the walk.
void BPOS_first(Btree* tree);
void BPOS_last(Btree* tree);
[[nodiscard]] StatusCode BPOS_seek(GlobalState* gsv, Btree* tree, std::uint32_t probe_id);
/// The id after the cursor, which moves past it; 0 at the end.
std::uint32_t BPOS_next(Btree* tree);
/// The id before the cursor, which moves back over it; 0 at the start.
std::uint32_t BPOS_prev(Btree* tree);

inline std::uint32_t BPOS_nth(const Btree* tree, std::uint32_t n) { return BTREE_nth_id(tree, n); }
/// The position of an id, or `kFailed` when the tree does not hold it.
std::int32_t BPOS_rank(GlobalState* gsv, Btree* tree, std::uint32_t id);
std::uint32_t BPOS_count(const Btree* tree);
inline bool BPOS_exists(GlobalState* gsv, Btree* tree, std::uint32_t id) { return BPOS_rank(gsv, tree, id) >= 0; }

}  // namespace zum

// A dense array of items of one size in 1024-byte pages, and a sorted index kept in such an array.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/base/function_ref.h"
#include "core/base/status.h"

namespace zum {

struct GlobalState;
struct PagedArray;

inline constexpr std::size_t kMaxPagedItemSize = 128;

[[nodiscard]] StatusCode MARR_new(GlobalState* gsv, std::int32_t count, std::size_t item_size, PagedArray** out);
/// A null array is ignored.
void MARR_free(GlobalState* gsv, PagedArray* array);

/// New items are zero. A failure leaves the array as it was.
[[nodiscard]] StatusCode MARR_resize(GlobalState* gsv, PagedArray* array, std::int32_t count);
std::int32_t MARR_count(const PagedArray* array);

// The caller keeps `index` below the count. The `_int` forms are for items of 4 bytes.
void MARR_get(const PagedArray* array, std::int32_t index, void* out);
void MARR_set(PagedArray* array, std::int32_t index, const void* item);
std::int32_t MARR_get_int(const PagedArray* array, std::int32_t index);
void MARR_set_int(PagedArray* array, std::int32_t index, std::int32_t value);

/// Gives `destination` the items of `source`, which are of the same size.
[[nodiscard]] StatusCode MARR_copy(GlobalState* gsv, PagedArray* destination, const PagedArray* source);
/// Moves `count` items, growing the array when they pass its end. The yield hook, asked after each item, can stop the
/// move half-way; the items moved until then stay moved.
[[nodiscard]] StatusCode MARR_move(GlobalState* gsv, PagedArray* array, std::int32_t from, std::int32_t to,
                                   std::int32_t count);
/// `index` may be the count. These two ask the yield hook as a move does, but cannot be stopped, for half a move would
/// spoil the array.
[[nodiscard]] StatusCode MARR_insert(GlobalState* gsv, PagedArray* array, std::int32_t index, const void* item);
[[nodiscard]] StatusCode MARR_delete(GlobalState* gsv, PagedArray* array, std::int32_t index);

/// Compares the caller's key with an entry: negative when the key sorts before it, positive when after.
using MdxCompare = FunctionRef<int(std::int32_t entry)>;

enum class MdxLookup : std::int16_t {
  kPositionOfKey = 0,
  kPositionOfEntry = 1,
  kEntryOfKey = 2,
  kEntryAtPosition = 3,
};

/// The answer of `MDX_lookup` for a key or an entry that the index does not hold.
inline constexpr StatusCode kMdxAbsent = 1;

/// Searches an index of 32-bit entries. The modes of a key use `compare`; the other two take the entry or position from
/// `number`. For an absent key `out` is the position of, or the entry at, the last place before it, or -1.
[[nodiscard]] StatusCode MDX_lookup(const PagedArray* array, MdxLookup mode, MdxCompare compare, std::int32_t number,
                                    std::int32_t* out);

enum class MdxUpdate : std::int16_t {
  kRemove = 0,
  kInsert = 1,
  kReplace = 2,  ///< The entry's key has changed.
};

/// `compare` holds the entry's (new) key. Removing or replacing an entry that is absent gives `kFailed`.
[[nodiscard]] StatusCode MDX_update(GlobalState* gsv, PagedArray* array, MdxUpdate mode, MdxCompare compare,
                                    std::int32_t entry);

}  // namespace zum

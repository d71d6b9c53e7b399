// Increasing 32-bit keys with one byte each, and the key ranges that the list speaks for: a key of a covered range that
// is not listed is known to have no value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/base/function_ref.h"
#include "core/base/status.h"

namespace zum {

struct GlobalState;
struct Nmap;

struct SortedList {
  Nmap* covered = nullptr;
  std::uint32_t* keys = nullptr;
  std::uint8_t* bytes = nullptr;
  std::uint16_t count = 0;
};

inline constexpr std::size_t kMaxListedKeys = 0xFFFF;
inline constexpr std::uint16_t kNoListIndex = 0xFFFF;

[[nodiscard]] StatusCode SLST_new(GlobalState* gsv, SortedList** out);
/// A null list is ignored.
void SLST_free(GlobalState* gsv, SortedList* list);
/// Releases all that the list holds. It can then only be reset or freed.
void SLST_clear(GlobalState* gsv, SortedList* list);
/// Makes the list as new. A failure changes nothing.
[[nodiscard]] StatusCode SLST_reset(GlobalState* gsv, SortedList* list);

/// Whether the key is listed. `index` is its place, else that of the greatest key below it, else `kNoListIndex`.
bool SLST_search(const SortedList* list, std::uint32_t key, std::uint16_t* index);
/// Whether the key is listed. `byte` is 0 when not.
bool SLST_get(const SortedList* list, std::uint32_t key, std::uint8_t* byte);
/// Whether the key is listed. Nothing is added when not.
bool SLST_set(SortedList* list, std::uint32_t key, std::uint8_t byte);

/// Uncovers a range. Its keys stay listed, with byte 0.
[[nodiscard]] StatusCode SLST_delete_range(GlobalState* gsv, SortedList* list, std::uint32_t key, std::uint32_t length);
/// Covers a range.
[[nodiscard]] StatusCode SLST_map_range(GlobalState* gsv, SortedList* list, std::uint32_t key, std::uint32_t length);

enum class ValueForm : bool { kBytes, kBits };

/// Stores the byte, or sets the bit, of each listed key of the range at its offset in `out`. The rest is left alone.
void SLST_get_range(const SortedList* list, std::uint32_t key, std::uint32_t length, ValueForm form, std::uint8_t* out);

struct ListCounts {
  std::uint32_t listed = 0;
  std::uint32_t covered = 0;
};

/// Both counts are 0 when nothing of the range is covered.
ListCounts SLST_count(const SortedList* list, std::uint32_t key, std::uint32_t length);

/// Adds the source's covered ranges and, when it has keys, replaces the destination's with them.
[[nodiscard]] StatusCode SLST_copy(GlobalState* gsv, SortedList* destination, const SortedList* source);
/// Lists a copy of the increasing `keys` in place of the old ones. A key that was listed keeps its byte; the others get
/// theirs from `byte_of`. A failure, as for more than `kMaxListedKeys`, changes nothing.
[[nodiscard]] StatusCode SLST_set_keys(GlobalState* gsv, SortedList* list, std::span<const std::uint32_t> keys,
                                       FunctionRef<std::uint8_t(std::uint32_t key)> byte_of);

/// Consecutive keys that share a value.
struct ValueRun {
  std::uint32_t first = 0;
  std::uint32_t length = 0;
  std::uint8_t value = 0;
};

/// The run that starts at `*index`. Past the last key, gives `kEnd` and sets the index to `kNoListIndex`.
[[nodiscard]] StatusCode SLST_run(const SortedList* list, std::uint16_t* index, ValueRun* out);

}  // namespace zum

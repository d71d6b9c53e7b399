// A map from ranges of 32-bit keys to values.
#pragma once

#include <cstdint>

#include "core/base/status.h"

namespace zum {

struct GlobalState;
struct Nmap;

/// What a map keeps for each range: nothing, 16 bits of the number, or the whole `NmapValue`.
enum class NmapWidth : std::int32_t { kNone = 0, kShort = 2, kWord = 4, kDoubleWord = 8 };

/// Whether ranges that touch become one, which keeps the value of the first.
enum class NmapMerge : bool { kKeepApart, kMerge };

struct NmapValue {
  std::uint32_t number = 0;
  void* object = nullptr;
};

/// The range that holds a key.
struct NmapHit {
  std::uint32_t range = 0;   ///< Its length.
  std::uint32_t offset = 0;  ///< Of the key within it.
  NmapValue value;
};

[[nodiscard]] StatusCode NMAP_new(GlobalState* gsv, NmapMerge merge, NmapWidth width, Nmap** out);
/// A null map is ignored.
void NMAP_free(GlobalState* gsv, Nmap* map);

/// `kFailed`, without a message, when the key is not mapped. `out` may be null.
[[nodiscard]] StatusCode NMAP_find(Nmap* map, std::uint32_t key, NmapHit* out);
/// Ranges that overlap become one, with the value of whichever begins first, the new one on a tie.
[[nodiscard]] StatusCode NMAP_write(GlobalState* gsv, Nmap* map, std::uint32_t key, std::uint32_t range,
                                    NmapValue value = {});
/// A range with a value can only be deleted whole: cutting into one gives `kFailed`.
[[nodiscard]] StatusCode NMAP_delete(GlobalState* gsv, Nmap* map, std::uint32_t key, std::uint32_t range);
[[nodiscard]] StatusCode NMAP_merge(GlobalState* gsv, Nmap* destination, Nmap* source);

/// The answer of `NMAP_clip` for a range of which nothing is mapped.
inline constexpr StatusCode kNothingMapped = 1;

/// Takes a mapped head, else a mapped tail, off [key, key + length). A mapped part with gaps on both sides is an
/// internal error.
[[nodiscard]] StatusCode NMAP_clip(GlobalState* gsv, Nmap* map, std::uint32_t* key, std::uint32_t* length);
/// How many keys of [key, key + length) are mapped.
std::uint32_t NmapCountMapped(Nmap* map, std::uint32_t key, std::uint32_t length);

/// The value of the first range of `above` that reaches past `high`; failing that, and unless `low` is 0, of the last
/// range of `below` that begins before `low`. `kFailed` when there is neither.
[[nodiscard]] StatusCode NMAP_adjacent_value(Nmap* below, Nmap* above, std::uint32_t low, std::uint32_t high,
                                             NmapValue* out);

void NMAP_print(GlobalState* gsv, const Nmap* map);

}  // namespace zum

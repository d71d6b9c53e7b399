// One value per document number, kept as segments of consecutive documents that are either constant or spelled out,
// and as a sorted list of single documents whose values hide the segments'. A document that has no value reads as 0.
#pragma once

#include <cstdint>
#include <span>

#include "core/base/status.h"
#include "core/ranges/sorted_list.h"

namespace zum {

struct GlobalState;
struct ScoreVector;

enum class VectorKind : std::int16_t {
  kPresence = 0,  ///< A document that has been written, with whatever value, reads as 1.
  kBit = 1,
  kScore = 8,  ///< A byte. A set bit of another vector is copied in as 100.
};

[[nodiscard]] StatusCode TDIM_new(GlobalState* gsv, VectorKind kind, ScoreVector** out);
/// A null vector is ignored.
void TDIM_free(GlobalState* gsv, ScoreVector* vector);
[[nodiscard]] StatusCode TDIM_clear(GlobalState* gsv, ScoreVector* vector);
VectorKind TDIM_kind(const ScoreVector* vector);

/// 0 or 1, or the byte of a score vector.
std::uint8_t TDIM_get(ScoreVector* vector, std::uint32_t document);
[[nodiscard]] StatusCode TDIM_set(GlobalState* gsv, ScoreVector* vector, std::uint32_t document, std::uint32_t value);

/// Fills `out` with `count` bytes from a score vector, else with `count` bits, as `TDIM_get` reads them: a presence
/// vector sets the bit of each document that it holds, in a segment or singly, and clears the others.
void TDIM_get_range(ScoreVector* vector, std::uint32_t first, std::uint32_t count, std::uint8_t* out);
/// Gives `count` documents one value. Single documents keep theirs.
[[nodiscard]] StatusCode TDIM_set_range(GlobalState* gsv, ScoreVector* vector, std::uint32_t first, std::uint32_t count,
                                        std::uint8_t value);
/// The same with a value each, in the form of `TDIM_get_range`. A presence vector gains the documents whose bits are
/// set.
[[nodiscard]] StatusCode TDIM_set_range(GlobalState* gsv, ScoreVector* vector, std::uint32_t first, std::uint32_t count,
                                        std::span<const std::uint8_t> values);
[[nodiscard]] StatusCode TDIM_delete_range(GlobalState* gsv, ScoreVector* vector, std::uint32_t first,
                                           std::uint32_t count);

struct VectorCounts {
  std::uint32_t hits = 0;     ///< Single documents, and documents of segments whose value is not 0.
  std::uint32_t defined = 0;  ///< Documents of segments, and documents that the singles cover.
};

/// The answer of `TDIM_count_range` when fewer documents are defined than the range has.
inline constexpr StatusCode kPartlyDefined = 1;

/// Counts as `TDIM_get` reads: each document that a presence vector holds is a hit.
[[nodiscard]] StatusCode TDIM_count_range(ScoreVector* vector, std::uint32_t first, std::uint32_t count,
                                          VectorCounts* out);

/// Lays `source`, of any kind, over `destination`.
[[nodiscard]] StatusCode TDIM_copy(GlobalState* gsv, ScoreVector* destination, ScoreVector* source);

/// The position of a walk over runs that has ended.
inline constexpr std::uint32_t kRunsEnded = 0xFFFFFFFF;

/// The next run of equal values in the segments at or after `*position`, which moves past it. Gives `kEnd` when there
/// is none, and `kFailed` when asked again.
[[nodiscard]] StatusCode TDIM_next_run(ScoreVector* vector, std::uint32_t* position, ValueRun* out);

/// Keeps the values of the increasing `documents` alone, as singles. The other documents that were defined stay so, and
/// read as 0. The array is copied.
[[nodiscard]] StatusCode TDIM_set_keys(GlobalState* gsv, ScoreVector* vector, std::span<const std::uint32_t> documents);

}  // namespace zum

// Searching for a group of rows at once: all the words that one query word stands for.
//
// `msg::kTooManyWordRows` and `msg::kTooManyOccurrences` are returned without being reported, for the caller to report
// with the query word and the partition. Every other failure has been reported.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/postings/cursor.h"
#include "engine/postings/row_list.h"

namespace zum {

inline constexpr std::size_t kFwMaxGroupRows = 10000;
/// What the lists of a group may hold in all, which a search reads at once: as much as four of the longest lists, so
/// that a word whose list a merge cut at its limit is still read with the other forms of it that a search asks for.
inline constexpr std::size_t kFwMaxMergedBytes = 4 * kFwLongestList;

/// Whether a group that is too large earns a general message here as well.
enum class FwLimits : bool { kQuiet, kReport };

/// A closed cursor for each row. An empty list is an error.
[[nodiscard]] StatusCode FwCursorsBuild(GlobalState* gsv, std::vector<FwCursor>* out, const FwRowList& rows,
                                        std::uint32_t operand, FwLimits limits);

/// With the `lengths` of the documents, folds each row's count score into a byte of `out` for each document. Without,
/// sets a bit of `out` for each document that has an occurrence. `hits` gets the documents, counted once for each row.
/// `cut`, unless null, is set when a row's list was cut short at its size limit (see `FwIsCut`). The documents after
/// `last` are neither scored nor counted, but a damaged list is told as it is without a `last`.
[[nodiscard]] StatusCode FwGroupScore(GlobalState* gsv, const FwAccess& access, std::span<const std::uint16_t> lengths,
                                      const FwRowList& rows, std::uint32_t operand, std::uint32_t* hits,
                                      std::span<std::uint8_t> out, FwLimits limits = FwLimits::kQuiet,
                                      bool* cut = nullptr, FwDocument last = kFwNoDocument);

/// Opens `cursor`, for `FwRange`, on one list of all the rows' occurrences that pass the qualifier. The rows are zones
/// when the cursor or the list says so. A failure leaves the cursor closed. `cut` as for `FwGroupScore`.
[[nodiscard]] StatusCode FwGroupMerge(GlobalState* gsv, const FwAccess& access, FwCursor* cursor, const FwRowList& rows,
                                      std::uint32_t operand, FwLimits limits = FwLimits::kQuiet, bool* cut = nullptr);

/// One occurrence in a document, in a heap block of its own.
struct FwHit {
  FwHit* next;
  std::uint32_t position;
  char* text;           ///< Left for the caller to fill.
  std::uint32_t value;  ///< A zone's last position; a word's Location value, or see `kFwLocationIsRow`.
  std::int16_t length;  ///< Of the word or the zone's name.
};

/// The rows' occurrences in one document that pass the qualifier, by position and then by row.
[[nodiscard]] StatusCode FwDocHits(GlobalState* gsv, FwAccess* access, const FwRowList& rows, std::uint32_t operand,
                                   FwDocument document, Heap* heap, FwHit** out, FwLimits limits = FwLimits::kQuiet);
/// Leaves the texts alone.
void FwHitsFree(GlobalState* gsv, Heap* heap, FwHit* hits);

}  // namespace zum

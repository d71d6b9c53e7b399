// The sample tables of a word index: small search trees in its column FWIDX that narrow a lookup to a few rows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "storage/database/types.h"

namespace zum {

enum class FwSampleKind : std::uint8_t {
  kWords = 0,  ///< Over the rows of FWWORD, and so over the entries of CASEDEX too.
  kStems = 1,  ///< Over the entries of STEMDEX.
};

/// Builds the table of the words, and that of the stems if the index has its stem clusters. An index without FWIDX
/// gets none.
[[nodiscard]] StatusCode FwIndexBuild(GlobalState* gsv, QdbHandle* did, bool with_stems);

/// Builds a tree of `order` levels; 0 lets the number of words decide. Fewer than 4096 words get none.
[[nodiscard]] StatusCode FwSampleTableBuild(GlobalState* gsv, QdbHandle* did, FwSampleKind kind, int order = 0);

/// Rows, or entries of a cluster column: [first, end).
struct FwRowRange {
  RecNo first = 0;
  RecNo end = 0;

  std::int32_t count() const { return end - first; }
};

/// Narrows `range`, which comes in as all rows, around those whose keys equal `key` in its first `length` characters,
/// whatever their case. Without a table it stays as it is.
[[nodiscard]] StatusCode FwSampleNarrow(GlobalState* gsv, QdbHandle* did, FwSampleKind kind, const char* key,
                                        std::size_t length, FwRowRange* range);

}  // namespace zum

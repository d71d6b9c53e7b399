// From a query word to the rows that it stands for, in a word index or in any word list with the same columns.
//
// The caller frees a list with `HEAP_free_huge`. A null heap is the root heap. A failure has been reported, and leaves
// `out` null.
#pragma once

#include <cstdint>

#include "core/values/operator.h"
#include "engine/postings/row_list.h"

namespace zum {

/// Beyond this the status is `msg::kExpansionTooManyWords` or `msg::kWildcardTooManyWords`.
inline constexpr std::size_t kMaxExpansionRows = 9999;

/// Expands by Case, Word, Stem, Soundex or Wildcard; any other operator gives the empty list. Where the table lacks
/// the clusters for that, plain words are matched, with one warning in a session. `kNoField` stands for FWWORD.
[[nodiscard]] StatusCode DylWordGroup(GlobalState* gsv, QdbHandle* table, FieldId words, const char* word, Heap* heap,
                                      FwRowList** out, TopicOp op);

enum class DylOption : std::uint8_t {
  kCaseSensitive = 0x01,
  kWithoutSamples = 0x02,  ///< For zone names.
};
ZUM_FLAG_SET(DylOptions, DylOption)

/// The failure of `DylWildcard` whose message has said all there is to say.
inline constexpr StatusCode kDylRefused = -1;

/// The rows whose words match `pattern`; no list at all when there are none.
[[nodiscard]] StatusCode DylWildcard(GlobalState* gsv, Heap* heap, FwRowList** out, QdbHandle* table, FieldId words,
                                     const char* pattern, DylOptions options = {});

}  // namespace zum

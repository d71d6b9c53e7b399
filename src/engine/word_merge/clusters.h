// A cluster column lists the rows of a table's words in the order of a key: their upper-case form, their stem or their
// sound. Rows with equal keys ascend, and `kQdbRunMark` flips from each key to the next.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/postings/columns.h"
#include "engine/word_merge/index_parts.h"
#include "engine/word_merge/word_order.h"

namespace zum {

struct ClusterKind {
  IndexPart part;
  const char* column;
};

inline constexpr std::array<ClusterKind, 3> kClusterKinds = {{
    {IndexPart::kCaseClusters, kFwCaseField},
    {IndexPart::kStemClusters, kFwStemField},
    {IndexPart::kSoundClusters, kFwSoundexField},
}};

/// `parts` without the clusters that the table has no column for.
IndexParts WithoutMissingClusters(GlobalState* gsv, QdbHandle* table, IndexParts parts);

using ClusterEntries = std::vector<std::uint32_t>;

/// The column for `words`, which are all rows of the field `word_field`. The yield hook can stop the work.
[[nodiscard]] StatusCode ClusterWords(GlobalState* gsv, QdbHandle* table, FieldId word_field, const TextList& words,
                                      IndexPart kind, ClusterEntries* out);

[[nodiscard]] StatusCode WriteClusters(GlobalState* gsv, QdbHandle* table, const char* column,
                                       std::span<const std::uint32_t> entries);

}  // namespace zum

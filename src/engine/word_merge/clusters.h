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

/// A word's key in one kind of cluster, by which the words of the cluster column are ordered.
class ClusterKey {
 public:
  /// `stem_room` is what `StemRoom` gives for the table of the word.
  void compute(GlobalState* gsv, IndexPart kind, const char* word, std::size_t stem_room);
  /// The key, standing for `item`; it borrows the key's text.
  OrderedWord ordered(std::uint32_t item) const { return {.rank = rank_, .text = text_.data(), .item = item}; }

 private:
  std::uint64_t rank_ = 0;
  std::array<char, kFwWordBytes> text_{};
};

/// The room for a stem in a table whose words are in `word_field`.
std::size_t StemRoom(GlobalState* gsv, QdbHandle* table, FieldId word_field);

/// `parts` without the clusters that the table has no column for.
IndexParts WithoutMissingClusters(GlobalState* gsv, QdbHandle* table, IndexParts parts);

using ClusterEntries = std::vector<std::uint32_t>;

/// The column for `words`, which are all rows of the field `word_field`. The yield hook can stop the work.
[[nodiscard]] StatusCode ClusterWords(GlobalState* gsv, QdbHandle* table, FieldId word_field, const TextList& words,
                                      IndexPart kind, ClusterEntries* out);

/// Fails, naming the entry, when a cluster column of the table names a row that its words do not have: such a column
/// would send every look-up of a copy astray.
[[nodiscard]] StatusCode ClustersCheck(GlobalState* gsv, QdbHandle* table);

/// Writes the entries from row `first` of the column on.
[[nodiscard]] StatusCode WriteClusters(GlobalState* gsv, QdbHandle* table, const char* column,
                                       std::span<const std::uint32_t> entries, RecNo first = 0);

}  // namespace zum

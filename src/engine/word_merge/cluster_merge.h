// The cluster columns of a merged word index, made from those of its sources without holding its words.
#pragma once

#include <cstdint>
#include <span>

#include "engine/word_merge/clusters.h"
#include "engine/word_merge/row_remap.h"

namespace zum {

/// A source of the merge, with its own cluster column of the kind that a pass makes.
struct ClusterSource {
  QdbHandle* table = nullptr;
  FieldId words = kNoField;
  FieldId clusters = kNoField;
  std::int32_t rows = 0;          ///< Of its words, which is also that of its cluster column.
  std::uint32_t remap_slice = 0;  ///< Where its rows start in the remap.
};

struct ClusterPass {
  QdbHandle* target = nullptr;
  FieldId target_words = kNoField;
  ClusterKind kind;
  RowRemap* remap = nullptr;  ///< Filled by the merge of the words.
  bool verbose = false;
};

/// Writes the target's cluster column, one entry for each merged word, by merging the sources' columns in the order of
/// the keys and then of the merged rows. The task may be told to stop.
[[nodiscard]] StatusCode MrgClusterPass(GlobalState* gsv, const ClusterPass& pass,
                                        std::span<const ClusterSource> sources);

}  // namespace zum

#pragma once

#include <cstdint>

#include "core/base/flags.h"

namespace zum {

/// What a build or a merge writes into a word index besides its words. A part whose column is missing is left out.
enum class IndexPart : std::uint16_t {
  kCaseClusters = 0x0001,
  kStemClusters = 0x0002,
  kSoundClusters = 0x0004,
  kSamples = 0x0008,
  kWordCounts = 0x0040,
  kZones = 0x0080,
  kSpans = 0x2000,     ///< Which of several partitions hold each word.
  kPostings = 0x4000,  ///< With the document count.
};
ZUM_FLAG_SET(IndexParts, IndexPart)

inline constexpr IndexParts kAllClusters =
    IndexPart::kCaseClusters | IndexPart::kStemClusters | IndexPart::kSoundClusters;
inline constexpr IndexParts kWordListParts = kAllClusters | IndexPart::kSamples;
inline constexpr IndexParts kSpanningListParts = kWordListParts | IndexPart::kSpans;
inline constexpr IndexParts kWordIndexParts =
    kWordListParts | IndexPart::kWordCounts | IndexPart::kZones | IndexPart::kPostings;

}  // namespace zum

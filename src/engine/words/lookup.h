// Finding words in the sorted word column of a word index.
#pragma once

#include <cstdint>

#include "engine/words/samples.h"
#include "storage/database/record_search.h"

namespace zum {

/// Finds `key` among the words, through the cluster column `order` unless that is `kNoField`; for stems, it is a stem.
/// `position` gets the entry of `order`, or the row. With `kQdbNotFound` it gets the last that sorts before the key.
[[nodiscard]] StatusCode FwFindWord(GlobalState* gsv, QdbHandle* did, FieldId order, FieldId words, FwSampleKind kind,
                                    QdbCompareFn compare, const char* key, std::int32_t* position);

enum class FwSamples : bool {
  kUse,
  kIgnore,  ///< For any column but FWWORD.
};

/// The rows whose words begin with `prefix`, in any case; {0, 0} when there are none.
[[nodiscard]] StatusCode FwPrefixRange(GlobalState* gsv, QdbHandle* did, FieldId words, const char* prefix,
                                       FwRowRange* out, FwSamples samples = FwSamples::kUse);

}  // namespace zum

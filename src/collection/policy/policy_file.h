// The policy file, style/style.plc, in which a collection defines modes of its own.
#pragma once

#include "collection/record/collection.h"

namespace zum {

/// Adds the file's modes to the collection's. Values out of range are mended, with a warning. After a failure the
/// modes that were read so far stay.
[[nodiscard]] StatusCode CdbPolicyRead(GlobalState* gsv, CollectionHandle* collection, const char* path);

}  // namespace zum

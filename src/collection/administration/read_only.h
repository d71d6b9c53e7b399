#pragma once

#include "collection/record/collection.h"

namespace zum {

/// Makes the collection's policy read-only, keeping the old file as style/original.plc, ends its background work and
/// removes what only that needs. Refuses while the collection has work to do, which would be lost.
[[nodiscard]] StatusCode MakeReadOnly(GlobalState* gsv, CollectionHandle* collection);

}  // namespace zum

// collectn.stp tells every process that a collection is out of use. Its first line is DOWN or REPAIR; a collection
// that is up has no such file.
#pragma once

#include "core/base/status.h"

namespace zum {

struct CollectionHandle;
struct GlobalState;

/// Sets the collection's `status` from the file, and tells the application when that changes it.
void QidxStatusCheck(GlobalState* gsv, CollectionHandle* collection);

/// Makes the file say what the collection's `status` says.
[[nodiscard]] StatusCode StateFileWrite(GlobalState* gsv, const CollectionHandle* collection);

}  // namespace zum

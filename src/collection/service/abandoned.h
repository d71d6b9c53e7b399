#pragma once

#include "collection/queue/transaction_log.h"
#include "core/base/status.h"

namespace zum {

struct CollectionHandle;
struct GlobalState;

/// Turns the batches on which nobody works any more back into requests: at once where the collection's lock files tell
/// so, and otherwise once they are past their deadline. An item that has come back more than `general_retry_count`
/// times is reported and dropped.
[[nodiscard]] StatusCode RequeueAbandoned(GlobalState* gsv, CollectionHandle* collection, TransactionLog* log);

}  // namespace zum

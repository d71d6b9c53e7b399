#pragma once

#include "collection/queue/transaction_log.h"
#include "core/base/status.h"

namespace zum {

struct CollectionHandle;
struct GlobalState;

/// Turns the batches that are past their deadline, and on which nobody works any more, back into requests. An item that
/// has come back more than `general_retry_count` times is reported and dropped.
[[nodiscard]] StatusCode RequeueAbandoned(GlobalState* gsv, CollectionHandle* collection, TransactionLog* log);

}  // namespace zum

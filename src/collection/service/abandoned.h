#pragma once

#include "collection/queue/transaction_log.h"
#include "core/base/status.h"

namespace zum {

struct CollectionHandle;
struct GlobalState;

/// Turns the batches on which nobody works any more back into requests: at once where the collection's lock files tell
/// so, and otherwise once they are past their deadline. An item that has come back more than `general_retry_count`
/// times is reported and dropped.
/// What such a batch has written of a partition that no descriptor lists is removed.
[[nodiscard]] StatusCode RequeueAbandoned(GlobalState* gsv, CollectionHandle* collection, TransactionLog* log);

/// Turns a batch that has failed for want of room back into requests, with the tries of its items as they were, and
/// takes it from the log.
[[nodiscard]] StatusCode RequeueForRoom(GlobalState* gsv, CollectionHandle* collection, std::uint32_t number,
                                        const BulkRange& asked, TransactionLog* log);

/// Removes what the batches on which nobody works any more have written of partitions that no descriptor lists, and
/// leaves the log as it is. Whether anything was removed.
bool DiscardAbandonedPartitions(GlobalState* gsv, CollectionHandle* collection, const TransactionLog& log);

/// Whether the batch's work builds the one new partition that its number names.
bool MakesNewPartition(const WorkBatch& batch);

}  // namespace zum

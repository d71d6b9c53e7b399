// Deciding what a collection's background work does next.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "collection/queue/batch.h"
#include "collection/queue/transaction_log.h"
#include "core/base/status.h"

namespace zum {

struct CollectionHandle;
struct GlobalState;

struct WorkChoice {
  std::optional<WorkBatch> batch;
  bool held_back = false;  ///< Some work waits for a running batch.
  /// The numbers of the running batches that hold work back. Work may be held back by none of them.
  std::vector<std::uint32_t> awaited{};
};

/// Queues the work of abandoned batches again, and chooses at most one batch for the log's `work_time`. The log is left
/// as it is to be written: with that batch, and with its requests taken.
[[nodiscard]] StatusCode TrnWorkChoose(GlobalState* gsv, CollectionHandle* collection, TransactionLog* log,
                                       WorkChoice* out);

}  // namespace zum

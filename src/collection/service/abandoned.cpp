#include "collection/service/abandoned.h"

#include <algorithm>
#include <optional>
#include <string>

#include "collection/partitions/partition_list.h"
#include "collection/queue/collection_lock.h"
#include "collection/queue/lines.h"
#include "collection/record/collection.h"
#include "collection/status/lock_method.h"
#include "core/runtime/message.h"
#include "engine/partition/partition.h"
#include "messages/transactions.h"
#include "storage/files/file_system.h"

namespace zum {
namespace {

void RequeueItems(GlobalState* gsv, const CollectionHandle* collection, const WorkBatch& batch, SubmitType type,
                  TransactionLog* log) {
  for (std::size_t i = 0; i < batch.items.size(); ++i) {
    if (batch.retries_of(i) <= collection->mode->general_retry_count) {
      log->requests.push_front({.type = type,
                                .argument = batch.items[i],
                                .bulk = batch.bulk,
                                .retry_count = static_cast<std::int16_t>(batch.retries_of(i) + 1)});
      continue;
    }
    ReportError(gsv, msg::kWorkGivenUp);
    ReportError(gsv, msg::kTransactionLine, std::string(WorkVerb(batch.type)) + ' ' + batch.items[i]);
    ReportError(gsv, msg::kWorkGivenUpEnd);
  }
}

void RequeueDated(GlobalState* gsv, const WorkBatch& batch, SubmitType type, TransactionLog* log) {
  log->requests.push_front({.type = type,
                            .argument = TrnTimeText(gsv, log->work_time, TimeForm::kDateText),
                            .retry_count = static_cast<std::int16_t>(batch.retry_count + 1)});
}

void Requeue(GlobalState* gsv, const CollectionHandle* collection, const WorkBatch& batch, TransactionLog* log) {
  switch (batch.type) {
    case WorkType::kMerge:
    case WorkType::kLogClean:
    case WorkType::kSqueeze:
      return;
    case WorkType::kWords:
      return RequeueDated(gsv, batch, SubmitType::kWords, log);
    case WorkType::kClean:
    case WorkType::kOptimize:
    case WorkType::kAbout:
    case WorkType::kDefragment:
      return RequeueDated(gsv, batch, SubmitType::kClean, log);
    default:
      // The others have the verb of the requests that they were made of.
      if (const auto type = SubmitTypeOf(WorkVerb(batch.type))) RequeueItems(gsv, collection, batch, *type, log);
  }
}

/// Partitions that are not going to be replaced after all must take deletions again, which their markers forbid.
StatusCode RemoveMergeMarkers(GlobalState* gsv, const CollectionHandle* collection, const WorkBatch& batch) {
  if (batch.type != WorkType::kMerge && batch.type != WorkType::kSqueeze && batch.type != WorkType::kDefragment) {
    return kOk;
  }
  for (const std::string& item : batch.items) {
    const std::uint32_t number = PddNumberOfPath(item);
    const auto is_item = [number](const PartitionNode& node) { return node.number == number; };
    if (std::none_of(collection->partitions.begin(), collection->partitions.end(), is_item)) continue;
    ZUM_TRY(IO_unlink(gsv, (PddPartitionPath(gsv, collection, number) + '.' + kMergeMarkerExtension).c_str()));
  }
  return kOk;
}

}  // namespace

StatusCode RequeueAbandoned(GlobalState* gsv, CollectionHandle* collection, TransactionLog* log) {
  // The library's own lock on a batch lasts as long as its worker: the system lets it go when the worker ends, however
  // it ends. Where the application locks, a free lock may only mean that the worker is slow to say otherwise.
  const bool lock_tells = UsesFileLocks(collection);
  for (auto batch = log->batches.begin(); batch != log->batches.end();) {
    const bool overdue = batch->deadline < log->work_time;
    if ((!overdue && !lock_tells) || BatchLockProbe(gsv, collection, batch->number) == kOk) {
      ++batch;
      continue;
    }
    ZUM_TRY(RemoveMergeMarkers(gsv, collection, *batch));
    Requeue(gsv, collection, *batch, log);
    batch = log->batches.erase(batch);
  }
  return kOk;
}

}  // namespace zum

#include "collection/service/abandoned.h"

#include <algorithm>
#include <optional>
#include <string>

#include "collection/partitions/partition_list.h"
#include "collection/queue/collection_lock.h"
#include "collection/queue/lines.h"
#include "collection/record/collection.h"
#include "collection/status/lock_method.h"
#include "collection/work/new_partition.h"
#include "core/dates/clock.h"
#include "core/runtime/message.h"
#include "engine/partition/partition.h"
#include "messages/transactions.h"
#include "storage/files/file_system.h"

namespace zum {
namespace {

/// Whether a batch's work counts as a try of its items.
enum class Tries : bool { kCounted, kKept };

void RequeueItems(GlobalState* gsv, CollectionHandle* collection, const WorkBatch& batch, SubmitType type,
                  TransactionLog* log, Tries tries) {
  const int more = tries == Tries::kCounted ? 1 : 0;
  for (std::size_t i = 0; i < batch.items.size(); ++i) {
    if (tries == Tries::kKept || batch.retries_of(i) <= collection->mode->general_retry_count) {
      log->requests.push_front({.type = type,
                                .argument = batch.items[i],
                                .bulk = batch.bulk,
                                .retry_count = static_cast<std::int16_t>(batch.retries_of(i) + more)});
      continue;
    }
    ++collection->items_given_up;
    ReportError(gsv, msg::kWorkGivenUp);
    ReportError(gsv, msg::kTransactionLine, std::string(WorkVerb(batch.type)) + ' ' + batch.items[i]);
    ReportError(gsv, msg::kWorkGivenUpEnd);
  }
}

void RequeueDated(GlobalState* gsv, const WorkBatch& batch, SubmitType type, TransactionLog* log, Tries tries) {
  log->requests.push_front({.type = type,
                            .argument = TrnTimeText(gsv, log->work_time, TimeForm::kDateText),
                            .retry_count = static_cast<std::int16_t>(batch.retry_count + (tries == Tries::kCounted))});
}

void Requeue(GlobalState* gsv, CollectionHandle* collection, const WorkBatch& batch, TransactionLog* log,
             Tries tries = Tries::kCounted) {
  switch (batch.type) {
    case WorkType::kMerge:
    case WorkType::kLogClean:
    case WorkType::kSqueeze:
      return;
    case WorkType::kWords:
      return RequeueDated(gsv, batch, SubmitType::kWords, log, tries);
    case WorkType::kClean:
    case WorkType::kOptimize:
    case WorkType::kAbout:
    case WorkType::kDefragment:
      return RequeueDated(gsv, batch, SubmitType::kClean, log, tries);
    default:
      // The others have the verb of the requests that they were made of.
      if (const auto type = SubmitTypeOf(WorkVerb(batch.type))) RequeueItems(gsv, collection, batch, *type, log, tries);
  }
}

bool IsListed(const CollectionHandle* collection, std::uint32_t number) {
  const auto& listed = collection->partitions;
  return std::any_of(listed.begin(), listed.end(), [&](const PartitionNode& node) { return node.number == number; });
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

bool IsAbandoned(GlobalState* gsv, CollectionHandle* collection, const WorkBatch& batch, DATE now) {
  // The library's own lock on a batch lasts as long as its worker: the system lets it go when the worker ends, however
  // it ends. Where the application locks, a free lock may only mean that the worker is slow to say otherwise.
  const bool overdue = batch.deadline < now;
  return (overdue || UsesFileLocks(collection)) && BatchLockProbe(gsv, collection, batch.number) != kOk;
}

}  // namespace

bool DiscardAbandonedPartitions(GlobalState* gsv, CollectionHandle* collection, const TransactionLog& log) {
  bool discarded = false;
  for (const WorkBatch& batch : log.batches) {
    if (!MakesNewPartition(batch) || IsListed(collection, batch.partition)) continue;
    if (!IsAbandoned(gsv, collection, batch, DT_now(gsv))) continue;
    DiscardPartitionFiles(gsv, collection, batch.partition);
    discarded = true;
  }
  return discarded;
}

StatusCode RequeueAbandoned(GlobalState* gsv, CollectionHandle* collection, TransactionLog* log) {
  for (auto batch = log->batches.begin(); batch != log->batches.end();) {
    if (!IsAbandoned(gsv, collection, *batch, log->work_time)) {
      ++batch;
      continue;
    }
    ZUM_TRY(RemoveMergeMarkers(gsv, collection, *batch));
    // Its commit, had it come, would have listed the partition: the list is read under the same lock.
    if (MakesNewPartition(*batch) && !IsListed(collection, batch->partition)) {
      DiscardPartitionFiles(gsv, collection, batch->partition);
    }
    Requeue(gsv, collection, *batch, log);
    batch = log->batches.erase(batch);
  }
  return kOk;
}

StatusCode RequeueForRoom(GlobalState* gsv, CollectionHandle* collection, std::uint32_t number, const BulkRange& asked,
                          TransactionLog* log) {
  const auto batch = std::find_if(log->batches.begin(), log->batches.end(),
                                  [number](const WorkBatch& logged) { return logged.number == number; });
  if (batch == log->batches.end()) return kOk;
  ZUM_TRY(RemoveMergeMarkers(gsv, collection, *batch));
  // The log keeps neither where a bulk file was to be read from, nor whether it is to be deleted.
  batch->bulk = asked;
  Requeue(gsv, collection, *batch, log, Tries::kKept);
  log->batches.erase(batch);
  return kOk;
}

bool MakesNewPartition(const WorkBatch& batch) {
  return MakesOnePartition(batch.type) && batch.partition != kNoNewPartition;
}

}  // namespace zum

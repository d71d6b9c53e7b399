// Deleting documents, and replacing them. A deleted document keeps its row and its words until a squeeze.
#include <algorithm>
#include <array>
#include <utility>

#include "collection/partitions/descriptor.h"
#include "collection/partitions/invalidation.h"
#include "collection/partitions/keys.h"
#include "collection/queue/work_files.h"
#include "collection/work/bulk_file.h"
#include "collection/work/executors.h"
#include "collection/work/new_partition.h"
#include "collection/work/progress.h"
#include "collection/work/texts.h"
#include "core/runtime/message.h"
#include "core/strings/strings.h"
#include "engine/doclist/access.h"
#include "engine/partition/partition.h"
#include "engine/partition/partition_set.h"
#include "messages/collection_work.h"

namespace zum {
namespace {

constexpr std::int32_t kMaxKeysPerPass = 16000;

UnknownKeys UnknownKeysOfBatch(const CollectionHandle* collection) {
  return collection->mode->error_on_bad_update ? UnknownKeys::kReport : UnknownKeys::kIgnore;
}

StatusCode FindDocuments(GlobalState* gsv, CollectionHandle* collection, std::span<const std::string> items, NamedBy by,
                         UnknownKeys unknown, std::vector<DocId>* out) {
  if (by == NamedBy::kKey) {
    KeyMatches matches;
    ZUM_TRY(KeyDocsFind(gsv, collection, TextPointers(items), unknown, &matches));
    *out = std::move(matches.documents);
    return kOk;
  }
  for (const std::string& item : items) {
    const auto number = static_cast<std::uint32_t>(STR_atoi(item));
    if (number >= kDocIdsPerCollection) continue;  // It would name a document of another collection.
    if (const DocId document = PrtPriLookup(gsv, collection->id_base() + number)) out->push_back(document);
  }
  return kOk;
}

StatusCode NotStored(GlobalState* gsv, const CollectionHandle* collection) {
  return ReportFailure(gsv, msg::kDeletionNotStored, collection->path);
}

/// By their numbers, which a merge does not change.
StatusCode QueueAgain(GlobalState* gsv, CollectionHandle* collection, std::span<const DocId> documents) {
  std::vector<std::string> numbers;
  for (const DocId document : documents) {
    const std::uint32_t primary_id = DlstPrimaryId(gsv, SessionList(gsv), document);
    if (primary_id == 0) return NotStored(gsv, collection);
    std::array<char, sizeof("4294967295")> number{};
    STR_snprintf(gsv, number.data(), number.size(), "%010lu", primary_id % kDocIdsPerCollection);
    numbers.emplace_back(number.data());
  }
  return TrnSubmit(gsv, collection, SubmitType::kDeleteById, numbers);
}

StatusCode DeleteFromSearches(GlobalState* gsv, CollectionHandle* collection, std::span<const std::string> items,
                              NamedBy by) {
  std::vector<DocId> documents;
  ZUM_TRY(FindDocuments(gsv, collection, items, by, UnknownKeys::kIgnore, &documents));
  if (documents.empty()) return kOk;
  DocInvalidateIds(gsv, documents);
  return PddTouchGenerations(gsv, collection);
}

/// Other tasks may have closed the partitions since the batch was chosen, and then every key would seem unknown.
StatusCode CatchUp(GlobalState* gsv, CollectionHandle* collection) {
  if (PddRefresh(gsv, collection) != kOk) return kFailed;
  PddCheckPartitions(gsv, collection);
  return kOk;
}

StatusCode DeleteFromPartitions(GlobalState* gsv, CollectionHandle* collection, std::span<const std::string> items,
                                NamedBy by) {
  const WorkProgress progress(gsv, collection, ProgressOperation::kDelete);
  ZUM_TRY(CatchUp(gsv, collection));
  std::vector<DocId> documents;
  if (FindDocuments(gsv, collection, items, by, UnknownKeysOfBatch(collection), &documents) != kOk) return kFailed;
  if (documents.empty()) return kOk;
  std::vector<DocId> postponed;
  if (DocDeleteIds(gsv, std::move(documents), &postponed) != kOk) return NotStored(gsv, collection);
  // Numbers are not queued anew, which might never end. They come back with their failed batch, a few times.
  if (!postponed.empty())
    ZUM_TRY(by == NamedBy::kKey ? QueueAgain(gsv, collection, postponed) : NotStored(gsv, collection));
  return PddTouchGenerations(gsv, collection);
}

/// The documents, ascending, that lie in partitions being merged, which would not keep a mark made now.
StatusCode InPartitionsBeingMerged(GlobalState* gsv, std::span<const DocId> documents, std::vector<DocId>* out) {
  for (const DocId document : documents) {
    Partition* partition = nullptr;
    std::uint16_t row = 0;
    ZUM_TRY(PrtFindDoc(gsv, document, &partition, &row));
    if (PrtIsBeingMerged(gsv, partition)) out->push_back(document);
  }
  std::sort(out->begin(), out->end());
  return kOk;
}

/// Moves each of the batch's items whose old version is among `waiting` (ascending) to its second list, to be done
/// again after the merge. `old_versions` has the document of each item, or 0, and keeps the others'. Whether any moved.
bool Postpone(std::span<const DocId> waiting, std::vector<DocId>* old_versions, WorkBatch* batch) {
  std::vector<std::string> keys = std::exchange(batch->items, {});
  const std::vector<DocId> documents = std::exchange(*old_versions, {});
  const std::size_t before = batch->postponed_keys.size();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (documents[i] != 0 && std::binary_search(waiting.begin(), waiting.end(), documents[i])) {
      batch->postponed_keys.push_back(std::move(keys[i]));
      continue;
    }
    batch->items.push_back(std::move(keys[i]));
    old_versions->push_back(documents[i]);
  }
  return batch->postponed_keys.size() != before;
}

}  // namespace

StatusCode DeleteDocuments(GlobalState* gsv, CollectionHandle* collection, std::span<const std::string> items,
                           DeleteForm form, NamedBy by) {
  return form == DeleteForm::kImmediate ? DeleteFromSearches(gsv, collection, items, by)
                                        : DeleteFromPartitions(gsv, collection, items, by);
}

StatusCode BulkDelete(GlobalState* gsv, CollectionHandle* collection, WorkBatch* batch) {
  BulkRange& bulk = batch->bulk;
  MSG_report(gsv, MessageLevel::kStatus, msg::kBulkDeleteBegins, collection->path, batch->items.front(), bulk.start,
             bulk.limit);
  const WorkProgress progress(gsv, collection, ProgressOperation::kDelete);
  ScopedDstr stream(gsv);
  MetaReader reader;
  if (!OpenBulkFile(gsv, collection, batch, &stream, &reader)) return kOk;

  std::int32_t per_pass = std::clamp<std::int32_t>(collection->mode->max_new_docs, 1, kMaxKeysPerPass);
  if (bulk.limit > 0) per_pass = std::min(per_pass, bulk.limit);
  for (StatusCode status = kOk; status != kEnd;) {
    status = MetaReadDeleteBatch(gsv, stream.get(), &reader, per_pass);
    if (status != kOk && status != kEnd) return kFailed;
    std::vector<std::string> items;
    for (MetaLine& line : reader.lines)
      items.push_back(std::move(line.value));
    if (items.empty()) continue;
    ZUM_TRY(DeleteFromPartitions(gsv, collection, items,
                                 reader.delete_by == DeleteBy::kDocId ? NamedBy::kNumber : NamedBy::kKey));
    batch->extra += static_cast<std::int32_t>(items.size());
  }
  bulk.start = kBulkFinished;
  bulk.limit = 0;
  return kOk;
}

StatusCode UpdateDocuments(GlobalState* gsv, CollectionHandle* collection, WorkBatch* batch) {
  ZUM_TRY(CatchUp(gsv, collection));
  KeyMatches matches;
  ZUM_TRY(KeyDocsFind(gsv, collection, TextPointers(batch->items), UnknownKeysOfBatch(collection), &matches));
  std::vector<DocId> merging;
  ZUM_TRY(InPartitionsBeingMerged(gsv, matches.documents, &merging));
  std::vector<DocId> old_versions = std::move(matches.by_key);
  Postpone(merging, &old_versions, batch);

  // The new versions are built before the old ones are marked: a build that fails, for want of room or in a process
  // that is killed, leaves every old version as it was, and only the commit, after the marks, lists the new ones.
  if (!batch->items.empty()) ZUM_TRY(AddDocuments(gsv, collection, batch->partition, batch->items));
  std::vector<DocId> postponed;
  if (DocDeleteIds(gsv, std::move(matches.documents), &postponed) != kOk) {
    DiscardPartitionFiles(gsv, collection, batch->partition);
    return NotStored(gsv, collection);
  }
  // A merge has begun since the look: the keys whose old versions it takes wait for it, and the others are built again
  // without them.
  if (!Postpone(postponed, &old_versions, batch)) return kOk;
  DiscardPartitionFiles(gsv, collection, batch->partition);
  return batch->items.empty() ? kOk : AddDocuments(gsv, collection, batch->partition, batch->items);
}

}  // namespace zum

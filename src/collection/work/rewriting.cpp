// Rewriting partitions one by one: a squeeze leaves out their deleted documents, and a defragmentation packs their
// tables. The results have temporary names until their commit.
#include <algorithm>

#include "collection/partitions/descriptor.h"
#include "collection/partitions/release.h"
#include "collection/status/collection_files.h"
#include "collection/work/executors.h"
#include "collection/work/merging.h"
#include "collection/work/progress.h"
#include "collection/work/topic_indexes.h"
#include "core/base/bytes.h"
#include "core/dates/clock.h"
#include "core/ranges/bit_vector.h"
#include "core/runtime/message.h"
#include "engine/merging/document_merge.h"
#include "engine/merging/partition_merge.h"
#include "engine/partition/document_table.h"
#include "engine/word_merge/clusters.h"
#include "engine/word_merge/maintenance.h"
#include "messages/collection_files.h"
#include "storage/database/database.h"
#include "storage/database/packing.h"
#include "storage/files/directory.h"
#include "storage/paths/path.h"

namespace zum {
namespace {

// Caps how many partitions one batch takes. Both choosing functions ask before each partition, so
// a limit of 0 chooses none.
bool IsFull(const CollectionHandle* collection, const WorkBatch& batch) {
  return std::ssize(batch.items) >= collection->mode->merge_maxparts;
}

/// No descriptor lists a rewrite before its commit, and what one left for want of room would keep the disk full.
void RemoveRewrite(GlobalState* gsv, const std::string& path) {
  static_cast<void>(IO_rm(gsv, (path + ".*").c_str(), Remove::kQuiet));
}

StatusCode DefragPartition(GlobalState* gsv, const std::string& target, const std::string& source) {
  {
    // Packing copies the columns as they stand: a damaged word index fails here, and its source stays as it is.
    ScopedQdb words(gsv);
    ZUM_TRY(words.open((source + '.' + kDidExtension).c_str(), kOpenSource));
    ZUM_TRY(ClustersCheck(gsv, words.get()));
  }
  for (const char* extension : {kDddExtension, kDidExtension}) {
    ZUM_TRY(QDB_pack(gsv, (source + '.' + extension).c_str(), (target + '.' + extension).c_str()));
    ZUM_TRY(LetTasksRun(gsv));
  }
  return kOk;
}

// Writes the rewrite of one item under a reserved temporary name and appends its outcome to
// `results`. Items must be handled in order, from an empty `results`, because the later steps pair
// `results[i]` with `items[i]`.
StatusCode RewriteItem(GlobalState* gsv, CollectionHandle* collection, WorkBatch* batch, std::size_t item) {
  const PathBuffer& parts = collection->paths.parts_directory;
  PathBuffer reserved;
  if (UtlTempNameReserve(gsv, collection, &reserved, parts, kDddExtension) != kOk) {
    return ReportFailure(gsv, msg::kRewriteNameNotMade, parts);
  }
  const std::string& source = batch->items[item];
  const std::string target(PathWithoutExtension(reserved));
  const std::uint32_t start = DT_ticks();
  MSG_report(gsv, MessageLevel::kStatus, msg::kRewriteBegins, source);

  const StatusCode status = batch->type == WorkType::kSqueeze
                                ? MergeRequestRun(gsv, collection, target, {&source, 1}, batch->deleted[item])
                                : DefragPartition(gsv, target, source);
  if (status != kOk && status != kPmrgNothingLeft) {
    RemoveRewrite(gsv, target);
    return kFailed;
  }
  // A squeeze that leaves no document has no tables, but the reserved name still stands as a file
  // and would be left over.
  if (status == kPmrgNothingLeft) ZUM_TRY(IO_unlink(gsv, reserved.c_str()));
  // An empty string keeps the place of an item without a result, so the indexes of `results` and
  // `items` still match.
  batch->results.push_back(status == kOk ? target : "");
  MSG_report(gsv, MessageLevel::kStatus, msg::kRewriteDone, DT_ticks() - start, source);
  return kOk;
}

/// Where the item's result goes at the commit.
std::string NewPathOf(GlobalState* gsv, const CollectionHandle* collection, const WorkBatch& batch, std::size_t item) {
  // `batch.partition` is the number of the last item, and earlier items count down from it: with
  // 12 and three items, they get 10, 11 and 12. Adding `kNumbers` before subtracting keeps the
  // unsigned value from dropping below zero. With 1 and three items, the first wraps round to
  // `kLastFileNumber`.
  constexpr std::uint32_t kNumbers = kLastFileNumber + 1;
  const auto later_items = static_cast<std::uint32_t>(batch.items.size() - 1 - item);
  return PddPartitionPath(gsv, collection, (batch.partition + kNumbers - later_items) % kNumbers);
}

/// Gives the item's result, if it has one, the name of its partition, and offers the item to housekeeping.
StatusCode MoveIntoPlace(GlobalState* gsv, const CollectionHandle* collection, WorkBatch* batch, std::size_t item) {
  const std::string& source = batch->items[item];
  if (std::string& result = batch->results[item]; !result.empty()) {
    const std::string path = NewPathOf(gsv, collection, *batch, item);
    for (const char* extension : {kDddExtension, kDidExtension})
      ZUM_TRY(IdxDatabaseRename(gsv, (result + '.' + extension).c_str(), (path + '.' + extension).c_str()));
    // Packing changes no document, so the old topic index still holds.
    ZUM_TRY(MoveTopicIndex(gsv, collection, batch->type == WorkType::kSqueeze ? result : source, path));
    // Recorded only after every move has succeeded. The listing then uses the final path, and
    // `DiscardRewrites` can tell by it that this item was already moved.
    result = path;
  }
  return DmrgMarkerCreate(gsv, source.c_str());
}

// Puts each result in the place of its source, so the partitions keep their order, and then drops
// those squeezed to nothing. With A, B, C listed and A, B squeezed to "" and X, the list becomes
// "", X, C and then X, C. It is built in full before the reset and appended again after it.
StatusCode ListSqueezed(GlobalState* gsv, CollectionHandle* collection, const WorkBatch& batch) {
  std::vector<std::string> paths = IdxPartitionPaths(gsv, collection);
  for (std::size_t i = 0; i < batch.items.size(); ++i) {
    const auto old = std::find(paths.begin(), paths.end(), batch.items[i]);
    if (old == paths.end()) return ReportFailure(gsv, msg::kPartitionsToReplaceGone, batch.results[i]);
    *old = batch.results[i];
  }
  std::erase(paths, "");
  RvyCollectionReset(gsv, collection, SessionDefaults::kKeep);
  ZUM_TRY(PddAppend(gsv, collection, paths));
  return PddWrite(gsv, collection, Renumbered::kYes);
}

// Each packed partition holds the same documents as its source, so it can replace it singly, with
// no renumbering.
StatusCode ListPacked(GlobalState* gsv, CollectionHandle* collection, const WorkBatch& batch) {
  for (std::size_t i = 0; i < batch.items.size(); ++i)
    ZUM_TRY(PddReplace(gsv, collection, batch.results[i], {&batch.items[i], 1}));
  return PddWrite(gsv, collection);
}

// All files get their final names before the descriptor is written, so it never lists a path that
// is still to be filled.
StatusCode InstallResults(GlobalState* gsv, CollectionHandle* collection, WorkBatch* batch) {
  for (std::size_t item = 0; item < batch->items.size(); ++item)
    ZUM_TRY(MoveIntoPlace(gsv, collection, batch, item));
  return batch->type == WorkType::kSqueeze ? ListSqueezed(gsv, collection, *batch)
                                           : ListPacked(gsv, collection, *batch);
}

}  // namespace

StatusCode PddChooseSqueeze(GlobalState* gsv, CollectionHandle* collection, WorkBatch* batch) {
  PddCheckPartitions(gsv, collection);
  for (std::size_t i = 0; i < collection->partitions.size() && !IsFull(collection, *batch); ++i) {
    const PartitionNode node = collection->partitions[i];
    if (node.partition == nullptr) continue;
    HeapPtr<std::uint8_t> bits;
    if (!PrtIsUsable(PrtOpen(gsv, node.partition, PrtNeed::kDocumentTable)) ||
        DddDeletedBitmap(gsv, node.partition->ddd, node.document_count, &bits) != kOk) {
      return kFailed;
    }
    // No bitmap, or one without a set bit, means there is nothing to leave out, and rewriting
    // would gain nothing.
    if (!bits || BIT_count(bits.get(), node.document_count) == 0) continue;
    batch->items.push_back(PddPartitionPath(gsv, collection, node.number));
    // The bits are copied, since `bits` frees its memory at the end of this round while the batch
    // needs them until the rewrite. Path and bitmap are added together, so `deleted[i]` belongs to
    // `items[i]`.
    batch->deleted.emplace_back(bits.get(), bits.get() + BitArrayBytes(node.document_count));
  }
  return kOk;
}

// Fills no `deleted`, which `RewriteItem` reads only for a squeeze.
StatusCode PddChooseDefrag(GlobalState* gsv, CollectionHandle* collection, WorkBatch* batch) {
  for (std::size_t i = 0; i < collection->partitions.size() && !IsFull(collection, *batch); ++i) {
    const std::uint32_t number = collection->partitions[i].number;
    if (IdxPartitionPacked(gsv, collection, number) == kOk)
      batch->items.push_back(PddPartitionPath(gsv, collection, number));
  }
  return kOk;
}

StatusCode SqueezeDefrag(GlobalState* gsv, CollectionHandle* collection, WorkBatch* batch) {
  const WorkProgress progress(gsv, collection, ProgressOperation::kOptimize);
  PddCheckPartitions(gsv, collection);
  batch->results.clear();
  for (std::size_t item = 0; item < batch->items.size(); ++item) {
    if (RewriteItem(gsv, collection, batch, item) != kOk) {
      // One failure gives up the whole batch, including the items already rewritten. Their sources
      // have not been touched.
      DiscardRewrites(gsv, collection, batch);
      return kFailed;
    }
    // Four items give 24, 49, 74 and 99. Multiplying before dividing matters, as the division
    // drops fractions.
    progress.tell(static_cast<int>((item + 1) * WorkProgress::kEnded / batch->items.size()));
  }
  return kOk;
}

// Serves both a failed rewrite and a failed commit, so a result may have its temporary or its
// final name. For a packed partition already in place, the topic index goes back to the source
// first, before the files under the result's name are removed.
void DiscardRewrites(GlobalState* gsv, const CollectionHandle* collection, WorkBatch* batch) {
  for (std::size_t item = 0; item < batch->results.size(); ++item) {
    const std::string& result = batch->results[item];
    // Besides having no files, an empty path would turn the pattern in `RemoveRewrite` into a bare
    // ".*".
    if (result.empty()) continue;
    // A commit that has moved a packed partition into place has given it the old one's topic index.
    if (batch->type == WorkType::kDefragment && result == NewPathOf(gsv, collection, *batch, item)) {
      static_cast<void>(MoveTopicIndex(gsv, collection, result, batch->items[item]));
    }
    RemoveRewrite(gsv, result);
  }
  batch->results.clear();
}

// On failure the partition list in memory may be partly changed, so it is closed. `results` is
// left as it is, so that `DiscardRewrites` can still find the files.
StatusCode SqueezeDefragCommit(GlobalState* gsv, CollectionHandle* collection, WorkBatch* batch) {
  if (InstallResults(gsv, collection, batch) == kOk) return kOk;
  PddClose(gsv, collection);
  return kFailed;
}

}  // namespace zum

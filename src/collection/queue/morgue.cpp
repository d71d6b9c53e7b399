/*
 * Examines partitions for damage, reads the document runs from their tables, and moves files into
 * the morgue directory. Both partition functions open a local `Partition` by its number, as far as
 * they need it, and leave it to a scope guard to close it and forget its path on each way out.
 * Damage is told as a code for the kind of file concerned; moving that file is a separate call.
 */
#include "collection/queue/morgue.h"

#include "collection/partitions/partition_list.h"
#include "collection/record/collection.h"
#include "core/base/bytes.h"
#include "core/base/scope_guard.h"
#include "core/runtime/memory.h"
#include "core/runtime/message.h"
#include "engine/partition/partition.h"
#include "messages/collections.h"
#include "messages/partitions.h"
#include "storage/channels/channel_utilities.h"
#include "storage/files/file_system.h"
#include "storage/files/revisions.h"
#include "storage/paths/path.h"

namespace zum {

StatusCode RvyPartitionCheck(GlobalState* gsv, CollectionHandle* collection, std::uint32_t number) {
  // Stands first, so that it covers the allocations for the path as well.
  const AllocationWatch memory(gsv);
  Partition partition{};
  partition.collection = collection;
  partition.options = PrtOption::kStyleDescriptors;
  if (PrtSetPath(gsv, &partition, PddPartitionPath(gsv, collection, number)) != kOk) return kShortOfMemory;
  const ScopeGuard close([&] {
    PrtClose(gsv, &partition);
    PrtForgetPath(gsv, &partition);
  });

  StatusCode status = PrtOpen(gsv, &partition, PrtNeed::kEverything);
  // The rows are checked only after a usable open; otherwise the code of the open stands, which
  // tells more.
  if (PrtIsUsable(status) && PrtCheckRows(gsv, &partition, {}) != kOk) status = msg::kPartitionDddDamaged;
  // Asked before the codes are sorted, because a refused allocation can look like a damaged file.
  // A shortage that did no harm is ignored.
  if (status < kOk && memory.ran_short()) return kShortOfMemory;
  switch (status) {
    case msg::kPartitionDddNotOpened:
    case msg::kPartitionDddStampUnread:
    case msg::kPartitionWithoutDocuments:
    case msg::kPartitionRunsUnread:
    case msg::kPartitionDddDamaged:
      return kDocumentTableDamaged;
    case msg::kPartitionDidNotOpened:
    case msg::kPartitionDidStampUnread:
    case msg::kPartitionStampsDiffer:
      return kWordIndexDamaged;
    case msg::kSystemTopicIndexUnusable:
      return kTopicIndexDamaged;
    default:
      // Other negative codes blame no particular file, and the remaining ones still leave the
      // partition usable.
      return status < kOk ? kFailed : kOk;
  }
}

StatusCode RvyPartitionRuns(GlobalState* gsv, CollectionHandle* collection, std::uint32_t number, DocIdRuns* runs,
                            std::uint16_t* count, bool live) {
  Partition partition{};
  partition.collection = collection;
  partition.options = PrtOption::kStyleDescriptors;
  ZUM_TRY(PrtSetPath(gsv, &partition, PddPartitionPath(gsv, collection, number)));
  const ScopeGuard close([&] {
    PrtClose(gsv, &partition);
    PrtForgetPath(gsv, &partition);
  });
  if (!PrtIsUsable(PrtOpen(gsv, &partition, PrtNeed::kCountAndRuns))) return kFailed;
  // Up to here a failure leaves the caller's values alone. If the bitmap cannot be read below,
  // `runs` is empty and `count` already set.
  runs->clear();
  *count = partition.document_count;
  if (!live) {
    // These runs stay divided as the table has them, whereas the live ones below are joined where
    // they meet.
    for (const DocIdRun& run : partition.runs) {
      if (run.count != 0) runs->push_back(run);
    }
    return kOk;
  }
  HeapPtr<std::uint8_t> deleted;
  if (DddDeletedBitmap(gsv, partition.ddd, partition.document_count, &deleted) != kOk) return kFailed;
  // The documents of the table come in the order of its runs.
  std::size_t index = 0;
  for (const DocIdRun& run : partition.runs) {
    for (std::uint32_t i = 0; i < run.count; ++i, ++index) {
      // `index` counts deleted documents too, as the bitmap does. No bitmap means that nothing is
      // deleted, and the bound keeps runs that exceed the count from reading past its end.
      const bool gone = deleted && index < partition.document_count && BitTest(deleted.get(), index);
      if (gone) continue;
      // With runs 10 to 12 and 13 to 14 and document 11 deleted, this gives 10 alone, then 12 to
      // 14. The sums have 64 bits, so that a run ending at the highest number does not wrap round
      // and seem to adjoin 0.
      if (!runs->empty() && std::uint64_t{runs->back().first} + runs->back().count == std::uint64_t{run.first} + i) {
        ++runs->back().count;
      } else {
        runs->push_back({.first = run.first + i, .count = 1});
      }
    }
  }
  return kOk;
}

StatusCode RvyMoveToMorgue(GlobalState* gsv, const CollectionHandle* collection, const char* file) {
  if (!IO_path_exists(file)) return kOk;
  PathBuffer target;
  if (PathJoin(gsv, collection->paths.morgue_directory, IO_basename(file), &target) != kOk) return kFailed;
  ReportError(gsv, msg::kMovedToMorgue, file, target);
  // The original goes only after a complete copy. If its deletion fails, the file is in both
  // places and the call can be repeated.
  return QCT_copy_file(gsv, target.c_str(), file) == kOk && IO_unlink(gsv, file) == kOk ? kOk : kFailed;
}

std::int32_t RvyNewestListAside(GlobalState* gsv, const CollectionHandle* collection) {
  const char* morgue = collection->paths.morgue_directory.c_str();
  // A morgue that does not exist yet is an empty one, not a failed scan.
  return IO_is_dir(morgue) ? UTL_rev_latest(gsv, morgue, kPddPattern) : kNoRevision;
}

}  // namespace zum

// Building the word list that spans all partitions of a collection.
#include <algorithm>
#include <utility>

#include "collection/assists/assist_record.h"
#include "collection/partitions/partition_list.h"
#include "collection/status/collection_files.h"
#include "collection/work/executors.h"
#include "collection/work/texts.h"
#include "core/base/scope_guard.h"
#include "core/dates/clock.h"
#include "engine/spanning/spanning_list.h"
#include "engine/word_merge/maintenance.h"
#include "engine/word_merge/word_merge.h"
#include "storage/channels/channel_utilities.h"
#include "storage/database/database.h"
#include "storage/database/packing.h"
#include "storage/files/revisions.h"

namespace zum {
namespace {

/// A list has one byte for a partition's place. Searches look into any further partitions themselves.
constexpr std::size_t kMaxSpannedPartitions = 255;

bool IsOldVersion(const CollectionHandle* collection) { return collection->state == CollectionState::kOldVersion; }

// Merges the word indexes of the partitions into a new table at `path`. The table is opened as
// large only if it will be packed afterwards, which an old-version collection skips.
StatusCode WriteList(GlobalState* gsv, const CollectionHandle* collection, const char* path) {
  std::vector<std::string> partitions = IdxPartitionPaths(gsv, collection);
  // Of 300 partitions the first 255 are kept. Taking the minimum keeps `resize` from adding empty
  // paths to a shorter list.
  partitions.resize(std::min(partitions.size(), kMaxSpannedPartitions));
  // Read before the merge, next to the list of partitions, so the stamp names the descriptor that
  // the merge started from.
  const std::uint32_t generation = PddNumberOfPath(collection->paths.current_descriptor);
  QdbOpenFlags flags = QdbOpenFlag::kSequential;
  flags.set(QdbOpenFlag::kLarge, !IsOldVersion(collection));

  ScopedQdb list(gsv);
  const ScopeGuard delete_unfinished([&] { QDB_delete(gsv, list.release()); });
  ZUM_TRY(list.create(path, (std::string(kStyleBase) + '.' + kWordListExtension).c_str(), flags));
  ZUM_TRY(MrgRun(gsv, {.target = list.get(),
                       .sources = TextPointers(partitions),
                       .source_extension = kDidExtension,
                       .temporary_directory = collection->paths.temp_directory.c_str(),
                       .verbose = true,
                       .ddd_stamp = generation,
                       .did_stamp = DT_now(gsv),
                       .options = kSpanningListParts}));
  ZUM_TRY(list.close());
  return IsOldVersion(collection) ? kOk : QDB_pack(gsv, path);
}

StatusCode InstallList(GlobalState* gsv, AssistRecord* assists, const char* path) {
  PathBuffer previous;
  PathBuffer next;
  // The previous list must be looked up before the rename, after which the new one would be found
  // as the newest.
  ZUM_TRY(ResolveGeneration(gsv, assists->directory, kWordListExtension, &previous));
  ZUM_TRY(UTL_rev_next(gsv, assists->directory.c_str(), kWordListPattern, kWordListExtension, &next));
  ZUM_TRY(IdxDatabaseRename(gsv, path, next.c_str()));
  // Others may still be reading it. If it cannot be touched, housekeeping merely takes it sooner.
  if (!UTL_rev_missing(previous)) static_cast<void>(QCT_touch(gsv, ChannelClass::kDirect, previous.c_str()));
  // Nothing after the rename can fail, so the remembered path changes only once the list is in
  // place.
  assists->word_list_path = next;
  return kOk;
}

}  // namespace

// Writes the list to a temporary path, gives it its name as the next generation, and then swaps
// the list held open. A collection without partitions gets none and still succeeds.
StatusCode WordListBuild(GlobalState* gsv, CollectionHandle* collection) {
  if (collection->partitions.empty()) return kOk;
  const char* path = collection->assists.word_list_temp_path.c_str();
  if (WriteList(gsv, collection, path) != kOk || InstallList(gsv, &collection->assists, path) != kOk) {
    DiscardTable(gsv, path);
    return kFailed;
  }
  if (IsOldVersion(collection)) return kOk;
  // Even a list that spans too little to be opened ends the old one, which would seem stale for ever.
  SpanWordList* newest = SpanWlOpen(gsv, collection->path.c_str());
  // The member already holds the new list, or whatever the open returned, when the old one is
  // released.
  SpanWlRelease(gsv, std::exchange(collection->spanning_list, newest));
  return kOk;
}

// An open list is stale as soon as its generation differs from the current descriptor's, in either
// direction. Without one, the newest file decides: none at all, or one older than the loaded
// descriptor, is stale, while an equal stamp is not. If no descriptor is loaded, nothing counts as
// stale.
StatusCode WordListStale(GlobalState* gsv, CollectionHandle* collection, bool* stale) {
  if (collection->spanning_list != nullptr) {
    *stale = SpanWlGeneration(collection->spanning_list) != PddNumberOfPath(collection->paths.current_descriptor);
    return kOk;
  }
  PathBuffer newest;
  *stale = !collection->descriptor.loaded.empty() &&
           (ResolveGeneration(gsv, collection->assists.directory, kWordListExtension, &newest) != kOk ||
            StampOfFile(newest.c_str()) < collection->descriptor.loaded_stamp);
  return kOk;
}

}  // namespace zum

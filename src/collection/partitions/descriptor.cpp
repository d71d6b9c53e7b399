/*
 * Keeps a collection's open partitions in step with its descriptor, a table with one row for each
 * partition that a tree stores as numbered generations. PddRefresh checks the status, finds the
 * newest generation, reads its rows into a list and reconciles the open partitions with it, or
 * resets the collection when the old ones no longer apply. PddWrite goes the other way, from the
 * open partitions to a new descriptor. Both raise `descriptor.changing` while they work, because a
 * callback may call in again: a nested refresh then does nothing and a nested write is refused.
 */
#include "collection/partitions/descriptor.h"

#include <algorithm>
#include <array>
#include <utility>

#include "collection/partitions/release.h"
#include "collection/status/notices.h"
#include "collection/status/state_file.h"
#include "core/base/scope_guard.h"
#include "core/runtime/message.h"
#include "engine/descriptor/descriptor_writer.h"
#include "engine/partition/document_table.h"
#include "engine/partition/partition.h"
#include "engine/partition/pruning.h"
#include "engine/spanning/spanning_list.h"
#include "messages/collection_files.h"
#include "messages/collections.h"
#include "platform/file_system.h"
#include "storage/channels/channel_utilities.h"
#include "storage/database/database.h"
#include "storage/database/fields.h"
#include "storage/database/registry.h"
#include "storage/dates/date_format.h"
#include "storage/files/directory.h"
#include "storage/files/revisions.h"
#include "storage/paths/path.h"

namespace zum {
namespace {

StatusCode ReadRow(GlobalState* gsv, const CollectionHandle* collection, QdbHandle* table, RecNo row,
                   PartitionList* list) {
  std::array<char, kMaxPath + 1> path{};
  ZUM_TRY(QDBN_get_text(gsv, table, kPddPathField, row, path.data(), path.size()));
  if (path[0] == '\0' && !collection->is_tree()) return kOk;  // The row of a partition that was removed.

  std::array<char, kMaxPath + 1> name{};
  std::uint32_t count = 0;
  DocIdRuns runs;
  ZUM_TRY(QDBN_get_text(gsv, table, kPddNameField, row, name.data(), name.size()));
  ZUM_TRY(QDBN_get_int(gsv, table, kPddCountField, row, &count));
  ZUM_TRY(DocIdRunsRead(gsv, table, kPddRunsField, row, &runs));
  // The base is the collection's own offset plus the start of the first run: with an offset of
  // 1000 and runs that start at 5 it is 1005, and without runs 1000.
  const PartitionNode node = {.number = PddNumberOfPath(name.data()),
                              .base = collection->id_base() + (runs.empty() ? 0 : runs.front().first),
                              .document_count = static_cast<std::uint16_t>(count)};
  if (list->push_back(node) != kOk) return ReportFailure(gsv, msg::kCollectionOutOfMemory);
  if (collection->is_tree()) return kOk;

  std::string explicit_path = path.data();
  // The row of a single index holds a path relative to the collection, so the collection's path is
  // put before it.
  if (collection->state == CollectionState::kSingleIndex) {
    explicit_path = std::string(collection->path.view()) + "/" + explicit_path;
  }
  list->back().explicit_path = HEAP_strdup(gsv, gsv->root_heap, explicit_path);
  return list->back().explicit_path != nullptr ? kOk : ReportFailure(gsv, msg::kCollectionOutOfMemory);
}

StatusCode ReadRows(GlobalState* gsv, CollectionHandle* collection, PartitionList* list) {
  ScopedQdb table(gsv);
  ZUM_TRY(table.open(collection->paths.current_descriptor.c_str()));
  // A table that lacks one of these fields is refused before any row is read. The revision field
  // below may be absent.
  for (const char* field : {kPddNameField, kPddCountField, kPddRunsField, kPddPathField}) {
    if (QDBN_field_id(gsv, table.get(), field) < 0) return kFailed;
  }
  const FieldId revision_field = QDBN_find_field(gsv, table.get(), kPddRevisionField);
  const std::int32_t rows = QDBN_count(gsv, table.get(), kPddNameField);
  std::uint32_t revision = 0;
  for (RecNo row = 0; row < rows; ++row) {
    // The first revision other than 0 is kept and later rows are not asked. Without the field the
    // result is 0, which StartsAfresh takes as unknown.
    if (revision == 0 && revision_field >= 0) ZUM_TRY(QDBF_get_int(gsv, table.get(), revision_field, row, &revision));
    ZUM_TRY(ReadRow(gsv, collection, table.get(), row, list));
  }
  // Stored only after all rows were read, so a failed read keeps the old revision.
  collection->descriptor.revision = revision;
  return kOk;
}

void RefreshSpanningList(GlobalState* gsv, CollectionHandle* collection) {
  const char* path = collection->path.c_str();
  if (SpanWlIsCurrent(gsv, collection->spanning_list, path) == kOk) return;
  // The new list takes its place before the old one is released, so the collection does not point
  // at a released list in between.
  SpanWordList* newest = SpanWlOpen(gsv, path);
  SpanWlRelease(gsv, std::exchange(collection->spanning_list, newest));
}

/// Whether the open partitions, and the ids that searches hold, say nothing about those that are `wanted`.
bool StartsAfresh(const CollectionHandle* collection, std::uint32_t old_revision, const PartitionList& wanted) {
  const DescriptorState& state = collection->descriptor;
  // With nothing open there is nothing to throw away.
  if (collection->partitions.empty()) return false;
  // PddWrite raises the revision when it renumbers, so a different one means that ids handed out
  // before no longer fit. A 0 on either side is unknown and proves nothing.
  const bool squeezed = old_revision != 0 && state.revision != 0 && state.revision != old_revision;
  // The paths are compared as text, which follows the order of the numbers while the names are
  // equally long.
  const bool went_back = collection->paths.current_descriptor.view() < state.loaded.view();
  return squeezed || went_back || wanted.empty() || PddHasSupersededPartition(collection, wanted);
}

StatusCode Load(GlobalState* gsv, CollectionHandle* collection, FileStamp stamp) {
  DescriptorState& state = collection->descriptor;
  // A copy, so that the name recorded as loaded below is the one that was read, whatever the calls
  // in between do to the collection.
  const PathBuffer generation = collection->paths.current_descriptor;
  // Has to be saved first, since PddReadList overwrites it.
  const std::uint32_t old_revision = state.revision;
  PartitionList wanted(gsv, gsv->root_heap);
  ZUM_TRY(PddReadList(gsv, collection, &wanted));
  // The reset comes before the reconciling, so that no open partition is matched with a row that
  // means another one.
  if (StartsAfresh(collection, old_revision, wanted)) RvyCollectionReset(gsv, collection, SessionDefaults::kKeep);
  // Deletions are stored before the generation that comes with them, so they are all there to be read.
  ZUM_TRY(PddReconcile(gsv, collection, &wanted, PartitionCheck::kReread));
  if (collection->state == CollectionState::kDirectory) RefreshSpanningList(gsv, collection);
  QDB_registry_purge(gsv);

  // Name and stamp are recorded only after every step has succeeded; otherwise LoadNewest would
  // take a generation that failed for one already loaded.
  state.loaded = generation;
  state.loaded_stamp = stamp;
  state.load_clock = DT_time();
  // Counted anew, so it can fall when partitions go. An empty collection gets 0.
  state.highest_partition = 0;
  for (const PartitionNode& node : collection->partitions)
    state.highest_partition = std::max(state.highest_partition, node.number);
  return kOk;
}

/// How far behind the wall clock a file system may stamp a change: the kernel stamps from a clock that lags by up to a
/// tick, cut to the grain of the file system. A stamp that is not a multiple of 10 ms comes from a grain finer than
/// that; any other may come from one of up to two seconds.
std::int64_t StampSlack(std::int64_t stamp) {
  constexpr std::int64_t kFineGrain = kFileStampsPerSecond / 100;
  // A stamp of 12.345 s is no multiple of 10 ms and gets 50 ms of slack. One of 12.340 s or 12 s
  // may be coarse and gets 3 s, more than the two-second grain and the tick together.
  return stamp % kFineGrain != 0 ? 5 * kFineGrain : 3 * kFileStampsPerSecond;
}

/// Finds the newest descriptor, listing the directory only when it may have changed since the last listing: a change
/// after the directory was examined gets a later stamp than one that was already older than the slack then.
StatusCode FindNewest(GlobalState* gsv, CollectionHandle* collection) {
  DescriptorState& state = collection->descriptor;
  const PathBuffer& current = collection->paths.current_descriptor;
  // The clock is read before the stamp, and the stamp before the listing. A change that slips in
  // between then costs at most another listing and is not missed.
  const std::int64_t examined = platform::WallClockNanoseconds();
  const std::optional<platform::ChangeStamp> stamp = platform::ChangeStampOf(collection->paths.pdd_directory.c_str());
  // The remembered listing holds only while `current_descriptor` still names what it found, as
  // PddNextName may have put another name there.
  if (stamp && state.listed == stamp && current.view() == state.listed_newest.view()) return kOk;

  // Forgotten before the listing, so that a failed one leaves no old answer behind.
  state.listed.reset();
  ZUM_TRY(PddCurrentName(gsv, collection));
  // A directory stamped at a whole second and examined one second later is within the slack and is
  // not remembered: a second change could still get the same stamp and go unseen.
  if (stamp && stamp->changed < examined - StampSlack(stamp->changed)) {
    state.listed = stamp;
    state.listed_newest = current;
  }
  return kOk;
}

/// `kEnd` when nothing has changed.
StatusCode LoadNewest(GlobalState* gsv, CollectionHandle* collection) {
  DescriptorState& state = collection->descriptor;
  const PathBuffer& current = collection->paths.current_descriptor;
  state.changing = true;
  const ScopeGuard done([&] { state.changing = false; });
  // Only a tree looks for a newer generation; other kinds read the descriptor they already name.
  if (collection->is_tree()) {
    if (FindNewest(gsv, collection) != kOk) return kFailed;
    if (UTL_rev_missing(current)) {
      // Nothing on disk and nothing loaded is an empty collection that has not changed, so no
      // notice is due.
      if (state.loaded.empty()) return kEnd;
      RvyCollectionReset(gsv, collection, SessionDefaults::kKeep);  // Somebody else has purged the collection.
      return kOk;
    }
  }
  // Taken before the rows are read, so a descriptor rewritten during the reading shows a different
  // stamp next time.
  const FileStamp stamp = StampOfFile(current.c_str());
  if (stamp == kNoFileStamp) return kFailed;
  if (current.view() == state.loaded.view() && stamp == state.loaded_stamp) return kEnd;
  return Load(gsv, collection, stamp) == kOk ? kOk : kFailed;
}

// Called after `changing` has been cleared, so an application that answers the notice with a
// refresh or a write is not turned away.
void NotifyPartitions(GlobalState* gsv, CollectionHandle* collection) {
  ZumCollectionStatusArgs notice{};
  notice.kind = ZUM_NOTICE_PARTITIONS;
  if (collection->wants(notice.kind)) SendCollectionNotice(gsv, collection, notice);
}

/// Whether a generation is among the `kept` newest, on the ring of their numbers.
bool IsRecent(std::int64_t generation, std::int64_t newest, std::int64_t kept) {
  // With 10 as the newest and 3 kept, the last dropped is 7, and 8, 9 and 10 are recent. With 2 as
  // the newest it is -1: the numbers have wrapped, and 1, 2 and kLastFileNumber are recent.
  const std::int64_t last_dropped = newest - kept;
  // The second test keeps the newest even when `kept` is 0.
  if (last_dropped > 0) return generation > last_dropped || generation == newest;
  return generation <= newest || generation > last_dropped + kLastFileNumber;
}

std::string DateText(GlobalState* gsv, DATE date) {
  std::array<char, 64> text{};
  DT_format(gsv, kLogDateFormat, date, text.data(), text.size());
  return text.data();
}

std::string StampText(GlobalState* gsv, FileStamp stamp) {
  return DateText(gsv, DT_from_time(gsv, stamp / kFileStampsPerSecond));
}

}  // namespace

StatusCode PddRefresh(GlobalState* gsv, CollectionHandle* collection) {
  // A nested call while the list is changing answers kOk and leaves the half-built list alone.
  if (collection->is_virtual() || collection->descriptor.changing) return kOk;
  collection->descriptor.refresh_date = DT_now(gsv);
  // Comes first, so that the status tested next is the one just checked.
  if (collection->is_tree()) QidxStatusCheck(gsv, collection);
  // The status is copied, so the answer gives the reason found here whatever the reset does.
  if (const CollectionStatus status = collection->status; status != CollectionStatus::kUp) {
    RvyCollectionReset(gsv, collection, SessionDefaults::kKeep);
    return status == CollectionStatus::kDown ? kCollectionDown : kCollectionInRepair;
  }

  const StatusCode status = LoadNewest(gsv, collection);
  if (status == kEnd) return kOk;
  if (status != kOk) {
    // After a failed load the collection is reset and does not go on with partitions from an older
    // generation.
    RvyCollectionReset(gsv, collection, SessionDefaults::kKeep);
    return kDescriptorUnreadable;
  }
  NotifyPartitions(gsv, collection);
  if (MessageLevelIsOn(gsv, MessageLevel::kDebug)) PddDump(gsv, collection);
  return kOk;
}

StatusCode PddReadList(GlobalState* gsv, CollectionHandle* collection, PartitionList* out) {
  *out = {gsv, gsv->root_heap};
  if (ReadRows(gsv, collection, out) == kOk) return kOk;
  // Rows read before the failure are freed with their paths, so the caller gets no partial list.
  PddFreeList(gsv, out);
  return kFailed;
}

StatusCode PddWrite(GlobalState* gsv, CollectionHandle* collection, Renumbered renumbered) {
  DescriptorState& state = collection->descriptor;
  // Beneath a callback the list may be half built, and a descriptor of it would drop partitions.
  if (state.changing) return ReportFailure(gsv, msg::kPartitionListChanging, collection->given_path);
  // A revision of 0 or 1 becomes 2, and 5 becomes 6. It never becomes 0, which readers take as
  // unknown.
  if (renumbered == Renumbered::kYes) state.revision = std::max(state.revision, 1U) + 1;

  // `relative_paths` points into these strings, so they must stay in place until PrtiRun is done.
  std::vector<std::string> paths = IdxPartitionPaths(gsv, collection);
  std::vector<const char*> relative_paths;
  // Each path has to begin with the collection's: for a collection at /data/c, /data/c/parts/1
  // becomes ../parts/1.
  for (std::string& path : paths)
    relative_paths.push_back(path.replace(0, collection->path.size(), "..").c_str());
  {
    state.changing = true;
    const ScopeGuard done([&] { state.changing = false; });
    const PrtiRequest request = {.descriptor = collection->paths.temp_descriptor.c_str(),
                                 .create = PrtiCreate::kNew,
                                 .verbose = true,
                                 .style_base = kStyleBase,
                                 .add_list = relative_paths,
                                 .no_list_file = true,
                                 .collection = collection};
    // The partitions are opened only once the descriptor has been written.
    if (PrtiRun(gsv, request) != kOk || PddOpenPartitions(gsv, collection) != kOk) return kFailed;
  }
  NotifyPartitions(gsv, collection);
  return kOk;
}

StatusCode PddCurrentName(GlobalState* gsv, CollectionHandle* collection) {
  CollectionPaths& paths = collection->paths;
  return ResolveGeneration(gsv, paths.pdd_directory, kPddExtension, &paths.current_descriptor);
}

// Only the name is set here, and `current_descriptor` then names a generation that is still to
// come.
StatusCode PddNextName(GlobalState* gsv, CollectionHandle* collection) {
  CollectionPaths& paths = collection->paths;
  return UTL_rev_next(gsv, paths.pdd_directory.c_str(), kPddPattern, kPddExtension, &paths.current_descriptor);
}

StatusCode PddTouchGenerations(GlobalState* gsv, CollectionHandle* collection) {
  const char* directory = collection->paths.pdd_directory.c_str();
  const std::int32_t newest = UTL_rev_latest(gsv, directory, kPddPattern);
  // No generation at all is a success with nothing to touch; any other negative answer is a
  // failure.
  if (newest < 0) return newest == kNoRevision ? kOk : kFailed;

  StatusCode status = kOk;
  const int walked = IO_walkdir(gsv, directory, kPddPattern, [&](const char* path) {
    const std::int64_t generation = PddNumberOfPath(path);
    // Each way out of this function returns 0, so one bad generation does not end the walk.
    if (UTL_rev_missing(path) || !IsRecent(generation, newest, collection->mode->keep_revisions)) return 0;
    if (QCT_touch(gsv, ChannelClass::kDirect, path) == kOk) return 0;
    // A generation below the newest that cannot be touched is removed instead, and only a failed
    // removal counts. The newest is never removed, so a failed touch of it is a failure.
    if (generation >= newest || IO_unlink(gsv, path) != kOk) status = kFailed;
    return 0;
  });
  return walked < 0 ? kFailed : status;
}

void PddDump(GlobalState* gsv, const CollectionHandle* collection) {
  const auto line = [gsv](const char* format, const auto&... args) {
    ReportFormatted(gsv, MessageLevel::kDebug, format, args...);
  };
  const DescriptorState& state = collection->descriptor;
  line("Pdd Dump for Collection: %s", collection->path);
  line("pddname: %s", collection->paths.current_descriptor);
  line("Stamps : %s %s", StampText(gsv, state.loaded_stamp), DateText(gsv, state.refresh_date));
  if (collection->partitions.empty()) line("No Parts");
  for (std::size_t i = 0; i < collection->partitions.size(); ++i) {
    const PartitionNode node = collection->partitions[i];
    // A node whose partition is not open is shown with the values of an empty Partition, so it
    // still gets its line.
    const Partition partition = node.partition != nullptr ? *node.partition : Partition();
    line("%d) [%d] 0x%lx 0x%lX %8.8ld %d\t%s", i, partition.number, partition.base, node.base, node.number,
         node.document_count, StampText(gsv, node.ddd_stamp));
  }
  line("End of PDD Dump for Collection %s", collection->path);
}

}  // namespace zum

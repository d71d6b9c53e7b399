/*
 * Opens, checks and closes the tables of one partition. PrtOpen goes in a fixed order: the
 * document table with its count and runs, then the word index, whose recorded stamp must equal
 * that of the document table, then the topic indexes, which are matched against the word index's
 * own stamp. What succeeds is stored in the Partition at once, so a later call goes on where an
 * earlier one stopped. PrtCheckRows and PrtCheckRow test rows of the document table on demand and
 * note in the partition what proved sound. PrtClose releases the tables, the runs and those notes,
 * but leaves the path.
 */
#include "engine/partition/partition.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "core/base/global_state.h"
#include "core/runtime/heap.h"
#include "core/runtime/memory.h"
#include "core/runtime/message.h"
#include "engine/partition/index_header.h"
#include "engine/partition/owner.h"
#include "engine/partition/partition_set.h"
#include "engine/partition/topic_index.h"
#include "engine/partition/word_keep.h"
#include "messages/partitions.h"
#include "storage/channels/channel_layer.h"
#include "storage/database/database.h"
#include "storage/database/maintenance.h"
#include "storage/files/file_system.h"
#include "storage/options/preferences.h"
#include "storage/paths/path.h"
#include "topic/model/topic_state.h"

namespace zum {
namespace {

// Puts the number of earlier collections into the top byte of a 32-bit primary id, which leaves 24
// bits for the id within the table.
constexpr int kCollectionShift = 24;
constexpr char kUserIndexDescriptor[] = "uid";

StatusCode PathWith(GlobalState* gsv, std::string_view path, const char* extension, PathBuffer* out) {
  return PathConcat(gsv, {PathWithoutExtension(path), ".", extension}, out);
}

QdbOpenFlags StyleFlags(const Partition* partition) {
  return partition->options.has(PrtOption::kStyleDescriptors) ? QdbOpenFlag::kStyleDescriptor : QdbOpenFlags();
}

// Tests the pointer and not the length, because a null pointer is what marks runs as not loaded
// yet.
bool HasRuns(const Partition* partition) { return partition->runs.data() != nullptr; }

// A count or runs given by the partition's maker satisfy kCount and kCountAndRuns with no table
// open; kDocumentTable also wants the handle. The needs that open everything fall to the default,
// so PrtOpen goes through its steps again for them, skips what is already open and retries a topic
// index that is still missing.
bool IsSatisfied(const Partition* partition, PrtNeed need) {
  switch (need) {
    case PrtNeed::kDocumentTable:
      return partition->ddd != nullptr && partition->document_count != 0 && HasRuns(partition);
    case PrtNeed::kCount:
      return partition->document_count != 0;
    case PrtNeed::kCountAndRuns:
      return partition->document_count != 0 && HasRuns(partition);
    default:
      return false;
  }
}

// The keep-open setting belongs to the instance, so the status is held back until the former
// setting is restored, whether or not the table opened.
StatusCode OpenDocumentTable(GlobalState* gsv, Partition* partition) {
  PathBuffer path;
  ZUM_TRY(PathWith(gsv, partition->path(), kDddExtension, &path));
  const bool kept_open = IO_keep_open(gsv, true);
  const StatusCode status =
      QDB_open(gsv, &partition->ddd, path.c_str(), StyleFlags(partition) | QdbOpenFlag::kWriteOnDemand);
  IO_keep_open(gsv, kept_open);
  return status;
}

// The shape check must come before the shift below: it compares the runs with the table, which
// knows nothing of collection numbers.
StatusCode LoadRuns(GlobalState* gsv, Partition* partition) {
  DocIdRuns runs;
  if (DocIdRunsRead(gsv, partition->ddd, kDocIdRunsField, 0, &runs) != kOk) return msg::kPartitionRunsUnread;
  // A table whose values contradict one another would give documents that are not there, or the wrong keys.
  if (const char* why = nullptr; DddCheckShape(gsv, partition->ddd, partition->document_count, runs, &why) != kOk) {
    return ReportError(gsv, msg::kPartitionDddDamaged, partition->path(), why != nullptr ? why : "its columns");
  }
  // Collection 1 adds nothing. Collection 3 adds 2 << 24, so a run that starts at 5 in the table
  // starts at 0x02000005 in memory.
  const auto earlier_collections = static_cast<std::uint32_t>(PrtOwner(gsv, partition->collection).number - 1);
  for (DocIdRun& run : runs)
    run.first += earlier_collections << kCollectionShift;
  return PrtSetRuns(gsv, partition, runs);
}

// A count of 0 means not known yet, so a count given beforehand is kept and not read again. A
// table that really holds no documents is refused with the same report as one whose count cannot
// be read.
StatusCode OpenDocuments(GlobalState* gsv, Partition* partition, PrtNeed need) {
  if (partition->ddd == nullptr && OpenDocumentTable(gsv, partition) != kOk) {
    return ReportError(gsv, msg::kPartitionDddNotOpened, partition->path());
  }
  if (partition->document_count == 0 &&
      (DlstDocCount(gsv, partition->ddd, &partition->document_count) != kOk || partition->document_count == 0)) {
    return ReportError(gsv, msg::kPartitionWithoutDocuments, partition->path());
  }
  return need == PrtNeed::kCount || HasRuns(partition) ? kOk : LoadRuns(gsv, partition);
}

// Must follow the opening of the document table: without the preference, the index is looked for
// beside the file that was actually opened for that table, which need not lie at the partition's
// own path.
StatusCode OpenWordTable(GlobalState* gsv, Partition* partition) {
  const bool search = PREF_find_set(gsv, "_disearch") != nullptr;
  PathBuffer path;
  ZUM_TRY(PathWith(gsv, search ? partition->path() : QDB_path(gsv, partition->ddd), kDidExtension, &path));
  QdbOpenFlags flags = StyleFlags(partition);
  flags.set(QdbOpenFlag::kFindData, search);
  return QDB_open(gsv, &partition->did, path.c_str(), flags);
}

// Rows 3 and 4 of the index header hold the stamp that the document table had when it was indexed.
// If the two differ, the index describes another state of the table, and its row numbers could
// point to the wrong documents.
StatusCode CheckStamps(GlobalState* gsv, const Partition* partition) {
  std::uint32_t actual = 0;
  std::uint32_t indexed = 0;
  if (DddStampGet(gsv, partition->ddd, &actual) != kOk) {
    return ReportError(gsv, msg::kPartitionDddStampUnread, partition->path());
  }
  if (FwDddStampGet(gsv, partition->did, &indexed) != kOk) {
    return ReportError(gsv, msg::kPartitionDidStampUnread, partition->path());
  }
  return actual == indexed ? kOk : ReportError(gsv, msg::kPartitionStampsDiffer, partition->path());
}

StatusCode OpenWords(GlobalState* gsv, Partition* partition, std::uint32_t* did_stamp) {
  // An index that was refused stays open, and must not pass for a good one the next time.
  const bool checked = partition->did != nullptr && partition->open_state == PrtOpenState::kOpen;
  if (partition->did == nullptr && OpenWordTable(gsv, partition) != kOk) {
    return ReportError(gsv, msg::kPartitionDidNotOpened, partition->path());
  }
  // The stamp of the index is read below on every call, even when this check is skipped, since
  // OpenTopics needs it for topic indexes that are still closed.
  if (!checked) ZUM_TRY(CheckStamps(gsv, partition));
  if (FwDidStampGet(gsv, partition->did, did_stamp) == kOk) return kOk;
  return ReportError(gsv, msg::kPartitionDidStampUnread, partition->path());
}

StatusCode TopicIndexPath(GlobalState* gsv, const Partition* partition, TopicSetRole kind, PathBuffer* out) {
  return TopIndexFileName(gsv, PrtOwner(gsv, partition->collection).place, kind, nullptr, partition->name, out,
                          kind == TopicSetRole::kUser);
}

// A missing file is no error: sid stays null and the answer is kOk. A file that is there but does
// not open or does not match gives the unusable status, unreported, and the ScopedQdb closes the
// table unless it is released to the partition.
StatusCode OpenSystemTopics(GlobalState* gsv, Partition* partition, std::uint32_t did_stamp) {
  PathBuffer path;
  if (TopicIndexPath(gsv, partition, TopicSetRole::kSystem, &path) != kOk || !IO_file_exists(gsv, path.c_str())) {
    return kOk;
  }
  ScopedQdb table(gsv);
  if (table.open(path.c_str()) != kOk) return msg::kSystemTopicIndexUnusable;

  // After a revision of the set, the rows of the topics that it left alone still hold.
  const StampMatch match = TopStampCheck(gsv, table.get(), did_stamp, TopicSetRole::kSystem);
  if (match != StampMatch::kSame && match != StampMatch::kMinorDiffers) return msg::kSystemTopicIndexUnusable;
  partition->sid = table.release();
  return kOk;
}

/// A failure only costs speed.
StatusCode OpenUserTopics(GlobalState* gsv, Partition* partition, std::uint32_t did_stamp) {
  PathBuffer path;
  ZUM_TRY(TopicIndexPath(gsv, partition, TopicSetRole::kUser, &path));
  ScopedQdb table(gsv);
  {
    // The file may simply not exist yet, in which case it is created below, so a failed open is
    // not worth a message.
    const ScopedSilence silence(gsv);
    static_cast<void>(table.open(path.c_str(), QdbOpenFlag::kUpdate));
  }
  // Stricter than for system topics: anything but an exact match discards the rows. An existing
  // table is emptied and stamped afresh, a missing one is created first, and the refresh must
  // succeed before the partition takes the handle.
  if (!table || TopStampCheck(gsv, table.get(), did_stamp, TopicSetRole::kUser) != StampMatch::kSame) {
    if (table && QDB_empty(gsv, table.get()) != kOk) return ReportError(gsv, msg::kUserTopicIndexNotEmptied, path);
    if ((!table && table.create(path.c_str(), kUserIndexDescriptor) != kOk) ||
        PrtTopicIndexStamp(gsv, table.get(), TopicSetRole::kUser, partition->document_count, partition->name,
                           did_stamp) != kOk ||
        QDB_refresh(gsv, table.get()) != kOk) {
      return ReportError(gsv, msg::kUserTopicIndexNotCreated, path);
    }
  }
  partition->uid = table.release();
  return kOk;
}

// The status is that of the system topics alone; trouble with user topics is dropped here. Each
// index is tried only if it is closed, the set's open mode asks for it and a topic set of its kind
// is loaded. Partitions whose name starts with an underscore get no user topic index.
StatusCode OpenTopics(GlobalState* gsv, Partition* partition, std::uint32_t did_stamp) {
  const PrtOpenModes mode = PrtSetOpenMode(gsv);
  StatusCode status = kOk;
  if (partition->sid == nullptr && mode.has(PrtOpenMode::kSystemTopics) &&
      TopSetOfKind(gsv, TopicSetRole::kSystem) != nullptr) {
    status = OpenSystemTopics(gsv, partition, did_stamp);
  }
  if (partition->uid == nullptr && mode.has(PrtOpenMode::kUserTopics) && partition->name[0] != '_' &&
      TopSetOfKind(gsv, TopicSetRole::kUser) != nullptr) {
    static_cast<void>(OpenUserTopics(gsv, partition, did_stamp));
  }
  return status;
}

}  // namespace

// Both copies are made before the old strings go, so a lack of memory leaves the partition as it
// was, and path may even point into its present key. The key must not change while the partition
// is in the path table, which finds it by that key.
StatusCode PrtSetPath(GlobalState* gsv, Partition* partition, std::string_view path) {
  HeapPtr<char> path_copy(gsv, gsv->root_heap, HEAP_strdup(gsv, gsv->root_heap, path));
  HeapPtr<char> name(gsv, gsv->root_heap, HEAP_strdup(gsv, gsv->root_heap, IO_stem(path)));
  if (!path_copy || !name) return ReportError(gsv, msg::kPartitionOutOfMemory);
  PrtForgetPath(gsv, partition);
  partition->key = path_copy.release();
  partition->name = name.release();
  return kOk;
}

void PrtForgetPath(GlobalState* gsv, Partition* partition) {
  HEAP_free(gsv, gsv->root_heap, std::exchange(partition->key, nullptr));
  HEAP_free(gsv, gsv->root_heap, std::exchange(partition->name, nullptr));
}

// The old span is overwritten without being freed, hence the rule that the partition has no runs
// yet. PrtClose frees the copy.
StatusCode PrtSetRuns(GlobalState* gsv, Partition* partition, std::span<const DocIdRun> runs) {
  auto* copy = HeapNewArray<DocIdRun>(gsv, gsv->root_heap, runs.size());
  if (copy == nullptr) return ReportError(gsv, msg::kPartitionOutOfMemory);
  std::copy(runs.begin(), runs.end(), copy);
  partition->runs = {copy, runs.size()};
  return kOk;
}

// Answers kPrtAlreadyOpen without touching a file if the need is met. Only a complete open sets
// the state back to kOpen; a call for the count or the runs can set it to failed but never clears
// it.
StatusCode PrtOpen(GlobalState* gsv, Partition* partition, PrtNeed need) {
  if (IsSatisfied(partition, need)) return kPrtAlreadyOpen;
  // The needs from 2 to 4 stop at the document table. kNothing is 0 and would count as everything
  // here, which is why PrtGet and Enter test for it before they call.
  const bool everything = need < PrtNeed::kDocumentTable || need > PrtNeed::kCountAndRuns;

  std::uint32_t did_stamp = 0;
  StatusCode status = OpenDocuments(gsv, partition, need);
  if (status == kOk && everything) status = OpenWords(gsv, partition, &did_stamp);
  if (status != kOk) partition->open_state = PrtOpenState::kOpenFailed;
  if (status != kOk || !everything) return status;

  // Set before the topics are tried, so that an unusable system topic index still leaves the
  // partition open to searches.
  partition->open_state = PrtOpenState::kOpen;
  return OpenTopics(gsv, partition, did_stamp);
}

StatusCode PrtCheckRows(GlobalState* gsv, Partition* partition, std::span<const std::uint8_t> hits) {
  if (partition->rows_checked) return kOk;
  // Read again from the table, because the runs in memory carry the bits of the collection and the
  // table's rows do not.
  DocIdRuns runs;
  if (DocIdRunsRead(gsv, partition->ddd, kDocIdRunsField, 0, &runs) != kOk) return msg::kPartitionRunsUnread;
  const char* why = nullptr;
  const auto damaged = [&] {
    return ReportError(gsv, msg::kPartitionDddDamaged, partition->path(), why != nullptr ? why : "its columns");
  };
  const std::uint16_t count = partition->document_count;
  // A look-up through the key index reads as many keys as there are halvings of the table; where the hits are that
  // many, one reading of every row costs less.
  const auto hit_count =
      static_cast<std::size_t>(std::count_if(hits.begin(), hits.end(), [](auto hit) { return hit != 0; }));
  // With 1000 documents the bit width is 10, so each hit counts 11: 90 hits make 990 and are
  // looked up singly, while 91 make 1001 and cause one reading of all rows. Only that full reading
  // is remembered in rows_checked.
  if (hits.empty() || hit_count * (std::bit_width(count) + 1U) >= count) {
    if (DddCheckRows(gsv, partition->ddd, count, runs, &why) != kOk) return damaged();
    partition->rows_checked = true;
    return kOk;
  }
  RecNo row = 0;
  for (const DocIdRun& run : runs) {
    // The row number runs on from one run to the next, while i starts again at 0 and gives the
    // offset from the run's first id. Rows beyond the end of hits are not checked.
    for (std::uint32_t i = 0; i < run.count && row < std::ssize(hits); ++i, ++row) {
      if (hits[static_cast<std::size_t>(row)] != 0 &&
          DddCheckRow(gsv, partition->ddd, row, run.first + i, &why) != kOk) {
        return damaged();
      }
    }
  }
  return kOk;
}

StatusCode PrtCheckRow(GlobalState* gsv, Partition* partition, std::uint16_t row) {
  if (partition->rows_checked) return kOk;
  // Fails without a report: damage was reported when it was found, and a closed table or a row out
  // of range is for the caller to avoid.
  if (partition->rows_damaged || partition->ddd == nullptr || row >= partition->document_count) return kFailed;
  std::uint8_t* sound = partition->sound_rows;
  // One bit per row: row 13 is bit 5 of byte 1.
  const auto bit = static_cast<std::uint8_t>(1U << (row % 8));
  if (sound != nullptr && (sound[row / 8] & bit) != 0) return kOk;

  // The id that the table's own runs give the row, without the bits of its collection.
  const auto earlier_collections = static_cast<std::uint32_t>(PrtOwner(gsv, partition->collection).number - 1);
  std::uint32_t rest = row;
  std::uint32_t id = 0;
  // With runs of 3 ids from 100 and 5 ids from 200 in a first collection, row 4 leaves a rest of 1
  // after the first run and gets the id 201.
  for (const DocIdRun& run : partition->runs) {
    if (rest < run.count) {
      id = run.first - (earlier_collections << kCollectionShift) + rest;
      break;
    }
    rest -= run.count;
  }
  // Started before the row is read, so that a read that failed for want of memory is told apart
  // from a damaged row and does not put the partition out of use for good.
  const AllocationWatch memory(gsv);
  const char* why = nullptr;
  if (DddCheckRow(gsv, partition->ddd, row, id, &why) != kOk) {
    if (memory.ran_short()) return memory.fail();
    partition->rows_damaged = true;
    partition->open_state = PrtOpenState::kOpenFailed;
    return ReportError(gsv, msg::kPartitionDddDamaged, partition->path(), why != nullptr ? why : "its columns");
  }
  if (sound == nullptr) {
    sound = HeapNewArray<std::uint8_t>(gsv, gsv->root_heap, partition->document_count / 8U + 1U);
    // Unremembered, the row is read again next time.
    if (sound == nullptr) return kOk;
    partition->sound_rows = sound;
  }
  sound[row / 8] |= bit;
  return kOk;
}

// kPrtAlreadyOpen passes the first test. The one failure let through is that of the system topic
// index, without which words can still be searched.
bool PrtIsUsable(StatusCode opened) { return opened >= kOk || opened == msg::kSystemTopicIndexUnusable; }

// Every field is emptied as it is closed, so a second call finds nothing left and PrtOpen can
// start afresh. One failed close does not stop the others. Tables that the maker handed in are
// closed too. The notes on sound rows go as well, since the file may have changed by the next
// open.
StatusCode PrtClose(GlobalState* gsv, Partition* partition) {
  PrtKeptWordsFree(gsv, partition);
  StatusCode status = kOk;
  for (QdbHandle** table : {&partition->ddd, &partition->did, &partition->sid, &partition->uid}) {
    if (QDB_close(gsv, std::exchange(*table, nullptr)) != kOk) status = kFailed;
  }
  HEAP_free_huge(gsv, gsv->root_heap, std::exchange(partition->runs, {}).data());
  HEAP_free_huge(gsv, gsv->root_heap, std::exchange(partition->sound_rows, nullptr));
  partition->rows_checked = false;
  return status;
}

std::string PrtRelativePath(GlobalState* gsv, std::string_view path, std::string_view base) {
  const std::string_view directory = PathDirectoryPart(base);
  if (IO_is_absolute(path)) return std::string(path);
  if (path.starts_with(directory)) return std::string(path.substr(directory.size()));

  // From such a base, climbing does not lead back to the current directory.
  const std::string canonical = PathCanonical(base);
  PathBuffer current;
  if ((IO_is_absolute(canonical) || canonical.starts_with("../")) && IO_getcwd(gsv, &current) == kOk) {
    return std::string(current.view()).append(PathSeparatorAfter(current)).append(path);
  }
  // One step up for each slash: from a base of lists/sub/set, docs/p1 becomes ../../docs/p1.
  std::string relative;
  for (const char c : canonical)
    relative += c == '/' ? "../" : "";
  return relative.append(path);
}

// A marker path that cannot be built counts as no merge.
bool PrtIsBeingMerged(GlobalState* gsv, const Partition* partition) {
  PathBuffer marker;
  return PathWith(gsv, partition->path(), kMergeMarkerExtension, &marker) == kOk && IO_path_exists(marker.c_str());
}

}  // namespace zum

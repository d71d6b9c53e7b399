/*
 * Keeps the instance's one set of partitions, in gsv->partitions, and finds them by path, number,
 * order key, sequence, document id or primary id. PrtSetLoad builds the set from a list of paths,
 * a file list or a directory table; each source leads to PrtNew, which enters a partition in the
 * maps and makes sure of its count and runs. PrtFree takes the entries out again and copes with a
 * partition that got only part of the way in. One still in use leaves the maps but lives until its
 * last PartitionInUse ends. The set must exist before PrtNew is called.
 */
#include "engine/partition/partition_set.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/base/global_state.h"
#include "core/base/scope_guard.h"
#include "core/containers/object_map.h"
#include "core/ranges/nmap.h"
#include "core/runtime/memory.h"
#include "core/runtime/message.h"
#include "engine/partition/pruning.h"
#include "messages/partitions.h"
#include "storage/database/database.h"
#include "storage/database/fields.h"
#include "storage/paths/path.h"
#include "storage/streams/file_list.h"

namespace zum {

// The set is reached through gsv->partitions and owns its maps. The maps by order, sequence and
// document point to partitions, while primary_ids holds numbers.
struct PartitionSet {
  PrtOpenModes open_mode;
  // Starts at 1 because an order key of 0 in PartitionOpenArgs means that none was given.
  std::uint32_t next_sequence = 1;
  // Starts at 1 because 0 stands for no base in PartitionOpenArgs and for not found in
  // PrtPriLookup.
  DocId next_base = 1;
  HashTable* by_path = nullptr;
  ObjectMap* by_number = nullptr;
  Nmap* by_order = nullptr;
  Nmap* by_sequence = nullptr;
  Nmap* by_document = nullptr;
  Nmap* primary_ids = nullptr;  ///< For each run, the `DocId` of its first document.
  /// What its partitions keep of what searches have read.
  std::size_t kept_word_bytes = 0;
  std::size_t kept_list_bytes = 0;
};

// Null without a set, which can happen while a retired partition outlives it, so callers must test
// the pointer. It is good for as long as the set is.
std::size_t* PrtSetKeptWordBytes(GlobalState* gsv) {
  return gsv->partitions != nullptr ? &gsv->partitions->kept_word_bytes : nullptr;
}

std::size_t* PrtSetKeptListBytes(GlobalState* gsv) {
  return gsv->partitions != nullptr ? &gsv->partitions->kept_list_bytes : nullptr;
}

namespace {

Partition* AsPartition(void* object) { return static_cast<Partition*>(object); }

/// The partition returned may be freed before the next call.
Partition* NextByNumber(const GlobalState* gsv, ObjectId* cursor) {
  return gsv->partitions != nullptr ? AsPartition(OMAP_next(gsv->partitions->by_number, cursor)) : nullptr;
}

/// Ranges that overlap would become one, which could not be taken out again.
StatusCode Register(GlobalState* gsv, Nmap* map, std::uint32_t key, std::uint32_t range, Partition* partition) {
  if (NmapCountMapped(map, key, range) != 0) return ReportError(gsv, msg::kPartitionPlaceTaken, partition->path());
  return NMAP_write(gsv, map, key, range, {.object = partition});
}

/// Leaves a range of another partition alone.
bool Unregister(GlobalState* gsv, Nmap* map, std::uint32_t key, const Partition* partition) {
  // PrtFree also calls this for partitions that never got their place, so the key may be unmapped
  // or belong to another; false then means that nothing was removed.
  NmapHit hit;
  return NMAP_find(map, key, &hit) == kOk && hit.value.object == partition &&
         NMAP_delete(gsv, map, key, hit.range) == kOk;
}

/// Visits the runs with the `DocId` of their first documents, as far as the partition has documents for them.
StatusCode ForEachRun(const Partition* partition, FunctionRef<StatusCode(DocIdRun run, DocId first)> visit) {
  std::uint32_t row = 0;
  for (DocIdRun run : partition->runs) {
    // Cuts the runs to the document count: for 15 documents and two runs of 10, the second is
    // visited with 5, and any later run has 0 left and is skipped. The loop works on a copy, so
    // the partition's own runs stay whole.
    run.count = std::min(run.count, partition->document_count - row);
    if (run.count != 0) ZUM_TRY(visit(run, partition->base + row));
    row += run.count;
  }
  return kOk;
}

/// Ids that another partition has already would make one range of both, which could not be taken out again; they stay
/// that partition's.
StatusCode MapPrimaryIds(GlobalState* gsv, PartitionSet* set, const Partition* partition) {
  // One warning per partition is enough, however many of its runs are taken.
  bool warned = false;
  return ForEachRun(partition, [&](DocIdRun run, DocId first) {
    // A run is mapped whole or not at all: one id already taken leaves out the entire run. The
    // partition stays in the set, and its documents can still be found by DocId.
    if (NmapCountMapped(set->primary_ids, run.first, run.count) == 0) {
      return NMAP_write(gsv, set->primary_ids, run.first, run.count, {.number = first});
    }
    if (!std::exchange(warned, true)) {
      MSG_report(gsv, MessageLevel::kWarning, msg::kPartitionPrimaryIdsTaken, partition->path());
    }
    return kOk;
  });
}

/// Leaves the ids that another partition has alone.
void UnmapPrimaryIds(GlobalState* gsv, PartitionSet* set, const Partition* partition) {
  // Works out the same runs and first ids as MapPrimaryIds did, so the base, the count and the
  // runs must not have changed since, and must not be freed yet.
  ForEachRun(partition, [&](DocIdRun run, DocId first) {
    NmapHit hit;
    // Start, length and DocId must all agree. A run that MapPrimaryIds passed over is still
    // another partition's, and deleting by key alone would take ids away from that one.
    if (NMAP_find(set->primary_ids, run.first, &hit) == kOk && hit.offset == 0 && hit.range == run.count &&
        hit.value.number == first) {
      static_cast<void>(NMAP_delete(gsv, set->primary_ids, run.first, run.count));
    }
    return kOk;
  });
}

// Without an order key the partition goes to the end, with its new sequence number as its key: if
// next_sequence is 7, both become 7. A replacement with order key 3 and kNextSequence gets order 3
// and sequence 7. The partition it replaces must have left the set first, or Register refuses the
// place.
StatusCode TakePlace(GlobalState* gsv, PartitionSet* set, Partition* partition, const PartitionOpenArgs& args) {
  const bool replaces = args.order_key != 0;
  partition->sequence = replaces && args.sequence != kNextSequence ? args.sequence : set->next_sequence++;
  partition->order_key = replaces ? args.order_key : partition->sequence;
  ZUM_TRY(Register(gsv, set->by_order, partition->order_key, 1, partition));
  return Register(gsv, set->by_sequence, partition->sequence, 1, partition);
}

/// Everything but the primary ids.
StatusCode Enter(GlobalState* gsv, PartitionSet* set, Partition* partition, const PartitionOpenArgs& args) {
  // The steps are not undone here on failure; PrtNew calls PrtFree, which removes whatever was
  // entered. The path must be set before the insertion because it is the hash key, and given runs
  // must be in place before PrtOpen, which would otherwise load its own.
  partition->number = OMAP_add(gsv, set->by_number, partition);
  if (partition->number == kNoObject) return kFailed;
  ZUM_TRY(PrtSetPath(gsv, partition, args.path));
  HASH_insert(gsv, set->by_path, partition);
  if (!args.runs.empty()) ZUM_TRY(PrtSetRuns(gsv, partition, args.runs));
  ZUM_TRY(TakePlace(gsv, set, partition, args));

  const AllocationWatch memory(gsv);
  // The second call is needed whatever args.need says, since the base and the primary ids depend
  // on the count and the runs. If args gave both, it is met at once and no table is opened.
  const bool opened = (args.need == PrtNeed::kNothing || PrtIsUsable(PrtOpen(gsv, partition, args.need))) &&
                      PrtIsUsable(PrtOpen(gsv, partition, PrtNeed::kCountAndRuns));
  if (!opened) {
    // A collection's list tells the place and the count of each partition: one whose document table cannot be used
    // keeps its place, out of use, so that the others are still found and searches say what they leave out.
    // A want of memory says nothing of the files.
    if (partition->collection == nullptr || args.document_count == 0 || partition->document_count == 0 ||
        memory.ran_short()) {
      return kFailed;
    }
    partition->open_state = PrtOpenState::kOpenFailed;
  }

  // With next_base at 1, a partition of 100 documents gets the ids 1 to 100 and the next one
  // starts at 101. A given base leaves next_base alone. The count must be final by now, as it is
  // the length of the range.
  partition->base = args.base != 0 ? args.base : set->next_base;
  if (args.base == 0) set->next_base += partition->document_count;
  return Register(gsv, set->by_document, partition->base, partition->document_count, partition);
}

// Gathers the handed-in tables before anything is allocated, so that PrtNew can close them through
// PrtClose even if there is no memory for the partition.
Partition Described(const PartitionOpenArgs& args) {
  Partition partition;
  partition.collection = args.collection;
  partition.options = args.options;
  partition.document_count = args.document_count;
  partition.ddd = args.ddd;
  partition.did = args.did;
  partition.sid = args.sid;
  partition.uid = args.uid;
  partition.given_tables.set(PrtTable::kDdd, args.ddd != nullptr);
  partition.given_tables.set(PrtTable::kDid, args.did != nullptr);
  partition.given_tables.set(PrtTable::kSid, args.sid != nullptr);
  partition.given_tables.set(PrtTable::kUid, args.uid != nullptr);
  return partition;
}

StatusCode NewSet(GlobalState* gsv, PrtOpenModes open_mode) {
  // Stored in gsv before the maps are made, so that PrtSetFree can clear away a set that was only
  // partly built.
  PartitionSet* set = gsv->partitions = HeapNew<PartitionSet>(gsv, gsv->root_heap);
  if (set == nullptr) return ReportError(gsv, msg::kPartitionOutOfMemory);
  set->open_mode = open_mode;
  ZUM_TRY(OMAP_new(gsv, &set->by_number));
  ZUM_TRY(HASH_new(gsv, "Partition", &set->by_path));
  // Neighbouring partitions have adjoining ranges, such as 1 to 100 and 101 to 150. They must stay
  // separate entries, because Unregister deletes the whole range that it hits.
  for (Nmap** map : {&set->by_order, &set->by_sequence, &set->by_document, &set->primary_ids}) {
    ZUM_TRY(NMAP_new(gsv, NmapMerge::kKeepApart, NmapWidth::kWord, map));
  }
  return kOk;
}

StatusCode LoadPaths(GlobalState* gsv, const char* paths) {
  // The paths stand one after another, each with its own terminator, and an empty string ends the
  // list: a, 0, b, 0, 0 gives two partitions.
  for (const char* path = paths; *path != '\0'; path += std::strlen(path) + 1) {
    ZUM_TRY(PrtNew(gsv, nullptr, {.path = path}));
  }
  return kOk;
}

StatusCode LoadFileList(GlobalState* gsv, const char* argument) {
  FileList list;
  IO_flist_init(&list, {&argument, 1}, nullptr);
  // Closes the list on every way out, including a partition that fails in the middle.
  const ScopeGuard close([&] { IO_flist_close(gsv, &list); });
  PathBuffer path;
  for (;;) {
    const StatusCode status = IO_flist_next(gsv, &list, &path);
    // The end of the list is the one status that counts as success; any other stops the load.
    if (status != kOk) return status == kFileListEnd ? kOk : kFailed;
    ZUM_TRY(PrtNew(gsv, nullptr, {.path = path.c_str()}));
  }
}

StatusCode LoadRow(GlobalState* gsv, QdbHandle* directory, RecNo row) {
  std::array<char, kMaxPath + 1> stored{};
  ZUM_TRY(QDBN_get_text(gsv, directory, kPddPathField, row, stored.data(), stored.size()));
  if (stored[0] == '\0') return kOk;  // The row of a partition that was removed.

  PathBuffer path;
  std::int32_t count = 0;
  DocIdRuns runs;
  // The stored path is resolved against the place of the directory file, not the current
  // directory.
  ZUM_TRY(PathBeside(gsv, QDB_path(gsv, directory), stored.data(), &path));
  ZUM_TRY(QDBN_get_int(gsv, directory, kPddCountField, row, &count));
  ZUM_TRY(DocIdRunsRead(gsv, directory, kPddRunsField, row, &runs));
  // With the count and the runs from the row, Enter can give the partition its document ids
  // without opening the document table for them.
  return PrtNew(gsv, nullptr,
                {.path = path.c_str(), .runs = runs, .document_count = static_cast<std::uint16_t>(count)});
}

StatusCode LoadDirectory(GlobalState* gsv, std::string_view name) {
  PathBuffer path;
  ZUM_TRY(PathAssign(gsv, name, &path));
  ZUM_TRY(IO_set_extension(gsv, &path, kPddExtension, OldExtension::kKeep));
  ScopedQdb directory(gsv);
  ZUM_TRY(directory.open(path.c_str(), QdbOpenFlag::kFindData));
  // All three columns are looked for before the first row is read, so an unfit table is refused
  // before any partition is made from it.
  for (const char* field : {kPddPathField, kPddCountField, kPddRunsField}) {
    if (QDBN_field_id(gsv, directory.get(), field) < 0) return kFailed;
  }
  const std::int32_t rows = QDBN_count(gsv, directory.get(), kPddPathField);
  for (RecNo row = 0; row < rows; ++row)
    ZUM_TRY(LoadRow(gsv, directory.get(), row));
  return kOk;
}

// If the request names several sources, paths win over the file list, and that over the directory.
// If it names none, the set is empty and the load succeeds.
StatusCode Load(GlobalState* gsv, const PrtSetLoadRequest& request) {
  ZUM_TRY(NewSet(gsv, request.open_mode));
  if (request.paths != nullptr) return LoadPaths(gsv, request.paths);
  if (request.file_list != nullptr) return LoadFileList(gsv, request.file_list);
  return PrtNamesDirectory(request.directory) ? LoadDirectory(gsv, request.directory) : kOk;
}

// The partition is gone whatever the status says; a failure only tells that a table did not close
// properly.
StatusCode Destroy(GlobalState* gsv, Partition* partition) {
  const StatusCode status = PrtClose(gsv, partition);
  PrtForgetPath(gsv, partition);
  HeapDelete(gsv, gsv->root_heap, partition);
  return status;
}

}  // namespace

// The earlier set is freed first and does not come back if the load fails. One bad partition
// discards all those loaded before it, so a set is never left half filled.
StatusCode PrtSetLoad(GlobalState* gsv, const PrtSetLoadRequest& request) {
  PrtSetFree(gsv);
  if (Load(gsv, request) == kOk) return kOk;
  PrtSetFree(gsv);
  return kFailed;
}

StatusCode PrtSetFree(GlobalState* gsv) {
  PartitionSet* set = gsv->partitions;
  if (set == nullptr) return kOk;
  // The map by number is null if NewSet failed at its first step; no partition can exist then. The
  // range covers every possible base.
  const StatusCode status = set->by_number != nullptr ? PrtCloseRange(gsv, 0, UINT32_MAX) : kOk;
  OMAP_free(gsv, set->by_number);
  HASH_free(gsv, set->by_path);
  for (Nmap* map : {set->by_order, set->by_sequence, set->by_document, set->primary_ids})
    NMAP_free(gsv, map);
  // Comes last because PrtFree reaches the maps through gsv->partitions.
  HeapDelete(gsv, gsv->root_heap, std::exchange(gsv->partitions, nullptr));
  return status;
}

PrtOpenModes PrtSetOpenMode(const GlobalState* gsv) {
  return gsv->partitions != nullptr ? gsv->partitions->open_mode : PrtOpenModes();
}

// Takes over the tables in args: they are closed on failure too, so the caller must not close them
// again. On failure *out stays null.
StatusCode PrtNew(GlobalState* gsv, Partition** out, const PartitionOpenArgs& args) {
  if (out != nullptr) *out = nullptr;
  PartitionSet* set = gsv->partitions;
  Partition described = Described(args);
  Partition* partition = set != nullptr ? HeapNew<Partition>(gsv, gsv->root_heap) : nullptr;
  if (partition == nullptr) {
    PrtClose(gsv, &described);
    return set != nullptr ? ReportFailure(gsv, msg::kPartitionOutOfMemory)
                          : MSG_internal(gsv, kInternalError, "No partition set for %s", args.path);
  }
  *partition = described;

  if (Enter(gsv, set, partition, args) != kOk) {
    // The primary ids are not mapped yet at this point, so there are none to take out, and missing
    // places are expected and not worth a report.
    PrtFree(gsv, partition, PrtFreeFlag::kQuiet | PrtFreeFlag::kKeepPrimaryRanges);
    return kFailed;
  }
  if (!args.no_primary_ranges && MapPrimaryIds(gsv, set, partition) != kOk) {
    // Some runs may have been mapped before the failure, so here the primary ids are taken out as
    // well.
    PrtFree(gsv, partition, PrtFreeFlag::kQuiet);
    return kFailed;
  }
  if (out != nullptr) *out = partition;
  return kOk;
}

// A partition that is not null needs a set to leave. All entries are removed before anything is
// freed, since the maps hold bare pointers and their keys come from the partition's own fields.
StatusCode PrtFree(GlobalState* gsv, Partition* partition, PrtFreeFlags flags) {
  if (partition == nullptr) return kOk;
  PartitionSet* set = gsv->partitions;
  if (!flags.has(PrtFreeFlag::kKeepPrimaryRanges)) UnmapPrimaryIds(gsv, set, partition);
  Unregister(gsv, set->by_document, partition->base, partition);
  const bool was_ordered = Unregister(gsv, set->by_order, partition->order_key, partition);
  const bool was_listed = Unregister(gsv, set->by_sequence, partition->sequence, partition);
  if (!(was_ordered && was_listed) && !flags.has(PrtFreeFlag::kQuiet)) {
    ReportError(gsv, msg::kPartitionNotRegistered, partition->path(), partition->order_key, partition->sequence);
  }
  // The key is null if Enter failed before it could set the path; such a partition never reached
  // the path table.
  if (partition->key != nullptr) HASH_delete(gsv, set->by_path, partition, HashMiss::kQuiet);
  OMAP_remove(set->by_number, partition->number);
  // With users left, the partition is only cut off from the set and its collection, and the last
  // PartitionInUse destroys it. The answer is then kOk, as its tables have not been closed yet.
  if (partition->users == 0) return Destroy(gsv, partition);
  partition->retired = true;
  partition->collection = nullptr;
  return kOk;
}

PartitionInUse::~PartitionInUse() {
  // A partition that is still in the set stays there when its last user goes. The status of the
  // close has nowhere to go and is dropped.
  if (--partition_->users == 0 && partition_->retired) Destroy(gsv_, partition_);
}

StatusCode PrtCloseRange(GlobalState* gsv, DocId first, std::uint32_t length) {
  StatusCode status = kOk;
  ObjectId cursor = 0;
  while (Partition* partition = NextByNumber(gsv, &cursor)) {
    // Looks at the first document alone: a partition that begins before the range stays, even if
    // it reaches into it. Subtracting avoids the overflow that first + length could cause, and the
    // test before it keeps the difference from wrapping.
    const bool inside = partition->base >= first && partition->base - first <= length;
    if (inside && PrtFree(gsv, partition) != kOk) status = kFailed;
  }
  return status;
}

Partition* PrtFindByPath(GlobalState* gsv, const char* path) {
  if (gsv->partitions == nullptr) return nullptr;
  // The table ignores case, and the file system does not.
  HashEntry* entry = HASH_find(gsv, gsv->partitions->by_path, path, HashMiss::kQuiet);
  // Follows the chain from the first match, so that of two paths that differ only in case, the one
  // with the exact spelling is returned.
  while (entry != nullptr && std::strcmp(entry->key, path) != 0)
    entry = entry->link;
  return static_cast<Partition*>(entry);
}

Partition* PrtSeek(GlobalState* gsv, std::uint32_t order_key, std::uint32_t sequence) {
  const PartitionSet* set = gsv->partitions;
  NmapValue value;
  if (set == nullptr || NMAP_adjacent_value(set->by_order, set->by_sequence, order_key, sequence, &value) != kOk) {
    return nullptr;
  }
  return AsPartition(value.object);
}

Partition* PrtGet(GlobalState* gsv, PartitionNumber number, PrtNeed need) {
  if (gsv->partitions == nullptr) return nullptr;
  Partition* partition = AsPartition(OMAP_get(gsv->partitions->by_number, number));
  // The outcome is dropped and the partition returned even if it did not open, so callers must
  // look at its state or at the fields they need. Null means that there is no such number.
  if (partition != nullptr && need != PrtNeed::kNothing) static_cast<void>(PrtOpen(gsv, partition, need));
  return partition;
}

// The offset within the range is the row: with a base of 101, document 105 is row 4. The outputs
// are left untouched on failure.
StatusCode PrtFindDoc(GlobalState* gsv, DocId document, Partition** out, std::uint16_t* row) {
  NmapHit hit;
  if (gsv->partitions == nullptr || NMAP_find(gsv->partitions->by_document, document, &hit) != kOk) return kFailed;
  *out = AsPartition(hit.value.object);
  *row = static_cast<std::uint16_t>(hit.offset);
  return kOk;
}

DocId PrtPriLookup(GlobalState* gsv, std::uint32_t primary_id) {
  NmapHit hit;
  if (gsv->partitions == nullptr || NMAP_find(gsv->partitions->primary_ids, primary_id, &hit) != kOk) return 0;
  // If the ids from 5000 on are mapped to DocId 101, primary id 5007 gives 108.
  return hit.value.number + hit.offset;
}

// The cursor is a sequence number and no pointer, so the partition last returned may be freed
// between calls. At the end it keeps its value.
Partition* PrtListNext(GlobalState* gsv, std::uint32_t* cursor) {
  Partition* partition = PrtSeek(gsv, 0, *cursor);
  if (partition != nullptr) *cursor = partition->sequence;
  return partition;
}

// Without a set the sequences are 1 and 0 and the counts 0. The last sequence tells what was
// handed out, not what is left: after removals it can exceed the number of partitions. Partitions
// that failed to open are counted with their documents.
PartitionTotals PrtSetTotals(GlobalState* gsv) {
  const std::uint32_t next = gsv->partitions != nullptr ? gsv->partitions->next_sequence : 1;
  PartitionTotals totals = {.next_sequence = next, .last_sequence = next - 1};
  ObjectId cursor = 0;
  while (const Partition* partition = NextByNumber(gsv, &cursor)) {
    totals.documents += partition->document_count;
    ++totals.partitions;
  }
  return totals;
}

}  // namespace zum

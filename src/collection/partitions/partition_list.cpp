/*
 * Keeps the open partitions of a collection in step with a wanted list, and numbers and names
 * their files. `PddReconcile` is the centre: it moves the old list out of the collection, walks
 * old and wanted side by side by first document id, carries over the partitions that stay, opens
 * the new ones and closes the rest. `PddReplace` builds such a list when one partition takes the
 * place of several, while `PddAppend` only adds unopened nodes, which `PddOpenPartitions` can open
 * later. A reconcile that fails leaves the collection without partitions.
 */
#include "collection/partitions/partition_list.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

#include "collection/handles/root.h"
#include "collection/handles/session.h"
#include "collection/partitions/release.h"
#include "core/base/scope_guard.h"
#include "core/runtime/message.h"
#include "core/strings/strings.h"
#include "engine/doclist/security.h"
#include "engine/doclist/tfields.h"
#include "engine/partition/partition_set.h"
#include "messages/collection_files.h"
#include "messages/collections.h"
#include "storage/database/maintenance.h"
#include "storage/files/finder.h"
#include "storage/paths/path.h"

namespace zum {
namespace {

FileStamp StampOfTable(const Partition* partition, const char* extension) {
  return StampOfFile((std::string(partition->path()) + "." + extension).c_str());
}

// An explicit path is looked for by its document table, with the current descriptor and the data
// path as starting points. When nothing is found the path stands as given, without its extension.
std::string PathOfNode(GlobalState* gsv, const CollectionHandle* collection, const PartitionNode& node) {
  if (node.explicit_path == nullptr) return PddPartitionPath(gsv, collection, node.number);
  const std::string table = std::string(PathWithoutExtension(node.explicit_path)) + "." + kDddExtension;
  PathBuffer found;
  const StatusCode status = IO_findfile_in(gsv, collection->paths.current_descriptor.c_str(), table.c_str(),
                                           collection->data_path, IO_FIND_NEAR, &found);
  return std::string(PathWithoutExtension(status == kOk ? found.c_str() : table.c_str()));
}

/// `args` says where the partition goes among the others.
StatusCode OpenAt(GlobalState* gsv, CollectionHandle* collection, PartitionNode* node, PartitionOpenArgs args) {
  const std::string path = PathOfNode(gsv, collection, *node);
  // No two nodes may share a path, so a partition has to be closed before its files can be opened
  // again.
  if (PrtFindByPath(gsv, path.c_str()) != nullptr) return ReportFailure(gsv, msg::kPartitionOpenElsewhere, path);
  args.path = path.c_str();
  args.need = PrtNeed::kDocumentTable;
  args.options.set(PrtOption::kStyleDescriptors, collection->is_tree());
  args.collection = collection;

  // Taken first, so that a change during the open is seen by the next check.
  node->ddd_stamp = StampOfFile((path + "." + kDddExtension).c_str());
  ZUM_TRY(PrtNew(gsv, &node->partition, args));
  const Partition* partition = node->partition;
  node->did_stamp = StampOfTable(partition, kDidExtension);
  // From here on the node goes by what the opened partition holds, not by what the list said.
  if (!partition->runs.empty()) node->base = partition->runs.front().first;
  node->document_count = partition->document_count;
  // Raised but never lowered here, so that a partition opened at the front does not pull the end
  // back: 50 documents at base 200 leave a value of 1000 as it is.
  collection->next_document_base =
      std::max(collection->next_document_base, partition->base + partition->document_count);
  return kOk;
}

// For a partition that goes behind all others: its ids start at `next_document_base`, so those of
// the open partitions do not move.
StatusCode PddOpenPartition(GlobalState* gsv, CollectionHandle* collection, PartitionNode* node) {
  ZUM_TRY(
      OpenAt(gsv, collection, node, {.document_count = node->document_count, .base = collection->next_document_base}));
  PddRestartSearches(gsv, collection);
  return kOk;
}

/// Closes the partitions at the front of `old` that `node` stands for, and opens its own in their place, so that
/// documents keep their ids and running searches their position.
StatusCode OpenInPlaceOf(GlobalState* gsv, CollectionHandle* collection, PartitionNode* node,
                         std::span<PartitionNode>* old) {
  const Partition& first = *old->front().partition;
  // Copied now, because the first round of the loop closes `first`.
  PartitionOpenArgs args = {.order_key = first.order_key, .base = first.base};
  std::uint32_t replaced = 0;
  do {
    PartitionNode& taken = old->front();
    replaced += taken.document_count;
    // For a node of 300 documents and old partitions of 100, 120 and 80, the sum meets 300 at the
    // third, whose sequence is taken over. With 100 and 250 it jumps from 100 to 350, no sequence
    // is taken, and the searches are restarted below.
    if (replaced == node->document_count && taken.partition != nullptr) args.sequence = taken.partition->sequence;
    PddFreeNode(gsv, &taken);
    *old = old->subspan(1);
  } while (!old->empty() && replaced < node->document_count);

  ZUM_TRY(OpenAt(gsv, collection, node, args));
  if (args.sequence == kNextSequence) PddRestartSearches(gsv, collection);
  return kOk;
}

/// With `kCheck`, a partition whose document table keeps its stamp is left as it is; with `kReread` it is read again
/// all the same.
void CheckPartition(GlobalState* gsv, PartitionNode* node, PartitionCheck check) {
  const Partition* partition = node->partition;
  if (partition == nullptr) return;
  const FileStamp stamp = StampOfTable(partition, kDddExtension);
  // A file without a stamp and a table that is not open both count as changed, even if the two
  // stamps agree.
  const bool unchanged = partition->ddd != nullptr && stamp != kNoFileStamp && stamp == node->ddd_stamp;
  if (unchanged && check == PartitionCheck::kCheck) return;
  node->ddd_stamp = stamp;
  PddForgetSecurity(gsv, partition);
  if (partition->ddd == nullptr) return;
  // What this process changed and has not written yet would be dropped with the rest.
  static_cast<void>(QDB_flush(gsv, partition->ddd));
  QDB_release_os_handles(gsv, partition->ddd);
}

// Both lists must ascend by base. Take old partitions 1, 2 and 3 at bases 0, 100 and 150, and
// wanted 1 at 0 and 7 at 100: 1 is carried over, and 7 opens in place of 2, and of 3 too if its
// document count reaches that far. A new partition wanted at 120 would begin inside 2, matches no
// old base, and fails the whole reconcile.
StatusCode Reconcile(GlobalState* gsv, CollectionHandle* collection, std::span<PartitionNode> old,
                     std::span<PartitionNode> wanted, PartitionCheck check) {
  for (PartitionNode& node : wanted) {
    for (; !old.empty() && (old.front().base < node.base || old.front().partition == nullptr); old = old.subspan(1))
      PddFreeNode(gsv, &old.front());

    if (old.empty()) {
      ZUM_TRY(PddOpenPartition(gsv, collection, &node));
    } else if (old.front().number == node.number) {
      // Moved, not copied, so that one node alone closes the partition. The null left behind makes
      // the next round drop the old node.
      node.partition = std::exchange(old.front().partition, nullptr);
      node.ddd_stamp = old.front().ddd_stamp;
      node.did_stamp = old.front().did_stamp;
      if (check != PartitionCheck::kSkip) CheckPartition(gsv, &node, check);
    } else if (old.front().base == node.base) {
      ZUM_TRY(OpenInPlaceOf(gsv, collection, &node, &old));
    } else {
      return ReportFailure(gsv, msg::kPartitionListMisfit, collection->paths.current_descriptor);
    }
  }
  return kOk;
}

// Numbers met in paths raise the highest one, so that a newly drawn number starts behind them.
void NoteNumber(CollectionHandle* collection, std::uint32_t number) {
  collection->descriptor.highest_partition = std::max(collection->descriptor.highest_partition, number);
}

StatusCode OutOfMemory(GlobalState* gsv) { return ReportFailure(gsv, msg::kCollectionOutOfMemory); }

}  // namespace

// Reads the number back from a name such as 00000042.ddd, which gives 42.
std::uint32_t PddNumberOfPath(std::string_view path) { return static_cast<std::uint32_t>(STR_atoi(IO_stem(path))); }

// Number 42 becomes /00000042 below the parts directory, without an extension, which the users of
// the path add.
std::string PddPartitionPath(GlobalState* gsv, const CollectionHandle* collection, std::uint32_t number) {
  std::array<char, 16> name{};
  STR_snprintf(gsv, name.data(), name.size(), "/%8.8ld", number);
  return std::string(collection->paths.parts_directory.view()) + name.data();
}

std::vector<std::string> IdxPartitionPaths(GlobalState* gsv, const CollectionHandle* collection) {
  std::vector<std::string> paths;
  for (const PartitionNode& node : collection->partitions)
    paths.push_back(PddPartitionPath(gsv, collection, node.number));
  return paths;
}

bool PddNumberHasFiles(const CollectionHandle* collection, std::uint32_t number) {
  std::array<char, 16> name{};
  std::snprintf(name.data(), name.size(), "/%8.8lu.", static_cast<unsigned long>(number));
  // The name starts with a slash, so with an empty directory the file would be looked for in the
  // root of the file system.
  const auto has = [&](const PathBuffer& directory, std::string_view extension) {
    return !directory.empty() &&
           IO_path_exists((std::string(directory.view()) + name.data()).append(extension).c_str());
  };
  const CollectionPaths& paths = collection->paths;
  for (const char* extension : {kDddExtension, kDidExtension, kMergeMarkerExtension, kPartitionArchiveExtension}) {
    if (has(paths.parts_directory, extension)) return true;
  }
  return has(paths.morgue_directory, kDddExtension) || has(paths.morgue_directory, kDidExtension);
}

// After `kLastFileNumber` the numbers go on at 0, and the bound lets each be tried once. The
// result is stored as the highest at once, so that the next call moves on even before a file
// exists.
std::uint32_t PddNewPartNumber(CollectionHandle* collection) {
  std::uint32_t& highest = collection->descriptor.highest_partition;
  // The files of a partition that no list names may still be all that is left of its documents.
  for (std::uint32_t tried = 0; tried <= kLastFileNumber; ++tried) {
    highest = highest < kLastFileNumber ? highest + 1 : 0;
    if (!PddNumberHasFiles(collection, highest)) break;
  }
  return highest;
}

// Draws `count` numbers in a row and returns the last. With 3 wanted, 7 as the highest and files
// for 9, the attempt at 8 is given up and 10, 11 and 12 are drawn, so that 12 is returned.
std::uint32_t PddNewPartNumbers(CollectionHandle* collection, std::size_t count) {
  std::uint32_t& highest = collection->descriptor.highest_partition;
  for (std::size_t tried = 0; tried <= kLastFileNumber; ++tried) {
    PddNewPartNumber(collection);
    std::size_t drawn = 1;
    for (; drawn < count; ++drawn) {
      const std::uint32_t next = highest < kLastFileNumber ? highest + 1 : 0;
      // Stored before the test, so that the next attempt starts behind a number that is taken.
      highest = next;
      if (PddNumberHasFiles(collection, next)) break;
    }
    if (drawn >= count) break;
  }
  return highest;
}

std::uint32_t PddDocumentTotal(const CollectionHandle* collection) {
  std::uint32_t total = 0;
  for (const PartitionNode& node : collection->partitions)
    total += node.document_count;
  return total;
}

// Only the number is taken from each path; the directory is dropped, and the partition stays
// unopened. Nodes added before a failure remain in the list.
StatusCode PddAppend(GlobalState* gsv, CollectionHandle* collection, std::span<const std::string> paths) {
  for (const std::string& path : paths) {
    if (collection->partitions.push_back({.number = PddNumberOfPath(path)}) != kOk) return OutOfMemory(gsv);
    NoteNumber(collection, collection->partitions.back().number);
  }
  return kOk;
}

// With partitions 1, 2 and 3 of 100, 50 and 30 documents at bases 0, 100 and 150, replacing 2 and
// 3 by 7 gives the list 1 and 7, where 7 has base 100 and 80 documents. The reconcile then finds
// 50 + 30 = 80, so 7 keeps the ids and the sequence.
StatusCode PddReplace(GlobalState* gsv, CollectionHandle* collection, std::string_view new_path,
                      std::span<const std::string> old_paths) {
  const std::uint32_t number = PddNumberOfPath(new_path);
  NoteNumber(collection, number);
  PartitionList wanted(gsv, gsv->root_heap);
  std::size_t replaced = 0;
  for (const PartitionNode& node : collection->partitions) {
    // The old partitions must be neighbours, in the order of `old_paths`. Once another node stands
    // behind the new one nothing more is replaced, and a path left over fails the call before any
    // partition is touched.
    const bool follows = replaced == 0 || wanted.back().number == number;
    const bool goes = follows && replaced < old_paths.size() && node.number == PddNumberOfPath(old_paths[replaced]);
    if (goes && replaced++ > 0) {
      wanted.back().document_count += node.document_count;
    } else if (wanted.push_back(
                   {.number = goes ? number : node.number, .base = node.base, .document_count = node.document_count}) !=
               kOk) {
      return OutOfMemory(gsv);
    }
  }
  // The new partition has the documents of all the old ones, which would be there twice.
  if (replaced != old_paths.size()) return ReportFailure(gsv, msg::kPartitionsToReplaceGone, new_path);
  return PddReconcile(gsv, collection, &wanted, PartitionCheck::kSkip);
}

StatusCode PddReconcile(GlobalState* gsv, CollectionHandle* collection, PartitionList* wanted, PartitionCheck check) {
  PartitionList old(gsv, gsv->root_heap);
  old.swap(collection->partitions);
  // The former value is put back at the end, so that a call within a larger change does not end
  // that change.
  const bool was_changing = std::exchange(collection->descriptor.changing, true);
  // Runs before `old` itself is destroyed. After a success it closes what the new list did not
  // take over, and after a failure also what had already been opened for `wanted`.
  const ScopeGuard free_the_rest([&] {
    PddFreeList(gsv, &old);
    PddFreeList(gsv, wanted);
    collection->descriptor.changing = was_changing;
  });
  if (Reconcile(gsv, collection, old.span(), wanted->span(), check) != kOk) {
    PddClose(gsv, collection);
    return kFailed;
  }
  collection->partitions.swap(*wanted);
  return kOk;
}

StatusCode PddOpenPartitions(GlobalState* gsv, CollectionHandle* collection) {
  // Works by index and on a copy, since a callback during the open may empty the list and leave a
  // reference dangling.
  for (std::size_t i = 0; i < collection->partitions.size(); ++i) {
    PartitionNode node = collection->partitions[i];
    if (node.partition != nullptr) continue;
    ZUM_TRY(PddOpenPartition(gsv, collection, &node));
    if (i >= collection->partitions.size()) return kFailed;  // A callback has reset the collection.
    collection->partitions[i] = node;
  }
  return kOk;
}

// Looks for an open partition whose number is still wanted, but whose `kDidExtension` file no
// longer has the stamp taken at the open. One whose number is not wanted does not count, as a
// reconcile closes it anyway.
bool PddHasSupersededPartition(const CollectionHandle* collection, const PartitionList& wanted) {
  return std::any_of(collection->partitions.begin(), collection->partitions.end(), [&](const PartitionNode& node) {
    const auto same_number = [&](const PartitionNode& other) { return other.number == node.number; };
    return node.partition != nullptr && std::any_of(wanted.begin(), wanted.end(), same_number) &&
           StampOfTable(node.partition, kDidExtension) != node.did_stamp;
  });
}

// Clears the ids from `base` on, as many as the partition has documents, in the instance's field
// and in that of every session. A field that does not exist is passed over.
void PddForgetSecurity(GlobalState* gsv, const Partition* partition) {
  const auto forget = [&](TField* field) {
    if (field != nullptr) static_cast<void>(DlfdDeleteRange(gsv, field, partition->base, partition->document_count));
  };
  // The first session's field is the instance's.
  forget(DlfdFind(gsv, kInstanceSecurityField, HashMiss::kQuiet));
  for (const SessionHandle* session : gsv->root->sessions)
    forget(session->security_field);
}

void PddCheckPartitions(GlobalState* gsv, CollectionHandle* collection) {
  for (PartitionNode& node : collection->partitions)
    CheckPartition(gsv, &node, PartitionCheck::kCheck);
}

// The pointers are nulled because a node may be freed twice: `Reconcile` frees nodes that stay in
// `old`, and `PddFreeList` goes over them again.
void PddFreeNode(GlobalState* gsv, PartitionNode* node) {
  PrtFree(gsv, std::exchange(node->partition, nullptr));
  HEAP_free(gsv, gsv->root_heap, std::exchange(node->explicit_path, nullptr));
}

// The list is emptied before the first partition is closed, so that whatever runs meanwhile finds
// no half-freed nodes in it.
void PddFreeList(GlobalState* gsv, PartitionList* list) {
  PartitionList taken(gsv, gsv->root_heap);
  taken.swap(*list);
  for (PartitionNode& node : taken)
    PddFreeNode(gsv, &node);
}

void PddClose(GlobalState* gsv, CollectionHandle* collection) {
  collection->descriptor.loaded.clear();
  PddFreeList(gsv, &collection->partitions);
}

}  // namespace zum

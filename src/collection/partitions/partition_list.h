// A collection's list of open partitions, and its edits. Any of these may move the nodes.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "collection/record/collection.h"

namespace zum {

using PartitionList = HeapVector<PartitionNode>;

/// Partitions, like generations, are named by eight digits.
inline constexpr std::uint32_t kLastFileNumber = 99999999;

/// The number that a partition's or a generation's path names.
std::uint32_t PddNumberOfPath(std::string_view path);

/// The path of a partition, without an extension.
std::string PddPartitionPath(GlobalState* gsv, const CollectionHandle* collection, std::uint32_t number);

/// Those of all partitions of the list.
std::vector<std::string> IdxPartitionPaths(GlobalState* gsv, const CollectionHandle* collection);

/// Whether a file of the partition of that number stands in the parts directory or in the morgue.
bool PddNumberHasFiles(const CollectionHandle* collection, std::uint32_t number);

/// Draws the number after the highest in use, passing over those that `PddNumberHasFiles`.
std::uint32_t PddNewPartNumber(CollectionHandle* collection);
/// Draws `count` consecutive numbers of which none `PddNumberHasFiles`, and gives the last.
std::uint32_t PddNewPartNumbers(CollectionHandle* collection, std::size_t count);

/// The documents of all partitions, with those that are marked as deleted.
std::uint32_t PddDocumentTotal(const CollectionHandle* collection);

/// Adds nodes at the end. `PddWrite` opens their partitions.
[[nodiscard]] StatusCode PddAppend(GlobalState* gsv, CollectionHandle* collection, std::span<const std::string> paths);

/// Puts one partition in the place of consecutive ones, and opens it. A failure may leave the list empty.
[[nodiscard]] StatusCode PddReplace(GlobalState* gsv, CollectionHandle* collection, std::string_view new_path,
                                    std::span<const std::string> old_paths);

/// What a reconcile does with the partitions that it keeps: nothing; read their document tables again when their
/// stamps have changed; or read them again in any case. A stamp may stay as it was through a change that comes soon
/// after another, so the deletions that a generation was committed with are known to be seen only by `kReread`.
enum class PartitionCheck : std::uint8_t { kSkip, kCheck, kReread };

/// Makes `wanted` the collection's list: keeps the partitions that it has too, closes the others and opens the new
/// ones. After a failure the collection's list is empty. `wanted` is left empty either way.
[[nodiscard]] StatusCode PddReconcile(GlobalState* gsv, CollectionHandle* collection, PartitionList* wanted,
                                      PartitionCheck check);

/// Opens the partition of every node that has none.
[[nodiscard]] StatusCode PddOpenPartitions(GlobalState* gsv, CollectionHandle* collection);

/// Whether a partition of the list that is still wanted has been replaced by another of its name, as after a purge.
bool PddHasSupersededPartition(const CollectionHandle* collection, const PartitionList& wanted);

/// Drops what sessions remember of who may see the partition's documents, which includes which of them are deleted.
void PddForgetSecurity(GlobalState* gsv, const Partition* partition);
/// Lets the partitions see what other writers have changed in their document tables.
void PddCheckPartitions(GlobalState* gsv, CollectionHandle* collection);

/// Closes the node's partition and frees what the node holds.
void PddFreeNode(GlobalState* gsv, PartitionNode* node);
void PddFreeList(GlobalState* gsv, PartitionList* list);

/// Empties the collection's list, so that the next refresh loads it anew.
void PddClose(GlobalState* gsv, CollectionHandle* collection);

}  // namespace zum

// What the scheduler, `DoWork` and `CommitWork` ask of those who do a collection's work.
//
// A chooser and a commit step run under the collection lock. The work itself runs without it, and builds its results
// beside the files that searches use. A commit step leaves the new descriptor in pdd/temp.pdd.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "collection/queue/batch.h"
#include "core/base/status.h"

namespace zum {

struct CollectionHandle;
struct GlobalState;

// The choosers fill the items of an empty batch, and leave it empty when there is nothing to do.

/// Also fills `deleted`.
[[nodiscard]] StatusCode PddChooseSqueeze(GlobalState* gsv, CollectionHandle* collection, WorkBatch* batch);
[[nodiscard]] StatusCode PddChooseDefrag(GlobalState* gsv, CollectionHandle* collection, WorkBatch* batch);
/// Also sets `extra`.
[[nodiscard]] StatusCode PddChooseMerge(GlobalState* gsv, CollectionHandle* collection, WorkBatch* batch);
[[nodiscard]] StatusCode WordListStale(GlobalState* gsv, CollectionHandle* collection, bool* stale);

[[nodiscard]] StatusCode AddDocuments(GlobalState* gsv, CollectionHandle* collection, std::uint32_t partition,
                                      std::span<const std::string> keys);
/// Leaves in `bulk` what is still to be done, and in `extra` the number of documents added.
[[nodiscard]] StatusCode BulkAdd(GlobalState* gsv, CollectionHandle* collection, WorkBatch* batch);
/// Moves the keys whose documents cannot be deleted yet from `items` to `postponed_keys`.
[[nodiscard]] StatusCode UpdateDocuments(GlobalState* gsv, CollectionHandle* collection, WorkBatch* batch);

enum class DeleteForm : bool {
  kImmediate,  ///< Only open searches lose the documents.
  kBatch,
};
enum class NamedBy : bool { kKey, kNumber };

[[nodiscard]] StatusCode DeleteDocuments(GlobalState* gsv, CollectionHandle* collection,
                                         std::span<const std::string> items, DeleteForm form, NamedBy by);
/// Marks `bulk` as finished, and leaves in `extra` the number of keys read.
[[nodiscard]] StatusCode BulkDelete(GlobalState* gsv, CollectionHandle* collection, WorkBatch* batch);

[[nodiscard]] StatusCode MergePartitions(GlobalState* gsv, CollectionHandle* collection, const WorkBatch& batch);
/// Does what the batch's type says, and fills its `results`.
[[nodiscard]] StatusCode SqueezeDefrag(GlobalState* gsv, CollectionHandle* collection, WorkBatch* batch);
[[nodiscard]] StatusCode WordListBuild(GlobalState* gsv, CollectionHandle* collection);

/// The answer of `Housekeeping` when it has removed the files of replaced partitions.
inline constexpr StatusCode kLeftoversRemoved = 1;
/// As the collection's work time: whatever has been replaced is old enough to be removed.
inline constexpr DATE kEndOfTime = 0xFFFFFFFF;
[[nodiscard]] StatusCode Housekeeping(GlobalState* gsv, CollectionHandle* collection);

[[nodiscard]] StatusCode BkpWork(GlobalState* gsv, CollectionHandle* collection, const char* request_file,
                                 std::uint32_t batch_number);
[[nodiscard]] StatusCode PrgWork(GlobalState* gsv, CollectionHandle* collection, const char* request_file);

// The commit steps.
[[nodiscard]] StatusCode PddAddPartition(GlobalState* gsv, CollectionHandle* collection, std::uint32_t partition);
[[nodiscard]] StatusCode MergeCommit(GlobalState* gsv, CollectionHandle* collection, const WorkBatch& batch);
[[nodiscard]] StatusCode SqueezeDefragCommit(GlobalState* gsv, CollectionHandle* collection, WorkBatch* batch);
/// Removes the partitions that a squeeze or defragmentation has written, and that no descriptor lists, where they are.
void DiscardRewrites(GlobalState* gsv, const CollectionHandle* collection, WorkBatch* batch);

}  // namespace zum

// One unit of background work. The first and the last step hold the collection lock; the batch's own lock is held from
// the one to the other, and is the caller's to release if the work ends in between.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "collection/queue/batch.h"
#include "collection/service/scheduler.h"

namespace zum {

struct CollectionHandle;
struct GlobalState;

enum class WorkResult : std::int16_t {
  kDone = 0,
  kDown = 1,
  kInRepair = 2,
  kNeedsRepair = 3,  ///< The step has failed.
  kNoMemory = 4,
  kStopped = 5,  ///< The task was told to.
  kNoRoom = 6,   ///< The work failed for want of room on the disk, which is no damage.
};

/// Takes the work files into the log, chooses at most one batch and records it there.
WorkResult StartWork(GlobalState* gsv, CollectionHandle* collection, WorkChoice* out);

/// Builds the batch's results beside the files that searches use.
WorkResult DoWork(GlobalState* gsv, CollectionHandle* collection, WorkBatch* batch);

/// The numbers of the running batches that hold any of the items, read under the collection lock.
[[nodiscard]] StatusCode BatchesHolding(GlobalState* gsv, CollectionHandle* collection,
                                        std::span<const std::string> items, std::vector<std::uint32_t>* out);

/// After `kNoRoom`: removes what the batch has written, and turns it back into the requests that it was made of, with
/// the tries of its items as they were, so that the first step that finds room does the work. `asked` is the part of a
/// bulk file that the batch was to read. Releases the batch's lock.
void GiveBack(GlobalState* gsv, CollectionHandle* collection, WorkBatch* batch, const BulkRange& asked);

/// Removes, under the collection lock, what the batches of dead workers have written of new partitions: what a process
/// that died in the middle of its work left may be what fills the disk. Whether anything was removed.
bool ReclaimRoom(GlobalState* gsv, CollectionHandle* collection);

/// Installs the results, and a log without the batch. A batch that has left the log meanwhile is dropped; one for which
/// the collection lock cannot be had stays there, to be done again once its lock is seen free.
WorkResult CommitWork(GlobalState* gsv, CollectionHandle* collection, WorkBatch* batch);

}  // namespace zum

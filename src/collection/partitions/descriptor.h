// The partition descriptor names the partitions that make up a collection at one moment. Each commit adds a generation
// of it. No routine keeps a descriptor open.
#pragma once

#include "collection/partitions/partition_list.h"

namespace zum {

// The answers of `PddRefresh` besides `kOk`. With each, the collection's partitions have been closed.
inline constexpr StatusCode kCollectionDown = 1;
inline constexpr StatusCode kCollectionInRepair = 2;
inline constexpr StatusCode kDescriptorUnreadable = 3;

/// Reads the state file, and brings the list up to the newest generation. That is read only when its name or its time
/// is new.
[[nodiscard]] StatusCode PddRefresh(GlobalState* gsv, CollectionHandle* collection);

/// Reads the current descriptor into a new list of unopened partitions, and its revision into the collection.
[[nodiscard]] StatusCode PddReadList(GlobalState* gsv, CollectionHandle* collection, PartitionList* out);

/// Whether the documents of the partitions have other numbers than before, which raises the revision.
enum class Renumbered : bool { kNo, kYes };

/// Writes the list as pdd/temp.pdd, and opens the partitions that are new.
[[nodiscard]] StatusCode PddWrite(GlobalState* gsv, CollectionHandle* collection,
                                  Renumbered renumbered = Renumbered::kNo);

// Both set `CollectionPaths::current_descriptor`: to the newest generation, if any, or to the one after it.
[[nodiscard]] StatusCode PddCurrentName(GlobalState* gsv, CollectionHandle* collection);
[[nodiscard]] StatusCode PddNextName(GlobalState* gsv, CollectionHandle* collection);

/// Renews the time of the newest generations, so that housekeeping keeps them and readers look again. An older one
/// that cannot be touched is deleted; the newest never is.
StatusCode PddTouchGenerations(GlobalState* gsv, CollectionHandle* collection);

/// Reports the list at the debug level.
void PddDump(GlobalState* gsv, const CollectionHandle* collection);

}  // namespace zum

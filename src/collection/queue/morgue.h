// Telling damaged files, and moving them aside.
#pragma once

#include <cstdint>

#include "core/base/status.h"
#include "engine/partition/document_table.h"

namespace zum {

struct CollectionHandle;
struct GlobalState;

// What `RvyPartitionCheck` can answer besides `kOk` and `kFailed`.
inline constexpr StatusCode kDocumentTableDamaged = -3;
inline constexpr StatusCode kWordIndexDamaged = -4;
inline constexpr StatusCode kTopicIndexDamaged = -5;
/// An allocation was refused on the way, which tells nothing of the files.
inline constexpr StatusCode kShortOfMemory = -6;

/// Opens all of a partition, apart from those that searches use, and closes it again.
[[nodiscard]] StatusCode RvyPartitionCheck(GlobalState* gsv, CollectionHandle* collection, std::uint32_t number);

/// The runs of document numbers that the partition's own document table gives it, without empty ones, and its count of
/// documents. `kFailed` when the table cannot be read. With `live`, the runs leave out the documents that the table
/// marks as deleted.
[[nodiscard]] StatusCode RvyPartitionRuns(GlobalState* gsv, CollectionHandle* collection, std::uint32_t number,
                                          DocIdRuns* runs, std::uint16_t* count, bool live = false);

/// Moves the file, if it exists, into the collection's morgue, where it replaces one of the same name.
[[nodiscard]] StatusCode RvyMoveToMorgue(GlobalState* gsv, const CollectionHandle* collection, const char* file);

/// The number of the newest generation of the partition list in the morgue, `kNoRevision` when it holds none, or
/// `kRevisionScanFailed`.
[[nodiscard]] std::int32_t RvyNewestListAside(GlobalState* gsv, const CollectionHandle* collection);

}  // namespace zum

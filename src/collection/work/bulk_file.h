#pragma once

#include "collection/queue/batch.h"
#include "collection/record/collection.h"
#include "core/streams/stream.h"
#include "text/bulk/bulk_reader.h"

namespace zum {

/// Opens the batch's bulk file where its work is to go on, and readies `reader` for it. When it cannot, that is
/// reported and nothing is left of the batch's work.
[[nodiscard]] bool OpenBulkFile(GlobalState* gsv, const CollectionHandle* collection, WorkBatch* batch,
                                ScopedDstr* stream, MetaReader* reader);

/// Ends the batch's work on a file that had nothing to give.
inline void GiveUpBulkFile(WorkBatch* batch) { batch->bulk.start = batch->bulk.limit = kBulkFinished; }

}  // namespace zum

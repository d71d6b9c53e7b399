#pragma once

#include <span>
#include <string>

#include "collection/queue/request.h"
#include "core/base/status.h"

namespace zum {

struct CollectionHandle;
struct GlobalState;

/// Queues the items and wakes the collection's background work. Open searches lose at once the documents that are to
/// be deleted or replaced.
[[nodiscard]] StatusCode WorkSubmit(GlobalState* gsv, CollectionHandle* collection, SubmitType type,
                                    std::span<const std::string> items, const BulkRange& bulk = {});

/// Makes the collection's background work due now.
void WakeService(GlobalState* gsv, CollectionHandle* collection);

}  // namespace zum

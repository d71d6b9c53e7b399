// Taking documents out of open searches, and out of their partitions.
#pragma once

#include <span>
#include <vector>

#include "core/base/status.h"
#include "core/doclist/doc_id.h"

namespace zum {

struct GlobalState;

/// Takes the documents out of the results of every search of the instance.
void DocInvalidateIds(GlobalState* gsv, std::span<const DocId> documents);

/// The same, and marks them as deleted. `postponed` gets, ascending, those that a merge of their partition may bring
/// back. `kFailed` when a mark could not be stored for another reason.
[[nodiscard]] StatusCode DocDeleteIds(GlobalState* gsv, std::vector<DocId> documents, std::vector<DocId>* postponed);

}  // namespace zum

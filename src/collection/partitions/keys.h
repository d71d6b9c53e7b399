// From the keys by which applications and gateways name documents to `DocId`s.
#pragma once

#include <span>
#include <vector>

#include "collection/record/collection.h"

namespace zum {

struct KeyMatches {
  std::vector<DocId> documents;  ///< In the order in which they were found; twice for a key that was given twice.
  std::vector<DocId> by_key;     ///< For each key its document, or 0. Of equal keys only the first has it.
};

enum class UnknownKeys : bool { kIgnore, kReport };

/// Looks in the open partitions, oldest first, of one collection or with null of all. Documents that are deleted or
/// protected are not found. Unknown keys are no failure.
[[nodiscard]] StatusCode KeyDocsFind(GlobalState* gsv, CollectionHandle* collection, std::span<const char* const> keys,
                                     UnknownKeys unknown, KeyMatches* out);

}  // namespace zum

// All partitions that are open in an instance: numbered, ordered, and found by their documents' ids.
#pragma once

#include <cstdint>

#include "engine/partition/partition.h"

namespace zum {

/// Null for a number that is not in use. A partition that fails to open as far as `need` is returned all the same.
Partition* PrtGet(GlobalState* gsv, PartitionNumber number, PrtNeed need);

/// `kFailed`, without a report, when no partition holds the document.
[[nodiscard]] StatusCode PrtFindDoc(GlobalState* gsv, DocId document, Partition** out, std::uint16_t* row);

/// The document of a primary id, or 0.
DocId PrtPriLookup(GlobalState* gsv, std::uint32_t primary_id);

/// The next partition in the order of their sequence numbers, from a cursor that starts at 0; null at the end.
Partition* PrtListNext(GlobalState* gsv, std::uint32_t* cursor);

struct PartitionTotals {
  std::uint32_t next_sequence = 0;
  std::uint32_t last_sequence = 0;
  std::uint32_t documents = 0;
  std::uint32_t partitions = 0;
};
PartitionTotals PrtSetTotals(GlobalState* gsv);

}  // namespace zum

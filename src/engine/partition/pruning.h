// Deciding a field condition for a whole partition from its row in the partition descriptor.
#pragma once

#include "core/values/comparison.h"
#include "storage/database/field_index.h"

namespace zum {

// The columns of a partition descriptor, which has a row for each partition.
inline constexpr char kPddExtension[] = "pdd";
inline constexpr char kPddNameField[] = "_PDD_PARTNAME";
inline constexpr char kPddPathField[] = "_PDD_PARTPATH";
inline constexpr char kPddCountField[] = "_PDD_NUMDOCS";
inline constexpr char kPddRunsField[] = "_PDD_DOCIDX";
inline constexpr char kPddValidField[] = "_PDD_VALID";  ///< A bit for each field that has a value in the row.
inline constexpr char kPddRevisionField[] = "_PDD_REVISION";

/// With `kOk`, `all` tells whether every document of the partition meets the condition, or none. `kQdbUndecided` when
/// only the documents can tell.
[[nodiscard]] StatusCode PrtIndRange(GlobalState* gsv, const char* partition_name, const char* field, TopicOp op,
                                     const char* value, bool* all);

}  // namespace zum

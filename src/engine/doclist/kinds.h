// The built-in kinds of document list.
#pragma once

#include <cstdint>

#include "engine/doclist/doc_list.h"
#include "engine/partition/partition.h"

namespace zum {

/// Installs the built-in kinds, and lets the lower layers reach them. `result_kind` is the driver of result lists.
[[nodiscard]] StatusCode DlstRegisterKinds(GlobalState* gsv, const DlstDriver& result_kind);

constexpr DlstEntry MakePartitionKey(PartitionNumber partition, std::uint16_t row) {
  return DlstEntry{partition} << 16 | row;
}

/// The `count` of a table list that has an entry for each document of its table.
inline constexpr std::int32_t kAllRows = -1;

/// A list of the rows of `table`, which stays the caller's. The gateway of `collection`, if any, serves the fields
/// that it knows. Null when memory has run out or the table has no column to count its documents by.
Dlst* PtlXgenListNew(GlobalState* gsv, QdbHandle* table, std::int32_t count, CollectionHandle* collection);

extern const DlstDriver kSessionListDriver;
extern const DlstDriver kPrimaryKeyDriver;
extern const DlstDriver kPartitionKeyDriver;
extern const DlstDriver kFlatListDriver;
extern const DlstDriver kTableListDriver;

}  // namespace zum

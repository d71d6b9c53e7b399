// The archive of a partition: one file beside its document table that holds the contents of its dispatch fields.
#pragma once

#include <cstdint>

#include "core/base/status.h"
#include "storage/database/types.h"

namespace zum {

/// The rows of a source's column that go to consecutive rows of a target's.
struct ColumnCopy {
  QdbHandle* target = nullptr;
  FieldId target_field = kNoField;
  RecNo target_start = 0;
  QdbHandle* source = nullptr;
  FieldId source_field = kNoField;
  std::int32_t source_rows = 0;
  const std::uint8_t* skip = nullptr;     ///< Unless null, a bit for each source row, set for those left out.
  const std::uint8_t* deleted = nullptr;  ///< Likewise, for those that keep their row and lose their value.
};

/// Appends the contents of a dispatch column to the target's archive, and points the target's rows at them.
[[nodiscard]] StatusCode ArchiveColumn(GlobalState* gsv, const ColumnCopy& copy);

}  // namespace zum

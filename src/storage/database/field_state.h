// What the field table remembers of each field.
#pragma once

#include "storage/database/types.h"

namespace zum {

/// In a database without a field table, every field is stale and out of order.
[[nodiscard]] StatusCode QDBF_state_get(GlobalState* gsv, QdbHandle* db, FieldId field, QdbFieldState* out);

// Both write only what changes the state, and do nothing without a field table.
[[nodiscard]] StatusCode QDBF_state_set(GlobalState* gsv, QdbHandle* db, FieldId field, QdbFieldState bits);
[[nodiscard]] StatusCode QDBF_state_clear(GlobalState* gsv, QdbHandle* db, FieldId field, QdbFieldState bits);

}  // namespace zum

// What the field table remembers of each field.
#pragma once

#include "storage/database/types.h"

namespace zum {

/// In a database without a field table, every field is stale and out of order.
[[nodiscard]] StatusCode QDBF_state_get(GlobalState* gsv, QdbHandle* db, FieldId field, QdbFieldState* out);

// Setting writes only when none of `bits` is set, clearing only when one is. Without a field table they do nothing.
[[nodiscard]] StatusCode QDBF_state_set(GlobalState* gsv, QdbHandle* db, FieldId field, QdbFieldState bits);
[[nodiscard]] StatusCode QDBF_state_clear(GlobalState* gsv, QdbHandle* db, FieldId field, QdbFieldState bits);

}  // namespace zum

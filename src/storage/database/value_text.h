#pragma once

#include "storage/database/types.h"

namespace zum {

/// Reads `text` as a value of `type`; a text value borrows it. A text that is no date or no float gives `kFailed`,
/// unreported, and zero.
[[nodiscard]] StatusCode QdbParseValue(GlobalState* gsv, QdbValueType type, const char* text, QdbValue* out);

}  // namespace zum

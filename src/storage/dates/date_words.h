// The words of dates in the installation's language. Only this folder includes it.
#pragma once

#include "core/base/status.h"

namespace zum {

struct GlobalState;

/// The word `index` places after the message `first`, such as the month 6 after January. It is fetched once and kept.
/// Null when the message database does not have it, and without memory.
const char* DateWord(GlobalState* gsv, MessageCode first, int index);

}  // namespace zum

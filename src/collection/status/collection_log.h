// sysinfo.log, where background work leaves word of its trouble. An entry is a date line and a text line.
#pragma once

#include "core/base/status.h"

namespace zum {

struct CollectionHandle;
struct GlobalState;

/// Adds "tag(code): text" to the log of the collection that the running task works on, if any. A handle writes one
/// entry in its life, and a failure only loses that.
void LogWrite(GlobalState* gsv, int code, const char* tag, const char* text);

/// Cuts a log of `max_log_size` KB or more down to its last `min_log_size` KB. A failure leaves it as it was.
[[nodiscard]] StatusCode LogClean(GlobalState* gsv, CollectionHandle* collection);

}  // namespace zum

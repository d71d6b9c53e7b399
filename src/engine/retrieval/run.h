// Running a retrieval: partitions that have appeared since it began come first, and the others from the newest down.
#pragma once

#include "engine/retrieval/retrieval.h"

namespace zum {

/// Runs it to its end in the caller. Being stopped is no failure. A later run searches what is not yet processed.
[[nodiscard]] StatusCode RetEngAcalc(GlobalState* gsv, Retrieval* retrieval);

/// Runs it as a child task of `parent`.
[[nodiscard]] StatusCode RetEngStart(GlobalState* gsv, Task* parent, Retrieval* retrieval);

/// Has a continuous run that waits look for new partitions. Whoever adds partitions calls this.
void PretWake(GlobalState* gsv, Retrieval* retrieval);

/// Ends the run before its next partition, even if it waits.
void PretStop(GlobalState* gsv, Retrieval* retrieval);

}  // namespace zum

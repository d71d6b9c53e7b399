/*
 * Wraps std::exit, which leaves the callers' local objects undestroyed.
 */
#include "platform/exit.h"

#include <cstdlib>

namespace zum::platform {

void ExitProcess(int status) { std::exit(status); }

}  // namespace zum::platform

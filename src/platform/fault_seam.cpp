/*
 * Asks the installed injector about an operation and turns a nonzero answer into errno.
 */
#include "platform/fault_seam.h"

#include <cerrno>

namespace zum::platform {

bool InjectorRefuses(FaultInjector* injector, Operation operation, const char* path) {
  const int error = injector->before(operation, path);
  if (error != 0) errno = error;
  return error != 0;
}

}  // namespace zum::platform

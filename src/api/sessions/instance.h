// The start and the end of an instance with its root.
#pragma once

#include "core/base/function_ref.h"
#include "core/base/global_state.h"
#include "zum/sessions.h"

namespace zum {

/// Starts an instance, in which `furnish` then runs as an exported call's worker would. When either fails, nothing is
/// left running.
[[nodiscard]] ZumStatus GblNew(ZumSessionNewArgs* args, FunctionRef<StatusCode(RootObject*)> furnish);

/// Frees all sessions, the root and the instance, whose `ApiLock` goes with it. Refused while a callback runs.
StatusCode GblFree(RootObject* root);

/// Sets the data path of the instance, unless `text` is null, and the text by which the root describes it.
[[nodiscard]] StatusCode SetDataPath(RootObject* root, const char* text);

}  // namespace zum

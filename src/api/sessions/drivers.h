// The drivers that an application has linked in. A list of tables may have null ones, which are passed over.
#pragma once

#include "core/base/global_state.h"
#include "zum/sessions.h"

namespace zum {

/// A table whose name is taken already gets a warning, and is no failure.
[[nodiscard]] StatusCode RegisterDrivers(GlobalState* gsv, const ZumDriverTable* const* tables, int count);

/// The same at start-up, where the table "UtlFncs" sets the yield hook and each name defines a configuration symbol.
[[nodiscard]] StatusCode GblLoadDrivers(GlobalState* gsv, const ZumDriverTable* const* tables, int count);

}  // namespace zum
